// The per-step table work of fast_model, in two interchangeable kernels:
// portable C++ (fast_kernels_portable.cpp) and AVX2 (fast_kernels_avx2.cpp).
// Both return exactly what mix_model would; fast_model.cpp picks one per
// model and does the rest (run shortcut, update) itself.
#pragma once

#include <cstdint>

#include "codec/fast_model.hpp"

namespace ari {

struct fast_kernels {
    // The range of b and the total, from the tables (no run shortcut).
    coded_range (*encode_range)(const fast_model& m, std::uint8_t b);
    // For a weight strictly between 0 and WEIGHT_ONE: fills m.mixed_groups,
    // and m.mixed_freqs for every group not untouched, and returns the
    // mixed total.
    std::uint32_t (*mix_groups)(fast_model& m);
    // The least byte whose upper bound exceeds target. Requires
    // target < m.mixed_total and, for a blending weight, m.groups_ready.
    symbol_range (*find)(const fast_model& m, std::uint32_t target);
};

extern const fast_kernels portable_kernels;
// Only to be called where the processor has AVX2 (model_path_available).
extern const fast_kernels avx2_kernels;

// The blend of one entry, as mix_model computes it.
inline std::uint32_t blend(std::uint32_t c0, std::uint32_t c1, std::int32_t weight) {
    const auto diff = static_cast<std::int32_t>(c1 - c0);
    return c0 + static_cast<std::uint32_t>((diff * weight) >> 15);
}

// The table the weight leaves alone, or nullptr for a blending weight;
// groups gets that table's group sums.
inline const std::uint16_t* sole_table(const fast_model& m, const std::uint16_t*& groups) {
    if (m.weight == 0) {
        groups = m.order0_groups;
        return m.order0_counts;
    }
    if (m.weight == WEIGHT_ONE) {
        groups = m.order1_groups[m.context];
        return m.order1_counts[m.context];
    }
    groups = m.mixed_groups;
    return nullptr;
}

// A group whose counts are all 1 in both tables: its blend is 16 ones.
inline bool group_untouched(const fast_model& m, int g) {
    return m.order0_groups[g] == 16 && m.order1_groups[m.context][g] == 16;
}

}  // namespace ari
