// What the two kernels of fast_model share: the kinds of weight a step is
// built for, the kernel record, and the rare parts of a step that need no
// lanes. fast_kernels_portable.cpp and fast_kernels_avx2.cpp each build
// every step from fast_step.hpp with their own lane operations.
#pragma once

#include <cstdint>

#include "codec/fast_model.hpp"

namespace ari {

enum class weight_kind { order0_only, order1_only, blend };

inline weight_kind kind_of(std::uint16_t weight) {
    return weight == 0 ? weight_kind::order0_only
                       : weight == WEIGHT_ONE ? weight_kind::order1_only : weight_kind::blend;
}

struct fast_kernel {
    fast_steps steps[2][3];   // [adaptive][weight_kind]
    fast_steps tables[2][3];  // the same steps without the repeat shortcut
    coded_range (*range)(const fast_model& m, std::uint8_t b);
    bool (*find)(const fast_model& m, std::uint32_t target, decoded_symbol& out);
};

extern const fast_kernel portable_kernel;
// Only to be used where the processor has AVX2 (model_path_available).
extern const fast_kernel avx2_kernel;

// halve_counts on one table, with its group sums and total redone.
void fast_halve_order0(fast_model& m);
void fast_halve_row(fast_model& m, std::uint8_t row);

// The weight and its negation, which the lanes multiply by.
inline void fast_set_weight(fast_model& m, std::uint16_t w) {
    m.weight = w;
    m.neg_weight = static_cast<std::int16_t>(-static_cast<std::int32_t>(w));
}

// The blend of one entry, as mix_model computes it.
inline std::uint32_t blend(std::uint32_t c0, std::uint32_t c1, std::int32_t weight) {
    const auto diff = static_cast<std::int32_t>(c1 - c0);
    return c0 + static_cast<std::uint32_t>((diff * weight) >> 15);
}

// A group whose counts are all 1 in both tables: its blend is 16 ones.
inline bool group_untouched(const fast_model& m, int g) {
    return m.order0_groups[g] == 16 && m.order1_groups[m.context][g] == 16;
}

}  // namespace ari
