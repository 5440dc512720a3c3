// The tables of the fast model: the byte model of mix_model.hpp (the
// definition) in 16-bit counts, with the totals and the sums of every
// group of 16 counts kept up to date so that nothing is summed per byte.
// The coding loops (coding_loops.hpp) keep only the tables that their kind
// of weight reads: order-0 alone under weight 0, the order-1 rows alone
// under 32768, both otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/exact_divide.hpp"
#include "codec/model_path.hpp"
#include "codec/model_rules.hpp"
#include "ari/variant_settings.hpp"

namespace ari {

static_assert(FAST_MAX_TOTAL <= EXACT_DIVISOR_MAX, "every total must have an exact divisor");
static_assert(FAST_MAX_TOTAL <= INT16_MAX, "every total fits a signed 16-bit lane");

// One table of 256 counts with what is kept of it, side by side, so that
// a step reaches all of a row from one address.
struct count_table {
    alignas(32) std::uint16_t counts[256];
    std::uint16_t groups[16];  // groups[g]: the sum of counts 16g..16g+15
    std::uint16_t total;
};

// The group sums of a blend's changes (blend - order-0 count), mod 2^16.
// A change depends only on the difference of the two counts, which
// counting the context in its own row leaves as it was (both counts grow
// by the increment): so while the repeat shortcut holds (the same row and weight,
// no halving since), the changes of the last blend still hold, and a step
// that codes another byte adds them to the order-0 group sums instead of
// blending again.
struct blend_changes {
    alignas(32) std::uint16_t groups[16];
};

struct fast_model {
    count_table order0;
    count_table order1[256];  // by context
    blend_changes kept;       // of the last blend; valid while the repeat shortcut holds
    // The step's weight, as the kernels' operations read it, with the
    // factors of the AVX2 blend's two forms (blend_lanes_avx2.hpp).
    std::uint16_t weight;            // 0..WEIGHT_ONE
    std::int16_t neg_weight;         // -weight: -32768 fits where +32768 would not
    std::int16_t weight_multiplier;  // 2 * weight, less 2^16 when upper_weight
    bool upper_weight;               // weight >= WEIGHT_ONE / 2
    std::uint8_t context;     // the step's, for an observer's questions
    // Whether a byte of 128 or more has been counted since the reset: until
    // then the upper 128 entries of every table are all 1 (every byte is
    // counted in both tables, and halving leaves a 1 as it is).
    bool high_counted;
};

// All counts of the order-0 table, or of every order-1 row, back to 1.
void reset_order0(fast_model& m);
void reset_order1(fast_model& m);

// halve_counts on one table, with its group sums and total redone.
void halve_table(count_table& t);

// The weight and the factors that the lanes multiply by.
inline void set_weight(fast_model& m, std::uint16_t w) {
    m.weight = w;
    m.neg_weight = static_cast<std::int16_t>(-static_cast<std::int32_t>(w));
    m.upper_weight = w >= WEIGHT_ONE / 2;
    m.weight_multiplier = static_cast<std::int16_t>(2 * static_cast<std::int32_t>(w) - (m.upper_weight ? 65536 : 0));
}

// A group whose counts are all 1 in both tables: its blend is 16 ones.
inline bool group_untouched(const count_table& t0, const count_table& t1, std::size_t g) {
    return t0.groups[g] == 16 && t1.groups[g] == 16;
}

}  // namespace ari
