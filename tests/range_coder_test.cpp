#include "codec/range_coder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "codec/block_coder.hpp"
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
        // The last symbol carries into the held 0xFE and 0xFF with no
        // shift, so the flush writes them as 0xFF and 0x00.
        {"carry_at_the_flush",
         {{0, 1, 256}, {255, 1, 256}, {0, 1, 256}, {1, 128, 256}},
         {0x00, 0x00, 0xFF, 0x00, 0x00, 0x03, 0x00, 0xFD}},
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

// Symbols that keep the interval across a multiple of 2^32 (low + range
// above 2^32, so every shift holds a 0xFF) for up to `run` symbols, then
// take the top symbol, which carries through all those 0xFF bytes; with
// some other symbols between. Chosen by following the byte-wise encoder.
std::vector<symbol> carry_heavy(int count, std::uint32_t seed, int run) {
    std::vector<symbol> symbols;
    range_encoder<counting_sink> sim{};
    std::uint32_t x = seed;
    int left = 0;
    while (static_cast<int>(symbols.size()) < count) {
        x = x * 1103515245u + 12345u;
        const std::uint64_t boundary = (std::uint64_t{1} << 32) - sim.low;  // where low + offset carries
        std::uint32_t cum = (x >> 8) % 256;
        if (sim.carry == 0 && boundary < sim.range) {
            if (left == 0) left = 1 + static_cast<int>((x >> 16) % static_cast<std::uint32_t>(run));
            cum = --left == 0 ? 255 : static_cast<std::uint32_t>(boundary * 256 / sim.range);
        }
        symbols.emplace_back(cum, 1, 256);
        rc_encode(sim, cum, 1, 256);
    }
    return symbols;
}

// The block coder writes the byte-wise coder's bytes, also when a drain
// finds nothing but 0xFF bytes after the last one a carry may reach (held
// outside the buffer), and decodes them back through a buffer that is
// refilled a few bytes at a time.
TEST(BlockCoder, WritesAndReadsTheByteWiseCodersBytes) {
    struct collect {
        bytes* out;
        static bool write(void* self, const std::uint8_t* data, std::size_t size) {
            auto* v = static_cast<collect*>(self)->out;
            v->insert(v->end(), data, data + size);
            return true;
        }
    };
    for (const int run : {3, 40, 300}) {
        const auto symbols = carry_heavy(6000, 7u + static_cast<std::uint32_t>(run), run);
        std::uint64_t shifts = 0;
        const bytes want = encode(symbols, &shifts);
        for (const std::size_t capacity : {std::size_t{24}, std::size_t{64}, std::size_t{4096}}) {
            SCOPED_TRACE("run " + std::to_string(run) + ", capacity " + std::to_string(capacity));
            bytes got;
            collect sink{&got};
            std::vector<std::uint8_t> buffer(capacity + 8);
            coded_output out{buffer.data(), capacity, {&sink, collect::write}};
            block_encoder enc(out.data);
            for (const auto& [cum, freq, total] : symbols) {
                if (enc.next + 4 + 4 > out.data + capacity) enc.next = out.drain(enc.next);
                enc.encode(out, cum, freq, total);
            }
            enc.flush();
            out.finish(enc.next);
            ASSERT_EQ(got, want);
            EXPECT_EQ(out.handed, want.size());

            span_reader reader{want};
            std::vector<std::uint8_t> in_buffer(16 + coded_input::PAD);
            coded_input in{in_buffer.data(), in_buffer.size(), reader.input()};
            block_decoder dec(in.refill(in.data, 8));
            for (const auto& [cum, freq, total] : symbols) {
                dec.next = in.refill(dec.next, 8);
                const std::uint32_t t = dec.target(total);
                ASSERT_GE(t, cum);
                ASSERT_LT(t, cum + freq);
                dec.decode(cum, freq, total);
            }
            EXPECT_EQ(in.position(dec.next), want.size());
            EXPECT_FALSE(in.more_after(dec.next));
        }
    }
}

// The symbols above do carry through runs of held 0xFF bytes longer than
// the small buffers: the test above would pass without one.
TEST(BlockCoder, CarryHeavySymbolsCarryThroughLongRuns) {
    range_encoder<counting_sink> enc{};
    std::uint32_t longest = 0;
    for (const auto& [cum, freq, total] : carry_heavy(6000, 307, 300)) {
        const std::uint32_t lower = detail::rc_narrow(enc.range, cum, freq, total).lower;
        if (static_cast<std::uint32_t>(enc.low + lower) < enc.low) longest = std::max(longest, enc.pending);
        rc_encode(enc, cum, freq, total);
    }
    EXPECT_GT(longest, 64u);
}

}  // namespace
}  // namespace ari
