// Inputs whose last byte carries into the bytes that the coder still holds
// (a byte and 0xFF bytes after it) with no shift to release them, so that
// the flush writes them: the byte plus one and the 0xFF bytes as 0x00.
// About 12 of 80,000 random streams end that way. Their exact coded
// streams on every path that codes the settings, and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"
#include "codec/range_coder.hpp"
#include "ari/settings_range.hpp"
#include "test_inputs.hpp"

namespace ari {
namespace {

using test::bytes;

std::uint64_t fnv1a(const bytes& data) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (const std::uint8_t b : data) h = (h ^ b) * 0x100000001B3u;
    return h;
}

struct flush_case {
    const char* name;
    variant_settings settings;
    std::size_t length;  // the input is runs_and_noise(length, seed)
    std::uint32_t seed;
    std::uint32_t held_ff;  // 0xFF bytes held at the flush
    std::size_t coded_size;
    std::uint64_t checksum;  // fnv1a of the coded stream
    bytes tail;              // its last held_ff + 5 bytes
};

// Limits above the fast model's (FAST_MAX_LIMIT), which only the plain
// loops code, with other weight parameters.
constexpr variant_settings beyond_fast{12345, true, 40000, 65535, {20000, 900, 500}};

// Found by a search over runs_and_noise's seeds for the shortest inputs
// that end so; the weight of the adaptive case has moved to 15794.
const flush_case cases[] = {
    {"adaptive", adaptive_settings, 386, 1089, 1, 311, 0x729724C0B07A16BFu, {0xEF, 0x00, 0x13, 0xD9, 0x49, 0xD8}},
    {"blend", blend_settings, 112, 47, 2, 95, 0x25F68AE63D922F0Eu, {0x49, 0x00, 0x00, 0x1F, 0x63, 0x46, 0x6D}},
    {"order1", order1_settings, 41, 267, 1, 31, 0x537C91F91ED8516Eu, {0x0F, 0x00, 0x1C, 0x95, 0xAC, 0x96}},
    {"order0", order0_settings, 27, 11, 1, 20, 0xDB086976FF9E56BBu, {0x2D, 0x00, 0x11, 0x6A, 0xB2, 0x81}},
    {"beyond_fast_limits", beyond_fast, 39, 119, 3, 34, 0x80569B1C040843A6u,
     {0x9A, 0x00, 0x00, 0x00, 0x2F, 0xCC, 0x78, 0xE0}},
};

std::vector<model_path> fast_paths() {
    std::vector<model_path> paths{model_path::portable};
    if (model_path_available(model_path::avx2)) paths.push_back(model_path::avx2);
    return paths;
}

bytes encode(const coding_loops& loops, const variant_settings& s, const bytes& input) {
    bytes coded;
    span_reader in{input};
    vector_writer out{&coded};
    const encode_report r = loops.encode(s, static_cast<std::uint32_t>(input.size()), in.input(), out.output());
    EXPECT_TRUE(r.input_complete && r.output_ok);
    EXPECT_EQ(r.coded_bytes, coded.size());
    return coded;
}

void expect_decodes(const coding_loops& loops, const variant_settings& s, const bytes& coded, const bytes& input) {
    bytes restored;
    span_reader in{coded};
    vector_writer out{&restored};
    const decode_report r = loops.decode(s, static_cast<std::uint32_t>(input.size()), in.input(), out.output());
    EXPECT_EQ(r.status, decode_status::ok) << model_path_name(loops.path);
    EXPECT_EQ(r.position, coded.size()) << model_path_name(loops.path);
    EXPECT_EQ(restored, input) << model_path_name(loops.path);
}

// What the flush must write when the coder holds `cache` and `held_ff`
// bytes of 0xFF, a carry has arrived and low is `low`: cache + 1, the
// held bytes as 0x00, then low's four bytes.
bytes flush_after_carry(std::uint8_t cache, std::uint32_t held_ff, std::uint32_t low) {
    bytes out{static_cast<std::uint8_t>(cache + 1)};
    out.insert(out.end(), held_ff, 0x00);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(low >> shift));
    return out;
}

TEST(FlushCarry, LastByteCarriesIntoHeldBytesOnEveryPath) {
    for (const flush_case& c : cases) {
        SCOPED_TRACE(c.name);
        const variant_settings& s = c.settings;
        ASSERT_TRUE(settings_exact(s));
        const bytes input = test::runs_and_noise(c.length, c.seed);

        // The input ends as the case says, and so does the pinned tail.
        const auto model = std::make_unique<mix_model>();
        model_reset(*model, s);
        range_encoder<counting_sink> state{};
        for (const std::uint8_t b : input) encode_byte(*model, state, b);
        ASSERT_EQ(state.carry, 1u);
        ASSERT_EQ(state.pending, c.held_ff);
        EXPECT_EQ(c.tail, flush_after_carry(state.cache, state.pending, state.low));

        const coding_loops plain = coding_loops_for(s, model_path::plain);
        const bytes coded = encode(plain, s, input);
        EXPECT_EQ(coded.size(), c.coded_size);
        EXPECT_EQ(fnv1a(coded), c.checksum);
        ASSERT_GE(coded.size(), c.tail.size());
        EXPECT_EQ(bytes(coded.end() - static_cast<std::ptrdiff_t>(c.tail.size()), coded.end()), c.tail);
        expect_decodes(plain, s, coded, input);

        for (const model_path path : fast_paths()) {
            SCOPED_TRACE(model_path_name(path));
            if (fast_model_supports(s)) {
                const coding_loops fast = coding_loops_for(s, path);
                ASSERT_EQ(fast.path, path);
                EXPECT_EQ(encode(fast, s, input), coded);
                expect_decodes(fast, s, coded, input);
            } else {
                // Every path codes these settings with the plain loops. No
                // table of this input reaches the fast model's limits, so
                // the fast loops under those limits write the same bytes.
                EXPECT_EQ(coding_loops_for(s, path).path, model_path::plain);
                ASSERT_LT(256 + c.length, FAST_MAX_LIMIT);
                variant_settings within = s;
                within.order0_limit = FAST_MAX_LIMIT;
                within.order1_limit = FAST_MAX_LIMIT;
                const coding_loops fast = coding_loops_for(within, path);
                ASSERT_EQ(fast.path, path);
                EXPECT_EQ(encode(fast, within, input), coded);
                expect_decodes(fast, within, coded, input);
            }
        }
    }
}

}  // namespace
}  // namespace ari
