// What every family in the table promises: exact round trips on the edge
// inputs and on text, damage reported or decoded without harm, code lengths
// that add up to the coded size. A new family is tested by being listed.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ari/ari_file.hpp"
#include "ari/settings_string.hpp"
#include "models/family.hpp"
#include "models/model_choice.hpp"
#include "test_inputs.hpp"

namespace ari::models {
namespace {

using bytes = std::vector<std::uint8_t>;

// Block-sorted-like text: long runs of a few symbols with changes between.
bytes sorted_like(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out;
    while (out.size() < n) {
        const auto b = static_cast<std::uint8_t>("etaoin shrdlu\n"[rng() % 14]);
        out.insert(out.end(), std::min<std::size_t>(1 + rng() % 40, n - out.size()), b);
    }
    return out;
}

std::vector<std::pair<std::string, bytes>> edge_inputs() {
    std::vector<std::pair<std::string, bytes>> in = {
        {"empty", {}},
        {"one byte", {0x7F}},
        {"one repeated byte", test::repeat(0xFF, 5000)},
        {"all 256 values", test::ascending(256)},
        {"random", test::uniform_random(20000, 7)},
        {"runs and noise", test::runs_and_noise(30000, 3)},
        {"sorted-like", sorted_like(60000, 5)},
    };
    return in;
}

// Every family with its defaults and each preset.
std::vector<model_choice> choices() {
    std::vector<model_choice> out;
    for (const family* f : families()) {
        out.push_back({f, f->defaults()});
        for (const preset& p : f->presets()) out.push_back({f, p.settings});
    }
    return out;
}

TEST(Families, TableNamesAreUniqueAndDefaultsAreValid) {
    ASSERT_FALSE(families().empty());
    for (const family* f : families()) {
        SCOPED_TRACE(std::string(f->name()));
        EXPECT_EQ(find_family(f->name()), f);
        EXPECT_FALSE(f->about().empty());
        EXPECT_EQ(f->check(f->defaults()), "");
        for (const parameter& p : f->parameters()) {
            EXPECT_LE(p.min, p.fallback);
            EXPECT_LE(p.fallback, p.max);
        }
        for (const preset& p : f->presets()) EXPECT_EQ(f->check(p.settings), "") << p.name;
    }
    EXPECT_EQ(find_family("nope"), nullptr);
}

TEST(Families, RoundTripOnEdgeInputsWithCodeLengthsThatAddUp) {
    for (const model_choice& m : choices()) {
        for (const auto& [name, input] : edge_inputs()) {
            SCOPED_TRACE(format_model_choice(m) + " on " + name);
            const bytes coded = m.fam->encode(input, m.settings);
            bytes out(3, 0xEE);  // replaced whatever it held
            const decode_result r = m.fam->decode(coded, input.size(), m.settings, out);
            ASSERT_TRUE(r.ok) << r.message;
            ASSERT_TRUE(out == input);
            const std::vector<double> bits = m.fam->code_lengths(input, m.settings);
            ASSERT_EQ(bits.size(), input.size());
            const double total = std::accumulate(bits.begin(), bits.end(), 0.0) / 8;
            // The container's own bytes (length fields, flush) are a few dozen at most.
            EXPECT_LE(total, static_cast<double>(coded.size()) + 1);
            EXPECT_GE(total + 64, static_cast<double>(coded.size()));
        }
    }
}

TEST(Families, DamagedOrTruncatedInputIsRefusedOrDecodedWithoutHarm) {
    const bytes input = sorted_like(20000, 11);
    std::mt19937 rng(99);
    for (const model_choice& m : choices()) {
        SCOPED_TRACE(format_model_choice(m));
        const bytes coded = m.fam->encode(input, m.settings);
        // Truncations and flipped bits: the decoder must stop within its
        // buffers (the sanitizer build checks that) and never claim a
        // different length.
        for (int trial = 0; trial < 40; ++trial) {
            bytes bad = coded;
            if (trial % 2 == 0) bad.resize(rng() % coded.size());
            else bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            bytes out;
            const decode_result r = m.fam->decode(bad, input.size(), m.settings, out);
            if (r.ok) EXPECT_EQ(out.size(), input.size());
            else EXPECT_FALSE(r.message.empty());
        }
        bytes out;
        EXPECT_FALSE(m.fam->decode({}, input.size(), m.settings, out).ok);
    }
}

TEST(SeedFamily, IsTheCodecByteForByte) {
    const family* seed = find_family("seed");
    ASSERT_NE(seed, nullptr);
    const bytes input = sorted_like(30000, 2);
    for (const auto& v : builtin_variants) {
        const model_choice m = parse_model_choice("seed:" + std::string(v.name));
        EXPECT_EQ(m.fam->encode(input, m.settings), ari_compress(v.settings, input)) << v.name;
    }
    for (const char* settings : {"blend,order0_limit=8000,order1_limit=16256",
                                 "blend,increment=128,order0_limit=8000,order1_limit=16256"}) {
        const model_choice custom = parse_model_choice(std::string("seed:") + settings);
        EXPECT_EQ(custom.fam->encode(input, custom.settings), ari_compress(parse_settings(settings), input))
            << settings;
    }
}

}  // namespace
}  // namespace ari::models
