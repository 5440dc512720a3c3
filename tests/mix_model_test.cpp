/*
 * Steps the plain model by hand and checks its tables, totals and weight against worked numbers
 * and general bounds. A step has a fixed order: model_mix blends the order-0 table with the
 * order-1 row of the current context into mixed_freqs, model_cumulative and model_find_symbol then
 * read that blend, and model_update finally counts the byte, which becomes the next context.
 * Several tests write counts or the weight straight into the model to reach a case without a long
 * input.
 */
#include "codec/mix_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "test_inputs.hpp"

namespace ari {
namespace {

using test::all_settings;

constexpr std::uint8_t Z = 'z', A = 'a', B = 'b';

// The model lives on the heap because it holds a row of 256 32-bit counts for each context byte,
// too much to put casually on the stack.
std::unique_ptr<mix_model> fresh(const variant_settings& s) {
    auto m = std::make_unique<mix_model>();
    model_reset(*m, s);
    return m;
}

TEST(MixModel, FreshModelIsUniformWhateverTheWeight) {
    for (const auto& [name, s] : all_settings) {
        auto m = fresh(s);
        // Every count starts at 1, so the two tables differ by 0 and no weight can move the blend.
        // The total is 256 and byte b owns exactly the interval from b to b + 1.
        EXPECT_EQ(model_mix(*m), 256u) << name;
        for (int b = 0; b < 256; ++b) {
            const auto c = model_cumulative(*m, static_cast<std::uint8_t>(b));
            EXPECT_EQ(c.cum, static_cast<std::uint32_t>(b));
            EXPECT_EQ(c.upper, static_cast<std::uint32_t>(b) + 1);
            symbol_range f{};
            ASSERT_TRUE(model_find_symbol(*m, static_cast<std::uint32_t>(b), f));
            EXPECT_EQ(f.byte, b);
            EXPECT_EQ(f.cum, c.cum);
            EXPECT_EQ(f.upper, c.upper);
        }
    }
}

TEST(MixModel, BlendRoundsTowardMinusInfinity) {
    struct blend_case {
        std::uint32_t c0, c1;
        std::uint16_t weight;
        std::uint32_t mixed;
    } const cases[] = {
        {2, 1, 1, 1},       // -1 * 1 >> 15 is -1, not 0
        {1, 2, 32767, 1},   // 32767 >> 15 is 0
        {1, 2, 32768, 2},
        {5, 1, 19646, 2},   // 5 + floor(-4 * 0.5995) = 5 - 3
        {1, 4732, 32768, 4732},
    };
    for (const auto& c : cases) {
        auto m = fresh(blend_settings);
        m->order0_counts[7] = c.c0;
        // Row 0 is the one that gets mixed, as the context is 0 after a reset. The stored totals
        // are not adjusted to the planted counts, so only the single mixed entry is checked.
        m->order1_counts[0][7] = c.c1;
        m->weight = c.weight;
        model_mix(*m);
        EXPECT_EQ(m->mixed_freqs[7], c.mixed) << c.c0 << " " << c.c1 << " " << c.weight;
    }
}

// For 'q' the order-0 count is 2 and the new row's count is 1, a difference of -1. Any weight from
// 1 to 32768 shifts that down to -1 and gives 1; only weight 0 leaves 2. The adaptive case
// therefore also shows that its weight is still 0 at the second step.
TEST(MixModel, SecondByteFrequencyPerProgram) {
    // After a first byte b != 0, row b is still all ones.
    const std::uint32_t expected[] = {2, 1, 1, 2};  // adaptive, blend, order1, order0
    // The expected values are matched to the settings by position, so they must follow the order
    // of all_settings.
    for (std::size_t i = 0; i < std::size(all_settings); ++i) {
        auto m = fresh(all_settings[i].settings);
        model_mix(*m);
        model_update(*m, 'q');
        model_mix(*m);
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(m->mixed_freqs[k], k == 'q' ? expected[i] : 1u) << all_settings[i].name;
    }
}

TEST(MixModel, ExtremeWeightsReproduceOneTableAtEveryStep) {
    const auto input = test::runs_and_noise(30000, 11);
    for (const bool order1 : {false, true}) {
        auto m = fresh(order1 ? order1_settings : order0_settings);
        for (const std::uint8_t b : input) {
            const std::uint32_t total = model_mix(*m);
            // The row is looked up again at each step, before model_update, which changes both the
            // counts and the context.
            const std::uint32_t* table = order1 ? m->order1_counts[m->context] : m->order0_counts;
            ASSERT_EQ(total, order1 ? m->order1_total : m->order0_total);
            ASSERT_TRUE(std::equal(table, table + 256, m->mixed_freqs));
            model_update(*m, b);
        }
    }
}

// Halving computes (count + 1) / 2, so 5 becomes 3 and 1 stays 1. A count of 0 would leave its
// byte an empty interval, which could not be coded.
TEST(HalveCounts, RoundsUpAndNeverReachesZero) {
    std::uint32_t counts[256];
    std::fill(std::begin(counts), std::end(counts), 1u);
    const std::uint32_t before[] = {1, 2, 3, 4, 5, 4732};
    const std::uint32_t after[] = {1, 1, 2, 2, 3, 2366};
    std::copy(std::begin(before), std::end(before), counts);
    halve_counts(counts);
    EXPECT_TRUE(std::equal(std::begin(after), std::end(after), counts));
    EXPECT_EQ(counts[255], 1u);
}

// Feeds copies of one byte and reports order0_total at the start of each step.
TEST(MixModel, Order0HalvesAtTheStepThatStartsAboveTheLimit) {
    struct halving_case {
        variant_settings s;
        std::uint32_t halving_step, count_before, total_after;
    } const cases[] = {
        {adaptive_settings, 1491, 1491, 1002},
        {blend_settings, 1367, 1367, 940},
    };
    for (const auto& c : cases) {
        auto m = fresh(c.s);
        // Each pass adds one to a total that starts at 256, so after 1490 passes the adaptive
        // total is 1746 and the count of Z is 1491.
        for (std::uint32_t step = 1; step < c.halving_step; ++step) {
            model_mix(*m);
            model_update(*m, Z);
        }
        // Mixing still sees the table at one above its limit; the halving belongs to the
        // model_update that follows and comes before its increment.
        model_mix(*m);
        EXPECT_EQ(m->order0_total, c.s.order0_limit + 1);
        EXPECT_EQ(m->order0_counts[Z], c.count_before);
        model_update(*m, Z);
        // The count halved from 1,491 to 746 (1,367 to 684), then grew by one.
        EXPECT_EQ(m->order0_counts[Z], (c.count_before + 1) / 2 + 1);
        model_mix(*m);
        // The other 255 counts stay at 1 when halved, so the adaptive total is 746 + 255 + 1 =
        // 1002, and the blend total is 684 + 255 + 1 = 940.
        EXPECT_EQ(m->order0_total, c.total_after);
    }
}

TEST(MixModel, RowHalvesOnlyAtItsOwnSteps) {
    struct row_case {
        variant_settings s;
        std::uint32_t halving_step;  // counted among the steps with context Z
    } const cases[] = {{adaptive_settings, 4732}, {blend_settings, 3843}};
    for (const auto& c : cases) {
        auto m = fresh(c.s);
        model_mix(*m);
        model_update(*m, Z);  // context 0 -> Z; row Z is now the context
        // A marker in a row that is never the context: halving every row together would turn this
        // 9 into 5.
        m->order1_counts[A][B] = 9;
        for (std::uint32_t step = 1; step < c.halving_step; ++step) {
            model_mix(*m);
            model_update(*m, Z);
        }
        model_mix(*m);
        ASSERT_EQ(m->order1_total, c.s.order1_limit + 1);
        const std::uint32_t zz = m->order1_counts[Z][Z];
        EXPECT_EQ(zz, c.halving_step);
        model_update(*m, Z);
        EXPECT_EQ(m->order1_counts[Z][Z], (zz + 1) / 2 + 1);
        EXPECT_EQ(m->order1_counts[A][B], 9u);
        // The very first step counted Z in row 0, and that 2 would have dropped to 1 had row Z's
        // halving reached it.
        EXPECT_EQ(m->order1_counts[0][Z], 2u);
    }
}

TEST(MixModel, FindSymbolAgreesWithCumulativeAndStopsAtTheTable) {
    const auto input = test::runs_and_noise(5000, 3);
    auto m = fresh(adaptive_settings);
    for (const std::uint8_t b : input) {
        const std::uint32_t total = model_mix(*m);
        symbol_range last{};
        // Intervals are half open, so total - 1 is the last valid target and belongs to byte 255,
        // whose count is at least 1; total itself must be refused.
        ASSERT_TRUE(model_find_symbol(*m, total - 1, last));
        EXPECT_EQ(last.byte, 255);
        EXPECT_EQ(last.upper, total);
        symbol_range none{};
        EXPECT_FALSE(model_find_symbol(*m, total, none));
        EXPECT_FALSE(model_find_symbol(*m, 0xFFFFFFFFu, none));
        const auto c = model_cumulative(*m, b);
        // These are the two ends of the byte's interval, and they coincide when its frequency is
        // 1.
        for (const std::uint32_t t : {c.cum, c.upper - 1}) {
            symbol_range f{};
            ASSERT_TRUE(model_find_symbol(*m, t, f));
            EXPECT_EQ(f.byte, b);
            EXPECT_EQ(f.cum, c.cum);
            EXPECT_EQ(f.upper, c.upper);
        }
        model_update(*m, b);
    }
}

TEST(MixModel, InvariantsHoldOverEveryInput) {
    for (const auto& [name, s] : all_settings) {
        for (const auto& [input_name, input] : test::generated_inputs()) {
            auto m = fresh(s);
            for (const std::uint8_t b : input) {
                const std::uint32_t total = model_mix(*m);
                // A total can pass its limit by one at most, because the next update halves the
                // table before counting.
                ASSERT_LE(m->order0_total, s.order0_limit + 1) << name << " " << input_name;
                ASSERT_LE(m->order1_total, s.order1_limit + 1) << name << " " << input_name;
                ASSERT_GE(total, 256u);
                // Each blended count is rounded down, so their sum cannot exceed the weighted mean
                // of the two totals, and hence not the larger one.
                ASSERT_LE(total, std::max(m->order0_total, m->order1_total));
                ASSERT_EQ(total, std::accumulate(std::begin(m->mixed_freqs),
                                                 std::end(m->mixed_freqs), 0u));
                ASSERT_LE(m->weight, WEIGHT_ONE);
                model_update(*m, b);
            }
        }
    }
}

TEST(MixModel, AdaptiveWeightReachesBothClamps) {
    auto m = fresh(adaptive_settings);
    bool top = false, bottom_after_top = false;
    for (const std::uint8_t b : test::weight_clamps()) {
        model_mix(*m);
        model_update(*m, b);
        top = top || m->weight == WEIGHT_ONE;
        // A weight of 0 counts only once the top was reached, since the adaptive weight is 0 in
        // the first steps anyway and would pass without ever having moved.
        bottom_after_top = bottom_after_top || (top && m->weight == 0);
    }
    EXPECT_TRUE(top);
    EXPECT_TRUE(bottom_after_top);
}

}  // namespace
}  // namespace ari
