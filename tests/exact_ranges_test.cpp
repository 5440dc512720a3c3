// The ranges of settings_range.hpp against the arithmetic they protect:
// at the corners of those ranges the codec's 32-bit blend and weight step
// agree with the same formulas computed in 64 bits, every intermediate fits
// its 32-bit type, and one step past the rate's bound it would not.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "codec/mix_model.hpp"
#include "ari/settings_range.hpp"
#include "codec/weight_adapt.hpp"

namespace ari {
namespace {

struct wide_step {
    std::int64_t product;  // (ideal - weight) * rate, or 0 in the dead zone
    std::int64_t weight;
};

// The weight step in 64-bit arithmetic with the same roundings: / truncates
// toward zero and >> rounds toward minus infinity in both widths.
wide_step weight_step_wide(const weight_params& p, std::int64_t w, std::int64_t c0, std::int64_t t0,
                           std::int64_t c1, std::int64_t t1) {
    const std::int64_t p0 = (c0 << 15) / t0, p1 = (c1 << 15) / t1, d = p1 - p0;
    if (d >= -p.dead_zone && d <= p.dead_zone) return {0, w};
    const std::int64_t ideal = (std::int64_t{p.target_prob} * 32768 - (p0 << 15)) / d;
    const std::int64_t product = (ideal - w) * p.adapt_rate;
    return {product, std::clamp<std::int64_t>(w + (product >> 15), 0, 32768)};
}

struct count_total {
    std::uint32_t count, total;
};

// Totals from a fresh table to the largest the limits allow, counts from 1
// to total - 255, and the pair giving p = dead_zone + 1 exactly is added
// per case below.
const count_total corners[] = {{1, 256},   {1, 257},     {2, 257},       {1, 65536},
                               {2, 65536}, {65281, 65536}, {32768, 65536}, {300, 4987}};

TEST(ExactRanges, WeightStepFitsThirtyTwoBitsAtEveryCorner) {
    const std::int32_t dead_zones[] = {0, 1, 2, 100, 2226, 16383, 16384, 32511, 32512, 32766, 32767};
    for (const std::int32_t dz : dead_zones) {
        for (const std::int32_t target : {0, 1, 24959, 32767, 32768}) {
            const weight_params p{target, max_rate(dz), dz};
            std::vector<count_total> ones(std::begin(corners), std::end(corners));
            if (dz + 1 <= 32768 - 255) ones.push_back({static_cast<std::uint32_t>(dz + 1), 32768});
            for (const std::uint16_t w : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{16384}, std::uint16_t{32768}})
                for (const auto& a : corners)
                    for (const auto& b : ones) {
                        const auto wide = weight_step_wide(p, w, a.count, a.total, b.count, b.total);
                        ASSERT_LE(wide.product, INT32_MAX) << dz << " " << target << " " << w;
                        ASSERT_GE(wide.product, INT32_MIN) << dz << " " << target << " " << w;
                        ASSERT_EQ(weight_step(p, w, a.count, a.total, b.count, b.total), wide.weight)
                            << "dz " << dz << " target " << target << " w " << w << " counts " << a.count << "/"
                            << a.total << " " << b.count << "/" << b.total;
                    }
        }
    }
}

TEST(ExactRanges, OneRateStepPastTheBoundWouldOverflow) {
    // p0 = 0 (1 of 65536), p1 = dead_zone + 1 (of 32768), target 32768, weight 0:
    // the ideal weight is 2^30 / (dead_zone + 1), the bound itself.
    for (const std::int32_t dz : {0, 1, 2, 100, 2226, 16383}) {
        ASSERT_LT(max_rate(dz), MAX_RATE);
        const weight_params p{32768, max_rate(dz) + 1, dz};
        const auto wide = weight_step_wide(p, 0, 1, 65536, static_cast<std::uint32_t>(dz + 1), 32768);
        EXPECT_GT(wide.product, INT32_MAX) << dz;
    }
}

TEST(ExactRanges, BlendStaysBetweenTheCountsAtTheLargestDifferences) {
    const std::uint32_t top = MAX_LIMIT - 254;  // the largest count a table reaches
    const struct {
        std::uint32_t c0, c1;
    } pairs[] = {{1, top}, {top, 1}, {top, top}, {1, 1}, {2, 1}, {1, 2}};
    for (const auto& pr : pairs)
        for (const std::uint16_t w : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{19646}, std::uint16_t{32767},
                                      std::uint16_t{32768}}) {
            const auto m = std::make_unique<mix_model>();
            model_reset(*m, order1_settings);
            m->order0_counts[9] = pr.c0;
            m->order1_counts[0][9] = pr.c1;
            m->weight = w;
            model_mix(*m);
            const std::int64_t product = (std::int64_t{pr.c1} - pr.c0) * w;
            ASSERT_LE(product, INT32_MAX);
            ASSERT_GE(product, INT32_MIN);
            const std::int64_t expected = pr.c0 + (product >> 15);
            EXPECT_EQ(m->mixed_freqs[9], expected) << pr.c0 << " " << pr.c1 << " " << w;
            EXPECT_GE(m->mixed_freqs[9], std::min(pr.c0, pr.c1));
            EXPECT_LE(m->mixed_freqs[9], std::max(pr.c0, pr.c1));
        }
}

}  // namespace
}  // namespace ari
