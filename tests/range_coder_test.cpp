#include "codec/range_coder.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "codec/byte_io.hpp"

namespace ari {
namespace {

using bytes = std::vector<std::uint8_t>;
using symbol = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // cum, freq, total

bytes encode(const std::vector<symbol>& symbols, std::uint64_t* shifts = nullptr) {
    bytes out;
    range_encoder<vector_sink> enc{.sink = {&out}};
    for (const auto& [cum, freq, total] : symbols) rc_encode(enc, cum, freq, total);
    rc_flush(enc);
    if (shifts) *shifts = enc.shifts;
    return out;
}

struct vector_case {
    const char* name;
    std::vector<symbol> symbols;
    bytes expected;
};

TEST(RangeCoder, ExactBytes) {
    const vector_case cases[] = {
        {"flush_only", {}, {0, 0, 0, 0, 0}},
        {"lowest_symbol", {{0, 1, 256}}, {0, 0, 0, 0, 1, 0}},
        {"one_shift", {{65, 1, 256}}, {0, 0x41, 0, 0, 0, 0}},
        {"top_symbol", {{255, 1, 256}}, {0, 0xFF, 0, 0, 0, 0}},
        {"carry_through_held_ff",
         {{0, 1, 256}, {255, 1, 256}, {0, 1, 256}, {255, 1, 256}},
         {0x00, 0x00, 0xFF, 0x00, 0xFE, 0x02, 0xFD, 0x05, 0x00}},
    };
    for (const auto& c : cases) {
        std::uint64_t shifts = 0;
        EXPECT_EQ(encode(c.symbols, &shifts), c.expected) << c.name;
        EXPECT_EQ(c.expected.size(), 5 + shifts) << c.name;
    }
}

TEST(RangeCoder, HoldsFFWhileACarryCanStillReachIt) {
    bytes out;
    range_encoder<vector_sink> enc{.sink = {&out}};
    rc_encode(enc, 0, 1, 256);
    rc_encode(enc, 255, 1, 256);
    rc_encode(enc, 0, 1, 256);
    // low is now at or above CARRY_LIMIT with no carry: the third shift held
    // a byte instead of writing it.
    EXPECT_EQ(enc.pending, 1u);
    EXPECT_EQ(enc.cache, 0xFE);
    EXPECT_EQ(out, (bytes{0x00, 0x00}));
    rc_encode(enc, 255, 1, 256);  // carries out of low
    EXPECT_EQ(out, (bytes{0x00, 0x00, 0xFF, 0x00}));
}

TEST(RangeCoder, DecoderGivesTheTargetsAndReadsExactlyTheStream) {
    const std::vector<symbol> symbols{{0, 1, 256}, {255, 1, 256}, {0, 1, 256}, {255, 1, 256}};
    const bytes coded = encode(symbols);
    range_decoder<span_source> dec{.source = span_source{coded}};
    rc_start_decode(dec);
    for (const auto& [cum, freq, total] : symbols) {
        EXPECT_EQ(rc_get_target(dec, total), cum);
        rc_decode(dec, cum, freq, total);
    }
    EXPECT_EQ(dec.source.remaining(), 0u);
    EXPECT_EQ(dec.source.overrun, 0u);
}

TEST(RangeCoder, SkewedSymbolsRoundTripWithTheFirstByteZero) {
    // Large totals and frequencies of 1 exercise the narrowest intervals.
    std::vector<symbol> symbols;
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        const std::uint32_t total = (i % 3 == 0) ? MAX_TOTAL : 256 + (x >> 8) % 5000;
        const std::uint32_t freq = (i % 5 == 0) ? 1 : 1 + (x >> 4) % (total / 2);
        const std::uint32_t cum = (x >> 3) % (total - freq + 1);
        symbols.emplace_back(cum, freq, total);
    }
    std::uint64_t shifts = 0;
    const bytes coded = encode(symbols, &shifts);
    ASSERT_EQ(coded.size(), 5 + shifts);
    EXPECT_EQ(coded[0], 0x00);
    range_decoder<span_source> dec{.source = span_source{coded}};
    rc_start_decode(dec);
    for (const auto& [cum, freq, total] : symbols) {
        const std::uint32_t t = rc_get_target(dec, total);
        ASSERT_GE(t, cum);
        ASSERT_LT(t, cum + freq);
        rc_decode(dec, cum, freq, total);
    }
    EXPECT_EQ(dec.source.remaining(), 0u);
    EXPECT_EQ(dec.source.overrun, 0u);
}

TEST(RangeCoder, StartOverShortStreamReadsFF) {
    const bytes coded{0x00, 0x12, 0x34};
    range_decoder<span_source> dec{.source = span_source{coded}};
    rc_start_decode(dec);
    EXPECT_EQ(dec.code, 0x1234FFFFu);
    EXPECT_EQ(dec.source.overrun, 2u);
}

}  // namespace
}  // namespace ari
