// The byte model again, computed faster: at every step it yields the very
// frequencies, totals and weight of mix_model (the definition), so both
// write the same ari files. Plugs into coding_loop.hpp through fused steps
// (model_encode_step, model_decode_step, model_divisor).
//
// How it saves work, all exact:
// - counts are 16-bit, and the tables keep their totals and the sums of
//   their 16 groups of 16 counts up to date, so nothing is summed per byte;
// - at weight 0 or 32768 the mixed table is one of the two tables, read
//   directly; the other is only counted;
// - a group whose counts are all still 1 in both tables mixes to 16 ones
//   and is never blended;
// - when a byte repeats the one before (in a run, or under weight 0) with
//   no halving or weight change between, only its own frequency and the
//   total have moved, so its cumulative frequency is kept from the last
//   step; the decoder tests that interval first, with no division;
// - the coder divides by the total through an exact reciprocal;
// - under a fixed weight that repeated byte's step is inline, with no
//   call; every other step is one call into code built for its kernel
//   (AVX2 or portable), its weight (0, 32768 or between) and adaptivity.
#pragma once

#include <cstdint>

#include "codec/exact_divide.hpp"
#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"
#include "codec/variant_settings.hpp"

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

struct fast_model;

inline constexpr std::uint16_t NO_REPEAT_BYTE = 256;  // no byte value

// One step of each direction, built for one kernel and one kind of weight.
struct fast_steps {
    coded_range (*encode)(fast_model& m, std::uint8_t b);
    bool (*decode)(fast_model& m, std::uint32_t code, std::uint32_t range, decoded_symbol& out);
};

struct fast_kernel;

struct fast_model {
    alignas(32) std::uint16_t order0_counts[256];
    alignas(32) std::uint16_t order1_counts[256][256];  // [context][byte]
    // groups[g]: the sum of counts 16g..16g+15.
    alignas(32) std::uint16_t order0_groups[16];
    alignas(32) std::uint16_t order1_groups[256][16];
    // The decoder's blend of this step: the inclusive prefix sums of its
    // group sums.
    alignas(32) std::uint16_t mixed_groups[16];
    std::uint16_t order1_totals[256];  // of each row
    std::uint32_t order0_total;
    std::uint16_t weight;     // 0..WEIGHT_ONE
    std::int16_t neg_weight;  // -weight: -32768 fits where +32768 would not
    std::uint8_t context;
    // When run_ready, the current mixed table differs from the last step's
    // only at entry `context` (the last byte), whose range in it is
    // [run_cum, run_cum + run_freq) out of run_total.
    bool run_ready;
    std::uint32_t run_cum, run_freq, run_total;
    // Under a fixed weight, `context` when run_ready holds, else
    // NO_REPEAT_BYTE: the byte whose step the inline path below serves.
    std::uint16_t repeat_byte;
    variant_settings settings;
    const fast_kernel* kernel;
    const fast_steps* steps;        // for the current weight
    const fast_steps* table_steps;  // the same without the repeat shortcut (fixed weights only)
    const std::uint64_t* magics;  // exact_magics()
};

// All counts 1, context 0, weight = settings.initial_weight, coding with the
// kernel of `path` (portable or avx2; plain, or avx2 where the machine lacks
// it, gives the best one available). Requires fast_model_supports(settings);
// asserts it.
void model_reset(fast_model& m, const variant_settings& settings, model_path path);
inline void model_reset(fast_model& m, const variant_settings& settings) {
    model_reset(m, settings, current_model_path());
}

// Counts b after context c: both tables' counts, totals and group sums.
inline void count_byte(fast_model& m, std::uint8_t c, std::uint8_t b) {
    ++m.order0_counts[b];
    ++m.order0_total;
    ++m.order1_counts[c][b];
    ++m.order1_totals[c];
    ++m.order0_groups[b >> 4];
    ++m.order1_groups[c][b >> 4];
}

// The coding loop's hooks (coding_loop.hpp): mix_model's model_mix,
// model_cumulative or model_find_symbol, and model_update, as one call.
// model_decode_step returns false, changing nothing, for a target outside
// the table; it reads nothing outside the tables.
//
// The commonest step of a fixed weight is inline here, with no call: the
// byte repeats its context while run_ready holds, and no table is due to
// halve. Its range is the kept one, and counting it adds one to its count
// in both tables, so to its frequency (a blend of two counts that both
// grew by one grows by one: their difference is unchanged) and to the
// total. Every group sum is kept, so all six counters move.
inline bool count_repeat(fast_model& m, std::uint8_t b) {
    if (m.order0_total > m.settings.order0_limit || m.order1_totals[b] > m.settings.order1_limit) return false;
    count_byte(m, b, b);
    ++m.run_freq;
    ++m.run_total;
    return true;
}

inline coded_range model_encode_step(fast_model& m, std::uint8_t b) {
    if (b == m.repeat_byte) {
        const coded_range r{m.run_cum, m.run_freq, m.run_total};
        if (count_repeat(m, b)) return r;
    }
    return m.steps->encode(m, b);
}

// The kept interval [a, b) first: floor(code * total / range) lies in it
// exactly when a * range <= code * total < b * range, with no division.
inline bool model_decode_step(fast_model& m, std::uint32_t code, std::uint32_t range, decoded_symbol& out) {
    if (m.repeat_byte == m.context) {
        const std::uint64_t scaled = std::uint64_t{code} * m.run_total;
        if (scaled < std::uint64_t{m.run_cum} * range || scaled >= std::uint64_t{m.run_cum + m.run_freq} * range)
            return m.table_steps->decode(m, code, range, out);
        const decoded_symbol s{m.context, {m.run_cum, m.run_freq, m.run_total}};
        if (count_repeat(m, s.byte)) {
            out = s;
            return true;
        }
    }
    return m.steps->decode(m, code, range, out);
}

inline exact_divisor model_divisor(const fast_model& m, std::uint32_t total) {
    return {total, m.magics[total]};
}

// Questions about the current step that change nothing (for tests and
// tools): the range of any byte, and the byte whose interval holds target
// (false when target is the total or more). Computed from the tables by
// the model's kernel, without the repeat shortcut.
coded_range fast_model_range(const fast_model& m, std::uint8_t b);
bool fast_model_find(const fast_model& m, std::uint32_t target, decoded_symbol& out);

// The totals mix_model holds at the start of this step.
inline std::uint32_t order1_total(const fast_model& m) { return m.order1_totals[m.context]; }

}  // namespace ari
