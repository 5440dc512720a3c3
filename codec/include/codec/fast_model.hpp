// The byte model again, computed faster: at every step it yields the very
// frequencies, totals and weight of mix_model (the definition), so both
// write the same ari files. Plugs into coding_loop.hpp like mix_model.
//
// How it saves work, all exact:
// - counts are 16-bit, and every table keeps its total and the sums of its
//   16 groups of 16 counts up to date, so nothing is summed per byte;
// - at weight 0 or 32768 the mixed table is one of the two tables, which is
//   read directly; the other is only counted;
// - a group whose counts are all still 1 in both tables mixes to 16 ones
//   and is never blended;
// - in a run (the byte equals the context, which equalled the byte before),
//   with no halving and no weight change, only the byte's own frequency and
//   the total move, so its cumulative frequency is kept from the last step.
//   The decoder tries that interval before searching.
#pragma once

#include <cstdint>

#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"
#include "codec/variant_settings.hpp"

namespace ari {

// Totals up to 16,384 keep every count below 2^14, so twice the difference
// of two counts fits a signed 16-bit lane and every prefix sum of a table
// stays below 2^15 (signed 16-bit comparisons suffice).
inline constexpr std::uint32_t FAST_MAX_LIMIT = 16383;

// The settings whose every step the fast model reproduces exactly: both
// limits at most FAST_MAX_LIMIT (a total is at most limit + 1) and an
// initial weight of at most WEIGHT_ONE. The weight step is the plain one,
// so any weight_params are exact. The four built-in settings qualify; for
// others the dispatch (model_path_for) falls back to mix_model.
constexpr bool fast_model_supports(const variant_settings& s) {
    return s.order0_limit <= FAST_MAX_LIMIT && s.order1_limit <= FAST_MAX_LIMIT &&
           s.initial_weight <= WEIGHT_ONE;
}

struct fast_kernels;

struct fast_model {
    alignas(32) std::uint16_t order0_counts[256];
    alignas(32) std::uint16_t order1_counts[256][256];  // [context][byte]
    alignas(32) std::uint16_t order0_groups[16];        // order0_groups[g]: sum of counts 16g..16g+15
    alignas(32) std::uint16_t order1_groups[256][16];   // the same for each row
    alignas(32) std::uint16_t mixed_groups[16];         // the mixed table's, when groups_ready
    alignas(32) std::uint16_t mixed_freqs[256];  // when groups_ready: the groups that were blended
    std::uint16_t order1_totals[256];                   // of each row
    std::uint32_t order0_total;
    std::uint32_t mixed_total;  // of the last model_mix / model_encode_range
    std::uint16_t weight;       // 0..WEIGHT_ONE
    std::int16_t neg_weight;    // -weight: -32768 fits where +32768 would not
    std::uint8_t context;
    bool groups_ready;  // mixed_groups hold this step's blend (decoder)
    // The run shortcut: when run_ready, the current mixed table differs from
    // the last step's only at entry `context`, whose range in it is
    // [run_cum, run_cum + run_freq) out of run_total.
    bool run_ready;
    std::uint32_t run_cum, run_freq, run_total;
    // The range of the byte this step coded, for model_update.
    std::uint32_t coded_cum, coded_freq;
    variant_settings settings;
    const fast_kernels* kernels;
};

// All counts 1, context 0, weight = settings.initial_weight, coding with the
// kernel of `path` (portable or avx2; plain is taken as the current fast
// kernel). Requires fast_model_supports(settings); asserts it.
void model_reset(fast_model& m, const variant_settings& settings, model_path path);
inline void model_reset(fast_model& m, const variant_settings& settings) {
    model_reset(m, settings, current_model_path());
}

// The same results as the functions of mix_model.hpp, with the same calling
// order: per step model_encode_range (encoder) or model_mix then
// model_find_symbol (decoder), then model_update. model_find_symbol returns
// false for a target >= mixed_total, reading nothing outside the tables.
coded_range model_encode_range(fast_model& m, std::uint8_t b);
std::uint32_t model_mix(fast_model& m);
bool model_find_symbol(fast_model& m, std::uint32_t target, symbol_range& out);
void model_update(fast_model& m, std::uint8_t b);

// The totals mix_model would hold at this step (for tests and tools).
inline std::uint32_t order1_total(const fast_model& m) { return m.order1_totals[m.context]; }

}  // namespace ari
