// The two kernels of fast_model (see fast_kernels in fast_model.hpp):
// portable C++ and AVX2. Both return exactly what mix_model would.
#pragma once

#include <cstdint>

#include "codec/fast_model.hpp"

namespace ari {

extern const fast_kernels portable_kernels;
// Only to be called where the processor has AVX2 (model_path_available).
extern const fast_kernels avx2_kernels;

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
