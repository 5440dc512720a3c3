// The mtf family beyond the contract every family keeps: run lengths and
// ranks at every boundary of their classes and of the encoder's tables,
// every parameter value, and a decoder that takes no stream but the one
// the encoder wrote for that length.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "models/family.hpp"
#include "models/model_choice.hpp"
#include "test_inputs.hpp"

namespace ari::models {
namespace {

using bytes = std::vector<std::uint8_t>;

const family& mtf() {
    const family* f = find_family("mtf");
    EXPECT_NE(f, nullptr);
    return *f;
}

// Encodes, decodes and compares; returns the coded size.
std::size_t round_trip(const bytes& block, const values& v, const std::string& what) {
    const bytes coded = mtf().encode(block, v);
    bytes out;
    const decode_result r = mtf().decode(coded, block.size(), v, out);
    EXPECT_TRUE(r.ok) << what << ": " << r.message;
    EXPECT_TRUE(out == block) << what;
    return coded.size();
}

// The bytes whose move-to-front ranks are `ranks`, from the list 0, 1, ..., 255.
bytes with_ranks(const std::vector<unsigned>& ranks) {
    std::array<std::uint8_t, 256> list{};
    std::iota(list.begin(), list.end(), std::uint8_t{0});
    bytes out;
    for (const unsigned r : ranks) {
        const std::uint8_t b = list[r];
        for (unsigned i = r; i > 0; --i) list[i] = list[i - 1];
        list[0] = b;
        out.push_back(b);
    }
    return out;
}

// Runs of rank 0 of these lengths: 1 and 2, 2^k - 1, 2^k and 2^k + 1 for
// every class up to 2^20, and both sides of the encoder's table of short
// runs (128).
std::vector<std::size_t> run_lengths() {
    std::vector<std::size_t> out = {1, 2, 127, 128, 129};
    for (unsigned k = 2; k <= 20; ++k) {
        const std::size_t p = std::size_t{1} << k;
        out.insert(out.end(), {p - 1, p, p + 1});
    }
    return out;
}

TEST(MtfFamily, RunsOfEveryClassRoundTripAloneInTurnAndAtTheEnds) {
    const values v = mtf().defaults();
    bytes all;
    for (const std::size_t length : run_lengths()) {
        SCOPED_TRACE(length);
        // Alone: the block opens with the list's front, so it is one run;
        // then a run that follows a rank and ends the block; then one
        // between two ranks.
        round_trip(bytes(length, 0), v, "opening run");
        bytes tail(1, 'x');
        tail.insert(tail.end(), length, 'x');
        round_trip(tail, v, "closing run");
        tail.push_back('y');
        round_trip(tail, v, "inner run");
        // In turn, each after a switch between two bytes (a rank of 1).
        all.insert(all.end(), length + 1, all.size() % 2 ? 'a' : 'b');
    }
    round_trip(all, v, "every length in turn");
}

TEST(MtfFamily, ABlockOfOneValueCodesInAFewBytes) {
    for (const std::uint8_t b : {std::uint8_t{0}, std::uint8_t{0x41}, std::uint8_t{0xFF}}) {
        const bytes block(std::size_t{1} << 20, b);
        EXPECT_LE(round_trip(block, mtf().defaults(), "1 MiB of one value"), 8u) << int{b};
    }
}

TEST(MtfFamily, RanksAtEveryClassBoundaryRoundTripAfterEachOther) {
    // The first and last rank of every class (1, 2-3, 4-7, ..., 128-255),
    // each after every other, with and without a run between, so that
    // every context of the last two classes sees each.
    const unsigned edges[] = {1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 63, 64, 127, 128, 255};
    std::vector<unsigned> ranks;
    for (const unsigned a : edges)
        for (const unsigned b : edges) ranks.insert(ranks.end(), {a, b, 0, 0, a, 0, b});
    for (unsigned r = 0; r < 256; ++r) ranks.push_back(r);
    const bytes block = with_ranks(ranks);
    for (unsigned history = 0; history <= 2; ++history) {
        values v = mtf().defaults();
        v[2] = history;
        round_trip(block, v, "history " + std::to_string(history));
    }
}

TEST(MtfFamily, EveryParameterValueRoundTrips) {
    // The extremes of the rates put the probabilities at their bounds: a
    // rate of 1 swings them to 2/65536 of the edges, 12 barely moves them.
    // Alternating bytes (rank 1 again and again) hold one decision at one
    // outcome for a long while; noise and runs cover the rest.
    bytes block = test::runs_and_noise(20000, 9);
    for (int i = 0; i < 4000; ++i) block.push_back(i % 2 ? 'x' : 'y');
    const bytes noise = test::uniform_random(3000, 5);
    block.insert(block.end(), noise.begin(), noise.end());
    const auto params = mtf().parameters();
    for (std::int64_t rate = params[0].min; rate <= params[0].max; ++rate)
        for (std::int64_t slow = params[1].min; slow <= params[1].max; ++slow)
            for (std::int64_t history = params[2].min; history <= params[2].max; ++history) {
                const values v = {rate, slow, history};
                ASSERT_EQ(mtf().check(v), "");
                round_trip(block, v, format_model_choice({&mtf(), v}));
            }
}

TEST(MtfFamily, TheDecoderAcceptsOnlyWhatTheEncoderWrites) {
    // Whatever it is given (cut, extended or flipped streams, wrong
    // lengths), a stream the decoder accepts is exactly the encoder's
    // stream for what it decoded. A short stream may well be that for some
    // other block; what must not happen is an accepted stream that the
    // encoder would have written differently.
    const values v = mtf().defaults();
    std::mt19937 rng(17);
    for (const bytes& block : {test::runs_and_noise(3000, 4), bytes(500, 7), test::ascending(256)}) {
        const bytes coded = mtf().encode(block, v);
        const auto check = [&](const bytes& stream, std::size_t length, const std::string& what) {
            bytes out;
            if (!mtf().decode(stream, length, v, out).ok) return;
            EXPECT_EQ(out.size(), length) << what;
            EXPECT_TRUE(mtf().encode(out, v) == stream) << what;
        };
        for (std::size_t cut = 0; cut < coded.size(); ++cut)
            check({coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(cut)}, block.size(),
                  "cut to " + std::to_string(cut));
        for (const std::uint8_t extra : {std::uint8_t{0x00}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
            bytes longer = coded;
            longer.push_back(extra);
            check(longer, block.size(), "extra " + std::to_string(extra));
        }
        check(coded, block.size() - 1, "one byte shorter");
        check(coded, block.size() + 1, "one byte longer");
        for (int trial = 0; trial < 300; ++trial) {
            bytes bad = coded;
            bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            check(bad, block.size(), "a flipped bit");
        }
    }
}

TEST(MtfFamily, ALongBlockFromAFewBytesIsRefusedAsTruncated) {
    // Zeros read past the end must not be decoded as a megabyte of data.
    bytes out;
    const decode_result r = mtf().decode(bytes{0x12, 0x34, 0x56}, std::size_t{1} << 20, mtf().defaults(), out);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "truncated");
    EXPECT_LT(out.size(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace ari::models
