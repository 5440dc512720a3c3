// The model's scalar rules (model_rules.hpp) in the forms the paths use:
// the halving at both count widths, the end of a run of steps before a
// halving, the bound on a table's total, and the AVX2 kernel's lanes of the
// blend against the scalar blend over the counts and weights that the fast
// model reaches.
#include "codec/model_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/model_path.hpp"
#include "ari/variant_settings.hpp"

#if defined(__x86_64__) || defined(__i386__)
#define ARI_TEST_AVX2_LANES 1
#include <immintrin.h>

#include "fast_model.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "blend_lanes_avx2.hpp"

namespace ari {
namespace {

// The blend and its change on 16 pairs of counts, in the narrow or the
// wide form, with the factors that set_weight gives `m` for the weight.
void avx2_blend(bool narrow, const std::uint16_t* c0, const std::uint16_t* c1, const fast_model& m,
                std::uint16_t* blends, std::uint16_t* changes) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c0));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c1));
    __m256i blend, change;
    if (narrow) {
        const __m256i neg_weight = _mm256_set1_epi16(m.neg_weight);
        blend = narrow_blend_lanes(v0, v1, neg_weight);
        change = narrow_change_lanes(v0, v1, neg_weight);
    } else {
        const __m256i multiplier = _mm256_set1_epi16(m.weight_multiplier);
        blend = m.upper_weight ? wide_blend_lanes<true>(v0, v1, multiplier) : wide_blend_lanes<false>(v0, v1, multiplier);
        change =
            m.upper_weight ? wide_change_lanes<true>(v0, v1, multiplier) : wide_change_lanes<false>(v0, v1, multiplier);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(blends), blend);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(changes), change);
}

}  // namespace
}  // namespace ari

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace ari {
namespace {

TEST(ModelRules, HalvingGivesHalfRoundedUpAtBothCountWidths) {
    for (std::uint32_t x = 1; x <= UINT16_MAX; ++x) {
        const std::uint32_t want = (x + 1) / 2;
        ASSERT_EQ(halved(x), want) << x;
        ASSERT_EQ(halved(static_cast<std::uint16_t>(x)), want) << x;
    }
}

// A run of steps that ends before the halving (steps_before_halving)
// meets it exactly: its last step is not due and the next one is, for
// totals that grow by one and by more (up to limit + increment, the
// largest a step starts from).
TEST(ModelRules, StepsBeforeHalvingEndJustBeforeTheHalvingStep) {
    for (const std::uint32_t increment : {1u, 2u, 128u, 199u, 16255u})
        for (const std::uint32_t limit : {256u, 1621u, 4097u, 4986u, 16383u, 24668u, 65535u - increment})
            for (std::uint32_t total = 256; total <= limit + increment; ++total) {
                const std::uint32_t steps = steps_before_halving(total, limit, increment);
                ASSERT_TRUE(halving_due(total + steps * increment, limit)) << limit << " " << increment << " " << total;
                if (steps != 0) {
                    ASSERT_FALSE(halving_due(total + (steps - 1) * increment, limit))
                        << limit << " " << increment << " " << total;
                }
            }
}

// One table stepped as mix_model steps it, fed bytes that push its total
// up: one byte takes most steps, the others keep counts that round up at
// a halving. Every total stays within largest_total; the tables pass
// their limits, and at increment 1 reach limit + 1, the bound itself.
TEST(ModelRules, LargestTotalBoundsEveryTotal) {
    struct bound_case {
        std::uint32_t limit, increment;
    };
    const bound_case cases[] = {{1621, 1},    {16383, 1},   {32766, 1},  {4210, 199},
                                {24668, 199}, {24668, 8099}, {256, 16255}, {200, 300}};
    for (const auto& c : cases) {
        std::vector<std::uint32_t> counts(256, 1);
        std::uint32_t total = 256, largest = 0;
        for (std::uint32_t step = 0; step < 200000; ++step) {
            if (halving_due(total, c.limit)) {
                total = 0;
                for (auto& x : counts) total += x = halved(x);
            }
            // Byte 0 takes most steps; the rest walk the other values, so
            // that their counts are odd at the next halving as often as not.
            const std::size_t b = step % 3 == 0 ? 1 + step / 3 % 255 : 0;
            counts[b] += c.increment;
            total += c.increment;
            largest = std::max(largest, total);
            ASSERT_LE(total, largest_total(c.limit, c.increment)) << c.limit << " " << c.increment;
        }
        EXPECT_GT(largest, c.limit) << c.limit << " " << c.increment;
        if (c.increment == 1) {
            EXPECT_EQ(largest, largest_total(c.limit, 1)) << c.limit;
        }
    }
}

#if defined(ARI_TEST_AVX2_LANES)
struct count_pair {
    std::uint16_t c0, c1;
};

// For difference d = c1 - c0: the pairs with the least and the greatest c0
// among counts 1..top.
void add_pairs(std::vector<count_pair>& pairs, std::int32_t d, std::int32_t top) {
    const std::int32_t low = d >= 0 ? 1 : 1 - d;
    const std::int32_t high = d >= 0 ? top - d : top;
    for (const std::int32_t c0 : {low, high})
        pairs.push_back({static_cast<std::uint16_t>(c0), static_cast<std::uint16_t>(c0 + d)});
}

// Every pair at every weight through the lanes, against blend(); the
// first difference, or empty.
std::string lanes_against_rule(bool narrow, const std::vector<count_pair>& pairs,
                               const std::vector<std::uint16_t>& weights) {
    const auto m = std::make_unique<fast_model>();
    for (const std::uint16_t w : weights) {
        set_weight(*m, w);
        for (std::size_t at = 0; at < pairs.size(); at += 16) {
            std::uint16_t c0[16], c1[16], blends[16], changes[16];
            for (std::size_t k = 0; k < 16; ++k) {
                const count_pair p = at + k < pairs.size() ? pairs[at + k] : count_pair{1, 1};
                c0[k] = p.c0;
                c1[k] = p.c1;
            }
            avx2_blend(narrow, c0, c1, *m, blends, changes);
            for (std::size_t k = 0; k < 16; ++k) {
                const std::uint32_t want = blend(c0[k], c1[k], w);
                if (blends[k] != want || changes[k] != static_cast<std::uint16_t>(want - c0[k]))
                    return "c0 " + std::to_string(c0[k]) + " c1 " + std::to_string(c1[k]) + " weight " +
                           std::to_string(w) + ": lanes " + std::to_string(blends[k]) + " change " +
                           std::to_string(changes[k]) + ", rule " + std::to_string(want);
            }
        }
    }
    return "";
}

// Every difference of two counts at the weights where a 16-bit form
// could first go wrong (the ends, the middle, either side of the wide
// form's halves, the blend program's and the tuned blend's) and a sweep of
// others; and every weight at the largest differences, the smallest, and a
// sweep of others. Each form over the counts of its loops: a count lies
// in 1..total - 255 (the other 255 counts are at least 1).
TEST(ModelRules, AvxBlendLanesEqualTheScalarBlend) {
    if (!model_path_available(model_path::avx2)) GTEST_SKIP() << "no AVX2 here";
    std::vector<std::uint16_t> every_weight, some_weights{0,     1,     2,     8228,  16383, 16384,
                                                          16385, 19646, 32766, 32767, 32768};
    for (std::uint32_t w = 0; w <= WEIGHT_ONE; ++w) every_weight.push_back(static_cast<std::uint16_t>(w));
    for (std::uint32_t w = 3; w < WEIGHT_ONE; w += 257) some_weights.push_back(static_cast<std::uint16_t>(w));

    struct form {
        bool narrow;
        std::uint32_t largest_total;
    };
    for (const form f : {form{true, 1u << 14}, form{false, FAST_MAX_TOTAL}}) {
        SCOPED_TRACE(f.narrow ? "narrow" : "wide");
        const auto top = static_cast<std::int32_t>(f.largest_total - 255);
        const std::int32_t top_diff = top - 1;
        std::vector<count_pair> every_diff, some_diffs;
        for (std::int32_t d = -top_diff; d <= top_diff; ++d) add_pairs(every_diff, d, top);
        for (const std::int32_t d : {-top_diff, -top_diff + 1, -2, -1, 0, 1, 2, top_diff - 1, top_diff})
            add_pairs(some_diffs, d, top);
        for (std::int32_t d = -top_diff; d <= top_diff; d += 127) add_pairs(some_diffs, d, top);
        EXPECT_EQ(lanes_against_rule(f.narrow, every_diff, some_weights), "");
        EXPECT_EQ(lanes_against_rule(f.narrow, some_diffs, every_weight), "");
    }
}
#endif

}  // namespace
}  // namespace ari
