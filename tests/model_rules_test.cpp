// The model's scalar rules (model_rules.hpp) in the forms the paths use:
// the halving at both count widths, the end of a run of steps before a
// halving, and the AVX2 kernel's lanes of the blend against the scalar
// blend over the counts and weights that the fast model reaches.
#include "codec/model_rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/model_path.hpp"
#include "ari/variant_settings.hpp"

#if defined(__x86_64__) || defined(__i386__)
#define ARI_TEST_AVX2_LANES 1
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "blend_lanes_avx2.hpp"

namespace ari {
namespace {

// blend_lanes and blend_change_lanes on 16 pairs of counts at one weight.
void avx2_blend(const std::uint16_t* c0, const std::uint16_t* c1, std::uint16_t weight, std::uint16_t* blends,
                std::uint16_t* changes) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c0));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c1));
    const __m256i neg_weight = _mm256_set1_epi16(static_cast<short>(-static_cast<std::int32_t>(weight)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(blends), blend_lanes(v0, v1, neg_weight));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(changes), blend_change_lanes(v0, v1, neg_weight));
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
// meets it exactly: its last step is not due and the next one is.
TEST(ModelRules, StepsBeforeHalvingEndJustBeforeTheHalvingStep) {
    for (const std::uint32_t limit : {256u, 1621u, 4097u, 4986u, 16383u, 65535u})
        for (std::uint32_t total = 256; total <= limit + 1; ++total) {
            const std::uint32_t steps = steps_before_halving(total, limit);
            ASSERT_TRUE(halving_due(total + steps, limit)) << limit << " " << total;
            if (steps != 0) {
                ASSERT_FALSE(halving_due(total + steps - 1, limit)) << limit << " " << total;
            }
        }
}

#if defined(ARI_TEST_AVX2_LANES)
// A fast model's count lies in 1..FAST_MAX_LIMIT + 1 - 255 (a total is at
// most limit + 1 and the other 255 counts are at least 1).
constexpr std::uint32_t TOP_COUNT = FAST_MAX_LIMIT + 1 - 255;
constexpr std::int32_t TOP_DIFF = TOP_COUNT - 1;

struct count_pair {
    std::uint16_t c0, c1;
};

// For difference d = c1 - c0: the pairs with the least and the greatest c0.
void add_pairs(std::vector<count_pair>& pairs, std::int32_t d) {
    const std::int32_t low = d >= 0 ? 1 : 1 - d;
    const std::int32_t high = d >= 0 ? static_cast<std::int32_t>(TOP_COUNT) - d : static_cast<std::int32_t>(TOP_COUNT);
    for (const std::int32_t c0 : {low, high})
        pairs.push_back({static_cast<std::uint16_t>(c0), static_cast<std::uint16_t>(c0 + d)});
}

// Every pair at every weight through the lanes, against blend(); the
// first difference, or empty.
std::string lanes_against_rule(const std::vector<count_pair>& pairs, const std::vector<std::uint16_t>& weights) {
    for (const std::uint16_t w : weights)
        for (std::size_t at = 0; at < pairs.size(); at += 16) {
            std::uint16_t c0[16], c1[16], blends[16], changes[16];
            for (std::size_t k = 0; k < 16; ++k) {
                const count_pair p = at + k < pairs.size() ? pairs[at + k] : count_pair{1, 1};
                c0[k] = p.c0;
                c1[k] = p.c1;
            }
            avx2_blend(c0, c1, w, blends, changes);
            for (std::size_t k = 0; k < 16; ++k) {
                const std::uint32_t want = blend(c0[k], c1[k], w);
                if (blends[k] != want || changes[k] != static_cast<std::uint16_t>(want - c0[k]))
                    return "c0 " + std::to_string(c0[k]) + " c1 " + std::to_string(c1[k]) + " weight " +
                           std::to_string(w) + ": lanes " + std::to_string(blends[k]) + " change " +
                           std::to_string(changes[k]) + ", rule " + std::to_string(want);
            }
        }
    return "";
}

// Every difference of two counts at the weights where a 16-bit form
// could first go wrong (the ends, the middle, the blend program's) and a
// sweep of others; and every weight at the largest differences, the
// smallest, and a sweep of others.
TEST(ModelRules, AvxBlendLanesEqualTheScalarBlend) {
    if (!model_path_available(model_path::avx2)) GTEST_SKIP() << "no AVX2 here";
    std::vector<count_pair> every_diff, some_diffs;
    for (std::int32_t d = -TOP_DIFF; d <= TOP_DIFF; ++d) add_pairs(every_diff, d);
    for (const std::int32_t d : {-TOP_DIFF, -TOP_DIFF + 1, -2, -1, 0, 1, 2, TOP_DIFF - 1, TOP_DIFF})
        add_pairs(some_diffs, d);
    for (std::int32_t d = -TOP_DIFF; d <= TOP_DIFF; d += 127) add_pairs(some_diffs, d);

    std::vector<std::uint16_t> every_weight, some_weights{0,     1,     2,     16383, 16384,
                                                          16385, 19646, 32766, 32767, 32768};
    for (std::uint32_t w = 0; w <= WEIGHT_ONE; ++w) every_weight.push_back(static_cast<std::uint16_t>(w));
    for (std::uint32_t w = 3; w < WEIGHT_ONE; w += 257) some_weights.push_back(static_cast<std::uint16_t>(w));

    EXPECT_EQ(lanes_against_rule(every_diff, some_weights), "");
    EXPECT_EQ(lanes_against_rule(some_diffs, every_weight), "");
}
#endif

}  // namespace
}  // namespace ari
