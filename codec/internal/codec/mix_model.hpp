// The byte model: an order-0 table and an order-1 table (one row per
// previous byte) of counts, blended per byte into one frequency table.
//
// Guarantees, for the built-in settings and every input:
// - every count and every mixed frequency is at least 1, so any byte can be
//   coded at any step;
// - at the start of a step a table's total is at most its limit +
//   increment (it is halved at the first step that starts above its limit,
//   before that step's increment), so a count is at most total - 255;
// - mixed_total lies in 256..max(order0_total, order1_total): at most 4,987
//   for the adaptive settings and 4,098 for the others.
// This is the plain, readable definition of the model; every faster path
// must produce the same frequencies, totals and weights at every step.
#pragma once

#include <cstdint>

#include "ari/variant_settings.hpp"

namespace ari {

struct mix_model {
    std::uint32_t order0_counts[256];
    std::uint32_t order1_counts[256][256];  // [context][byte]
    std::uint32_t mixed_freqs[256];
    std::uint32_t order0_total;
    std::uint32_t order1_total;  // of row `context`
    std::uint32_t mixed_total;
    std::uint16_t weight;  // 0..WEIGHT_ONE, used as a signed 32-bit value
    std::uint8_t context;  // the previous byte; 0 before the first
    variant_settings settings;
};

// A byte with its cumulative frequency and upper bound (cum + frequency).
struct symbol_range {
    std::uint8_t byte;
    std::uint32_t cum;
    std::uint32_t upper;
};

// What the coder needs of the model for one byte: its cumulative
// frequency, its frequency (at least 1) and the total (cum + freq <= total).
struct coded_range {
    std::uint32_t cum;
    std::uint32_t freq;
    std::uint32_t total;
};

// A decoded byte with its coded_range.
struct decoded_symbol {
    std::uint8_t byte;
    coded_range range;
};

// All counts 1, context 0, weight = settings.initial_weight.
void model_reset(mix_model& m, const variant_settings& settings);

// Takes both totals and builds mixed_freqs for the current context;
// returns mixed_total.
std::uint32_t model_mix(mix_model& m);

// Cumulative frequency and frequency of b under the last model_mix.
symbol_range model_cumulative(const mix_model& m, std::uint8_t b);

// model_mix, then model_cumulative of b: the encoder's half of a step.
coded_range model_encode_range(mix_model& m, std::uint8_t b);

// The least byte whose cum + frequency exceeds target. Returns false, and
// reads nothing past the 256 entries, when target >= mixed_total (possible
// only for damaged coded data).
bool model_find_symbol(const mix_model& m, std::uint32_t target, symbol_range& out);

// After coding b: weight step (when adaptive), halving of a table whose
// total exceeds its limit, increments, and b becomes the context.
void model_update(mix_model& m, std::uint8_t b);

// Each count x becomes ceil(x / 2); no count drops to 0.
void halve_counts(std::uint32_t (&counts)[256]);

// Moves m.weight toward the weight at which the straight blend of the two
// tables' probabilities of b would have been TARGET_PROB. Reads the counts
// and totals as model_mix left them; changes only the weight.
void weight_adapt(mix_model& m, std::uint8_t b);

}  // namespace ari
