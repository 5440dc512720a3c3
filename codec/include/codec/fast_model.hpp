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
// - when a byte repeats the one before, in a run or under weight 0, and no
//   halving or weight change came between, only its own frequency and the
//   total have moved, so its cumulative frequency is kept from the last
//   step (see model_update). The decoder tests that interval first, with
//   no division.
#pragma once

#include <cstdint>

#include "codec/exact_divide.hpp"
#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"
#include "codec/variant_settings.hpp"
#include "codec/weight_adapt.hpp"

namespace ari {

// Totals up to 16,384 keep every count below 2^14, so twice the difference
// of two counts fits a signed 16-bit lane and every prefix sum of a table
// stays below 2^15 (signed 16-bit comparisons suffice).
inline constexpr std::uint32_t FAST_MAX_LIMIT = 16383;
static_assert(FAST_MAX_LIMIT + 1 <= EXACT_DIVISOR_MAX, "every total must have an exact divisor");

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
    // The repeat shortcut: when run_ready, the current mixed table differs
    // from the last step's only at entry `context` (the last byte), whose
    // range in it is [run_cum, run_cum + run_freq) out of run_total.
    bool run_ready;
    std::uint32_t run_cum, run_freq, run_total;
    // The range of the byte this step coded, for model_update.
    std::uint32_t coded_cum, coded_freq;
    variant_settings settings;
    const fast_kernels* kernels;
    const std::uint64_t* magics;  // exact_magics(), for model_divisor
};

// All counts 1, context 0, weight = settings.initial_weight, coding with the
// kernel of `path` (portable or avx2; plain is taken as the current fast
// kernel). Requires fast_model_supports(settings); asserts it.
void model_reset(fast_model& m, const variant_settings& settings, model_path path);
inline void model_reset(fast_model& m, const variant_settings& settings) {
    model_reset(m, settings, current_model_path());
}

// The table work of one step, done by the kernel the model was reset with
// (fast_kernels_portable.cpp, fast_kernels_avx2.cpp).
struct fast_kernels {
    // The range of b and the total, from the tables (no run shortcut).
    coded_range (*encode_range)(const fast_model& m, std::uint8_t b);
    // For a weight strictly between 0 and WEIGHT_ONE: fills m.mixed_groups,
    // and m.mixed_freqs for every group not untouched; returns the total.
    std::uint32_t (*mix_groups)(fast_model& m);
    // The least byte whose upper bound exceeds target. Requires
    // target < m.mixed_total and, for a blending weight, m.groups_ready.
    symbol_range (*find)(const fast_model& m, std::uint32_t target);
};

// The rare parts of model_update: halvings (which also redo the group sums
// and the total) and the weight step.
void fast_halve_order0(fast_model& m);
void fast_halve_row(fast_model& m, std::uint8_t row);
void fast_set_weight(fast_model& m, std::uint16_t w);

// The blend of one entry, as mix_model computes it.
inline std::uint32_t blend(std::uint32_t c0, std::uint32_t c1, std::int32_t weight) {
    const auto diff = static_cast<std::int32_t>(c1 - c0);
    return c0 + static_cast<std::uint32_t>((diff * weight) >> 15);
}

// The same results as the functions of mix_model.hpp, with the same calling
// order: per step model_encode_range (encoder) or model_mix then
// model_find_symbol (decoder), then model_update. model_find_symbol returns
// false for a target >= mixed_total, reading nothing outside the tables.
// Inline, so that a step in a run costs a few instructions.
inline coded_range model_encode_range(fast_model& m, std::uint8_t b) {
    const coded_range r = m.run_ready && b == m.context ? coded_range{m.run_cum, m.run_freq, m.run_total}
                                                         : m.kernels->encode_range(m, b);
    m.coded_cum = r.cum;
    m.coded_freq = r.freq;
    m.mixed_total = r.total;
    return r;
}

inline bool fast_blending(const fast_model& m) { return m.weight != 0 && m.weight != WEIGHT_ONE; }

inline std::uint32_t model_mix(fast_model& m) {
    m.groups_ready = false;
    if (m.run_ready)
        m.mixed_total = m.run_total;
    else if (m.weight == 0)
        m.mixed_total = m.order0_total;
    else if (m.weight == WEIGHT_ONE)
        m.mixed_total = m.order1_totals[m.context];
    else {
        m.mixed_total = m.kernels->mix_groups(m);
        m.groups_ready = true;
    }
    return m.mixed_total;
}

inline bool model_find_symbol(fast_model& m, std::uint32_t target, symbol_range& out) {
    if (target >= m.mixed_total) return false;
    if (m.run_ready && target - m.run_cum < m.run_freq) {
        out = {m.context, m.run_cum, m.run_cum + m.run_freq};
    } else {
        if (fast_blending(m) && !m.groups_ready) {
            m.kernels->mix_groups(m);
            m.groups_ready = true;
        }
        out = m.kernels->find(m, target);
    }
    m.coded_cum = out.cum;
    m.coded_freq = out.upper - out.cum;
    return true;
}

// The coding loop's hooks (coding_loop.hpp). The coder divides by the
// total through its exact reciprocal. In a run the decoder first tests the
// run byte's interval [a, b) without dividing: floor(code * total / range)
// lies in [a, b) exactly when a * range <= code * total < b * range.
inline exact_divisor model_divisor(const fast_model& m, std::uint32_t total) {
    return {total, m.magics[total]};
}

inline bool model_likely_symbol(fast_model& m, std::uint32_t code, std::uint32_t range, std::uint32_t total,
                                symbol_range& out) {
    if (!m.run_ready) return false;
    const std::uint64_t scaled = std::uint64_t{code} * total;
    if (scaled < std::uint64_t{m.run_cum} * range || scaled >= std::uint64_t{m.run_cum + m.run_freq} * range)
        return false;
    out = {m.context, m.run_cum, m.run_cum + m.run_freq};
    m.coded_cum = m.run_cum;
    m.coded_freq = m.run_freq;
    return true;
}

// mix_model's update on the kept totals. When the next step's mixed table
// equals this one but at entry b, the next step can reuse b's cumulative
// frequency; b's frequency and the total are patched here. That holds with
// no weight change and no halving of a table the weight reads, when
// - the weight is 0: the table is order0_counts whatever the context;
// - otherwise b is its own context, so the same row mixes again.
inline void model_update(fast_model& m, std::uint8_t b) {
    const std::uint8_t c = m.context;
    const std::uint32_t total0 = m.order0_total;
    const std::uint32_t total1 = m.order1_totals[c];
    const std::uint16_t weight = m.weight;
    bool same_table = b == c || weight == 0;
    if (m.settings.adaptive) {
        const std::uint16_t w = weight_step(m.settings.adapt, weight, m.order0_counts[b], total0,
                                            m.order1_counts[c][b], total1);
        same_table = same_table && w == weight;
        fast_set_weight(m, w);
    }
    if (total0 > m.settings.order0_limit) [[unlikely]] {
        fast_halve_order0(m);
        same_table = same_table && weight == WEIGHT_ONE;
    }
    if (total1 > m.settings.order1_limit) [[unlikely]] {
        fast_halve_row(m, c);
        same_table = same_table && weight == 0;
    }
    ++m.order0_counts[b];
    ++m.order0_groups[b >> 4];
    ++m.order0_total;
    ++m.order1_counts[c][b];
    ++m.order1_groups[c][b >> 4];
    ++m.order1_totals[c];
    m.context = b;
    m.run_ready = same_table;
    if (same_table) {
        const std::uint32_t freq = blend(m.order0_counts[b], m.order1_counts[b][b], m.weight);
        m.run_cum = m.coded_cum;
        m.run_total = m.mixed_total - m.coded_freq + freq;
        m.run_freq = freq;
    }
}

// The totals mix_model would hold at this step (for tests and tools).
inline std::uint32_t order1_total(const fast_model& m) { return m.order1_totals[m.context]; }

}  // namespace ari
