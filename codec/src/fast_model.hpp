// The tables of the fast model: the byte model of mix_model.hpp (the
// definition) in 16-bit counts, with the totals and the sums of every
// group of 16 counts kept up to date so that nothing is summed per byte.
// The coding loops (coding_loops.hpp) keep only the tables that their kind
// of weight reads: order-0 alone under weight 0, the order-1 rows alone
// under 32768, both otherwise.
#pragma once

#include <cstdint>

#include "codec/exact_divide.hpp"
#include "codec/model_path.hpp"
#include "codec/variant_settings.hpp"

namespace ari {

static_assert(FAST_MAX_LIMIT + 1 <= EXACT_DIVISOR_MAX, "every total must have an exact divisor");

struct fast_model {
    alignas(32) std::uint16_t order0_counts[256];
    alignas(32) std::uint16_t order1_counts[256][256];  // [context][byte]
    // groups[g]: the sum of counts 16g..16g+15.
    alignas(32) std::uint16_t order0_groups[16];
    alignas(32) std::uint16_t order1_groups[256][16];
    std::uint16_t order1_totals[256];  // of each row
    std::uint32_t order0_total;
    // The step's context and weight, as the kernels' operations read them.
    std::uint16_t weight;     // 0..WEIGHT_ONE
    std::int16_t neg_weight;  // -weight: -32768 fits where +32768 would not
    std::uint8_t context;
};

// All counts of the order-0 table, or of every order-1 row, back to 1.
void reset_order0(fast_model& m);
void reset_order1(fast_model& m);

// halve_counts on one table, with its group sums and total redone.
void halve_order0(fast_model& m);
void halve_row(fast_model& m, std::uint8_t row);

// The weight and its negation, which the lanes multiply by.
inline void set_weight(fast_model& m, std::uint16_t w) {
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
