// The fast coding loops: one pass of one direction for one kind of
// weight, written once here and built for each kernel
// (fast_kernels_portable.cpp, fast_kernels_avx2.cpp). The plain model's
// loops are in plain_loops.cpp; coding_loop.cpp makes the one choice among
// them all.
//
// A pass (encode_pass, decode_pass) moves blocks of bytes in and out and
// hands each block to runs of steps (encode_run, decode_run), which stop
// only before a step that halves a table; that step is taken by the pass.
// Follow a byte through encode_step or decode_step: everything it meets is
// inline, the kernel's operations `Ops` and the coder (block_coder.hpp)
// included, with no indirect call. The steps and the operations are
// always_inline: past the compiler's own budget (the blends' two ways of
// summing the groups) it would leave them as calls.
//
// The fast loops give the frequencies, totals and weights of mix_model
// (the definition) at every step, so they write the same bits:
// - a fixed weight of 0 reads only the order-0 table and one of 32768 only
//   the order-1 rows, so those loops keep only that table;
// - the repeat shortcut: when the next step codes with the same table but
//   for the last byte's count, that byte's range there is the last range
//   wider by the increment (see count_step), so a repeated byte needs no
//   table work, and another byte needs no new blend of the groups
//   (blend_changes);
// - the coder divides by a total through an exact reciprocal, and so does
//   the weight step (weight_step_with).
//
// Every function here is a template over Ops, so the two kernels'
// instances never share a symbol (an AVX2 build of a shared inline
// function could otherwise be linked into the portable path). Ops:
//   narrow: true for the narrow loops (kernel_loops.hpp), whose counts
//     grow by one;
//   sole_range(table, b): b's range in one count_table;
//   blend_range<Kept>(m, row, b, changes): b's range in the blend of the
//     order-0 table and the context's row at m's weight;
//   mix<Kept>(m, row, prefix, changes): the inclusive prefix sums of that
//     blend's group sums, from which find<true> searches; returns the
//     total;
//   both of which blend the groups and keep their changes in *changes
//     unless it is null or, when Kept, take them from there;
//   find<Blend>(m, row, groups, entries, target): the least byte whose
//     upper bound exceeds target (< the total), from a table's group sums
//     and entries or, with Blend, from mix's prefix sums (entries unused);
//   order0_sums, hold(table), release(table, sums): the order-0 group sums
//     as the loop reading that table alone holds them through a run (a
//     vector in a register: a step's load of the sums would otherwise wait
//     for the last step's store of one lane), taken from the table and
//     written back to it;
//   held_range(sums, table, b), held_find(sums, m, target),
//     count_held(table, k, increment, sums): sole_range, find<false> and
//     count_byte on the order-0 table with its group sums held in `sums`;
//   halve(table): halve_table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/block_coder.hpp"
#include "codec/coding_loop.hpp"
#include "codec/exact_divide.hpp"
#include "codec/model_rules.hpp"
#include "codec/weight_adapt.hpp"
#include "fast_model.hpp"
#include "kernel_loops.hpp"

namespace ari::loops {

constexpr bool keeps_order0(weight_kind k) { return k != weight_kind::order1; }
constexpr bool keeps_order1(weight_kind k) { return k != weight_kind::order0; }

// Input and output move in blocks of BLOCK bytes. A symbol moves at most 3
// coded bytes, so the encoder's buffer takes a block's output after a
// drain, which leaves it at most half full. The decoder's holds a block's
// input with 4 bytes of look-ahead and the padding several times over, so
// that the bytes left over, which a refill moves to its front, are few
// against those it reads.
inline constexpr std::size_t BLOCK = 16384;
inline constexpr std::size_t BLOCK_CODED = 3 * BLOCK + 8;
inline constexpr std::size_t ENCODER_CAPACITY = 2 * BLOCK_CODED + 64;
inline constexpr std::size_t DECODER_CAPACITY = 4 * BLOCK_CODED + coded_input::PAD + 64;

struct encode_work {
    fast_model model;
    std::uint8_t input[BLOCK];
    std::uint8_t coded[ENCODER_CAPACITY];
};

struct decode_work {
    fast_model model;
    std::uint8_t coded[DECODER_CAPACITY];
    std::uint8_t output[BLOCK];
};

inline constexpr std::uint16_t NO_BYTE = 256;

// The model's state that a loop keeps in locals: the context and its row
// (taken once per step: the compiler would otherwise redo the row's
// address for every access), the weight, and the repeat shortcut: the byte
// whose range in this step's table is `repeat` (the context, or NO_BYTE
// when the shortcut does not hold; see repeat_range).
template <class Ops>
struct loop_state {
    typename Ops::order0_sums sums{};  // held through a run (order0 kind only)
    std::uint8_t context = 0;
    std::uint16_t weight = 0;
    std::uint16_t repeat_byte = NO_BYTE;
    coded_range repeat{};
    count_table* row = nullptr;  // order1[context]; unused where the rows are not kept
};

constexpr bool blends(weight_kind k) { return k == weight_kind::blend || k == weight_kind::adaptive; }

// Where a blend keeps its changes (blend_changes); null for the kinds
// that read one table alone.
template <weight_kind K>
blend_changes* kept_changes(fast_model& m) {
    return blends(K) ? &m.kept : nullptr;
}

// The settings as a loop reads them: copied into locals, which no store
// to the tables can change.
struct step_limits {
    std::uint32_t order0;
    std::uint32_t order1;
    std::uint32_t increment;  // 1..16255 (fast_model_supports)
    std::uint64_t increment_magic;  // its exact reciprocal's magic; 0 for increment 1
    weight_params adapt;
};

inline step_limits limits_of(const variant_settings& s, const std::uint64_t* magics) {
    return {s.order0_limit, s.order1_limit, s.increment, s.increment >= EXACT_DIVISOR_MIN ? magics[s.increment] : 0,
            s.adapt};
}

// The increment as the loops use it: a constant in the narrow ones.
template <class Ops>
[[gnu::always_inline]] inline std::uint32_t step_increment(const step_limits& lim) {
    if constexpr (Ops::narrow)
        return 1;
    else
        return lim.increment;
}

template <class Ops>
[[gnu::always_inline]] inline exact_divisor divisor(const std::uint64_t* magics, std::uint32_t total) {
    return {total, magics[total]};
}

template <class Ops, weight_kind K>
void reset(fast_model& m, const variant_settings& s, loop_state<Ops>& st) {
    if constexpr (keeps_order0(K)) reset_order0(m);
    if constexpr (keeps_order1(K)) reset_order1(m);
    st = loop_state<Ops>{};
    st.row = &m.order1[0];
    st.weight = s.initial_weight;
    set_weight(m, s.initial_weight);
    m.context = 0;
    m.high_counted = false;
}

// b's range in the table of this step (the encoder's side). A blend takes
// its changes from *changes when Kept, else keeps them there unless it is
// null (see blend_changes).
template <class Ops, weight_kind K, bool Kept = false>
[[gnu::always_inline]] inline coded_range table_range(const fast_model& m, const count_table& row, std::uint8_t b,
                                                      blend_changes* changes, const typename Ops::order0_sums& sums) {
    if constexpr (K == weight_kind::order0) {
        return Ops::held_range(sums, m.order0, b);
    } else if constexpr (K == weight_kind::order1) {
        return Ops::sole_range(row, b);
    } else {
        return Ops::template blend_range<Kept>(m, row, b, changes);
    }
}

// The decoder's side: the byte whose interval in this step's table holds
// the target for (code, range). False, changing nothing, when the target
// is the total or more (damaged data). A blend from kept changes takes its
// total as known (the context byte's range gave it), so that the target's
// division need not wait for the blend's sums.
template <class Ops, weight_kind K, bool Kept = false>
[[gnu::always_inline]] inline bool table_find(const fast_model& m, const count_table& row, blend_changes* changes,
                                              const typename Ops::order0_sums& sums, std::uint32_t code,
                                              std::uint32_t range, decoded_symbol& out,
                                              std::uint32_t known_total = 0) {
    std::uint32_t total;
    symbol_range s;
    if constexpr (K == weight_kind::order0) {
        total = m.order0.total;
        const std::uint32_t target = rc_target(code, range, total);
        if (target >= total) return false;
        s = Ops::held_find(sums, m, target);
    } else if constexpr (K == weight_kind::order1) {
        total = row.total;
        const std::uint32_t target = rc_target(code, range, total);
        if (target >= total) return false;
        s = Ops::template find<false>(m, row, row.groups, row.counts, target);
    } else {
        alignas(32) std::uint16_t prefix[16];
        total = Ops::template mix<Kept>(m, row, prefix, changes);
        if constexpr (Kept) total = known_total;
        const std::uint32_t target = rc_target(code, range, total);
        if (target >= total) return false;
        s = Ops::template find<true>(m, row, prefix, nullptr, target);
    }
    out = {s.byte, {s.cum, s.upper - s.cum, total}};
    return true;
}

// The loops take a step that halves a table apart from the steps that
// cannot (encode_run, decode_run), so that those test nothing but the
// row's total and their values can stay in any register. The narrow
// loops take it in their pass, outside the run; the wide ones within the
// run (Ops::halve inlines, so a run still calls nothing), since a large
// increment halves the order-0 table every few steps, where returning to
// the pass each time would cost more than the steps.
template <class Ops>
inline constexpr bool halves_in_runs = !Ops::narrow;

// The order-0 total grows by the increment at every step, so the steps
// before the order-0 table's halving end by their number: `to`, or the
// step at which the total would pass its limit. The wide loops work out
// steps_before_halving with the increment's exact reciprocal, since at a
// large increment a run ends every few steps.
template <class Ops, weight_kind K, class Byte>
[[gnu::always_inline]] inline Byte* order0_run_end(const fast_model& m, const step_limits& lim, Byte* from, Byte* to) {
    if constexpr (keeps_order0(K)) {
        const std::uint32_t total = m.order0.total;
        std::uint32_t steps;
        if constexpr (Ops::narrow) {
            steps = steps_before_halving(total, lim.order0, 1);
        } else {
            const std::uint32_t room = lim.order0 - total;
            steps = halving_due(total, lim.order0) ? 0u
                    : lim.increment == 1           ? room + 1
                                                   : exact_divisor{lim.increment, lim.increment_magic}.divide(room) + 1;
        }
        if (static_cast<std::size_t>(to - from) > steps) return from + steps;
    }
    return to;
}

// A row's total grows only at the steps of its context: tested per step.
template <class Ops, weight_kind K>
[[gnu::always_inline]] inline bool row_halving_due(const step_limits& lim, const count_table& row) {
    return keeps_order1(K) && halving_due(row.total, lim.order1);
}

// No sum wraps: every total stays within FAST_MAX_TOTAL.
template <class Ops>
[[gnu::always_inline]] inline void count_byte(count_table& t, std::size_t k, std::uint32_t increment) {
    t.counts[k] = static_cast<std::uint16_t>(t.counts[k] + increment);
    t.groups[k >> 4] = static_cast<std::uint16_t>(t.groups[k >> 4] + increment);
    t.total = static_cast<std::uint16_t>(t.total + increment);
}

// mix_model's model_update for b, coded with range r. The repeat shortcut
// holds for the next step when its table is this one but for entry b:
// with no weight change and no halving of a table that the weight reads,
// under weight 0 (the order-0 table, whatever the context) or when b is
// its own context (the same row mixes again). Counting b then adds the
// increment to its count in both tables, so to its frequency (a blend of
// two counts that both grew by i grows by i) and to the total; its cum
// stays.
// Without Halving, the caller has made sure that no table is due to halve.
template <class Ops, weight_kind K, bool Halving>
[[gnu::always_inline]] inline void count_step(fast_model& m, const step_limits& lim, const std::uint64_t* magics,
                                              loop_state<Ops>& st, std::uint8_t b, const coded_range& r) {
    const std::uint8_t c = st.context;
    bool same_table = K == weight_kind::order0 || b == c;
    // The weight step reads the counts before the halving and the count;
    // it is worked out after them, so that their stores go first (see
    // encode_step).
    std::uint32_t count0 = 0, total0 = 0, count1 = 0, total1 = 0;
    if constexpr (K == weight_kind::adaptive) {
        count0 = m.order0.counts[b];
        total0 = m.order0.total;
        count1 = st.row->counts[b];
        total1 = st.row->total;
    }
    const std::size_t k = b;  // an unsigned index needs no sign extension
    const std::uint32_t increment = step_increment<Ops>(lim);
    if constexpr (blends(K))
        if (b >= 0x80) m.high_counted = true;
    if constexpr (keeps_order0(K)) {
        if (Halving && halving_due(m.order0.total, lim.order0)) {
            Ops::halve(m.order0);
            same_table = false;
            if constexpr (K == weight_kind::order0) st.sums = Ops::hold(m.order0);
        }
        if constexpr (K == weight_kind::order0) {
            Ops::count_held(m.order0, k, increment, st.sums);
            // A step outside a run holds nothing past itself.
            if constexpr (Halving && !halves_in_runs<Ops>) Ops::release(m.order0, st.sums);
        } else {
            count_byte<Ops>(m.order0, k, increment);
        }
    }
    if constexpr (keeps_order1(K)) {
        count_table& row = *st.row;
        if (Halving && halving_due(row.total, lim.order1)) {
            Ops::halve(row);
            same_table = false;
        }
        count_byte<Ops>(row, k, increment);
        st.row = &m.order1[k];
    }
    if constexpr (K == weight_kind::adaptive) {
        const std::uint16_t w =
            weight_step_with(lim.adapt, st.weight, count0, total0, count1, total1, exact_division{magics});
        if (w != st.weight) {
            same_table = false;
            st.weight = w;
            set_weight(m, w);
        }
    }
    st.repeat_byte = same_table ? b : NO_BYTE;
    if constexpr (blends(K))
        st.repeat = {r.cum, r.freq + increment, r.total + increment};
    else
        st.repeat.cum = r.cum;
    st.context = b;
}

// The repeat shortcut's range of b (st.repeat_byte). A table read alone
// holds b's count and its total as they are, so only the cum is kept.
template <class Ops, weight_kind K>
[[gnu::always_inline]] inline coded_range repeat_range(const fast_model& m, const loop_state<Ops>& st, std::uint8_t b) {
    if constexpr (K == weight_kind::order0)
        return {st.repeat.cum, m.order0.counts[b], m.order0.total};
    else if constexpr (K == weight_kind::order1)
        return {st.repeat.cum, st.row->counts[b], st.row->total};
    else
        return st.repeat;
}

// What a loop shows of each step before it counts the byte: nothing in
// the programs' loops. The agreement tests' observer (loop_observers.hpp)
// has a step<Ops, K>(m, st, byte, range) of the same form.
struct no_observer {
    template <class Ops, weight_kind K>
    void step(fast_model&, const loop_state<Ops>&, std::uint8_t, const coded_range&) const {}
};

// One byte of the encoder. Without Halving, the caller has made sure that
// no table is due to halve.
template <class Ops, weight_kind K, bool Halving, class Observer>
[[gnu::always_inline]] inline void encode_step(fast_model& m, const step_limits& lim, const std::uint64_t* magics,
                                               loop_state<Ops>& st, block_encoder& enc, coded_output& coded, std::uint8_t b,
                                               const Observer& observer) {
    coded_range r;
    if (b == st.repeat_byte)
        r = repeat_range<Ops, K>(m, st, b);
    else if (blends(K) && st.repeat_byte != NO_BYTE)
        r = table_range<Ops, K, true>(m, *st.row, b, &m.kept, st.sums);
    else
        r = table_range<Ops, K>(m, *st.row, b, kept_changes<K>(m), st.sums);
    observer.template step<Ops, K>(m, st, b, r);
    // The count's stores go before the coder's work, so that they reach the
    // cache sooner: the next step's vector loads of those tables, wider
    // than the stores, wait for them there. Under weight 0 the range comes
    // from the very counts that the step increments, and counting first
    // cost 3 more instructions per byte for under 2% of time.
    if constexpr (K == weight_kind::order0) {
        enc.encode(coded, r.cum, r.freq, divisor<Ops>(magics, r.total));
        count_step<Ops, K, Halving>(m, lim, magics, st, b, r);
    } else {
        count_step<Ops, K, Halving>(m, lim, magics, st, b, r);
        enc.encode(coded, r.cum, r.freq, divisor<Ops>(magics, r.total));
    }
}

// The encoder's steps over [from, to), in the narrow loops up to the
// first that halves a table; returns where it stopped. Its own function,
// which calls nothing but the rare carry into held bytes, with the state
// in locals: so its values can stay in registers.
template <class Ops, weight_kind K, class Observer>
[[gnu::noinline]] const std::uint8_t* encode_run(fast_model& m, const step_limits& limits,
                                                 const std::uint64_t* magics, loop_state<Ops>& state,
                                                 block_encoder& encoder, coded_output& coded,
                                                 const std::uint8_t* from, const std::uint8_t* to,
                                                 const Observer& observer) {
    const step_limits lim = limits;
    loop_state<Ops> st = state;
    block_encoder enc = encoder;
    const std::uint8_t* at = from;
    if constexpr (K == weight_kind::order0) st.sums = Ops::hold(m.order0);
    for (;;) {
        const std::uint8_t* const stop = order0_run_end<Ops, K>(m, lim, at, to);
        while (at != stop && !row_halving_due<Ops, K>(lim, *st.row))
            encode_step<Ops, K, false>(m, lim, magics, st, enc, coded, *at++, observer);
        if (!halves_in_runs<Ops> || at == to) break;
        encode_step<Ops, K, true>(m, lim, magics, st, enc, coded, *at++, observer);
    }
    if constexpr (K == weight_kind::order0) Ops::release(m.order0, st.sums);
    state = st;
    encoder = enc;
    return at;
}

template <class Ops, weight_kind K, class Observer>
encode_report encode_pass(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out,
                          Observer observer) {
    const auto work = std::make_unique_for_overwrite<encode_work>();
    fast_model& m = work->model;
    loop_state<Ops> st;
    reset<Ops, K>(m, s, st);
    const std::uint64_t* const magics = exact_magics();
    const step_limits lim = limits_of(s, magics);
    coded_output coded{work->coded, ENCODER_CAPACITY, out};
    block_encoder enc(coded.data);
    for (std::uint32_t left = length; left != 0;) {
        const std::size_t want = std::min<std::size_t>(left, BLOCK);
        const std::size_t got = in.read(in.context, work->input, want);
        if (enc.next + BLOCK_CODED > coded.data + ENCODER_CAPACITY) enc.next = coded.drain(enc.next);
        const std::uint8_t* const to = work->input + got;
        for (const std::uint8_t* at = work->input; at != to;) {
            at = encode_run<Ops, K>(m, lim, magics, st, enc, coded, at, to, observer);
            if constexpr (!halves_in_runs<Ops>)
                if (at != to) encode_step<Ops, K, true>(m, lim, magics, st, enc, coded, *at++, observer);
        }
        if (got < want) return {false, !coded.failed, coded.handed};
        left -= static_cast<std::uint32_t>(want);
    }
    enc.flush();
    coded.finish(enc.next);
    return {true, !coded.failed, coded.handed};
}

// The decoder's step for the context's byte c, coded with range r in
// this step's table, when the code falls in its sub-interval; false,
// changing nothing, when it does not. Every code from the sub-interval's
// lower bound up to its end gives a target within c's range (the coder's
// exact decoding), so this test, on the narrowing that decoding c needs
// anyway, finds it without the target's division or the search; and a
// processor that predicts the branch goes on to the next step before the
// test is done. A code outside it is another byte's, the bound's own
// rounding, or damage: the search takes it.
template <class Ops, weight_kind K, bool Halving, class Observer>
[[gnu::always_inline]] inline bool decode_context_byte(fast_model& m, const step_limits& lim,
                                                       const std::uint64_t* magics, loop_state<Ops>& st,
                                                       block_decoder& dec, const coded_range& r, std::uint8_t& b,
                                                       const Observer& observer) {
    const detail::narrowed n = detail::rc_narrow(dec.range, r.cum, r.freq, divisor<Ops>(magics, r.total));
    if (dec.code - n.lower >= n.range) return false;
    observer.template step<Ops, K>(m, st, st.context, r);
    b = st.context;
    count_step<Ops, K, Halving>(m, lim, magics, st, b, r);  // first, as in encode_step
    dec.advance(n);
    return true;
}

// One byte of the decoder, as encode_step. False, changing nothing, for a
// target outside the table.
//
// The context's byte is tested first under the repeat shortcut, and under
// the adaptive weight also where the weight's moves keep the shortcut
// from holding (in a quarter of a block-sorted text's steps it holds, in
// two thirds the byte repeats its context). Under fixed weights a failed
// shortcut means a new context or a halving, where the test saves no
// time. After a test, the blend's search reuses its changes: still those
// of the last blend while the shortcut holds, or kept by the test's.
template <class Ops, weight_kind K, bool Halving, class Observer>
[[gnu::always_inline]] inline bool decode_step(fast_model& m, const step_limits& lim, const std::uint64_t* magics,
                                               loop_state<Ops>& st, block_decoder& dec, std::uint8_t& b,
                                               const Observer& observer) {
    bool kept = false;
    std::uint32_t total = 0;  // this step's, when kept
    if (st.repeat_byte != NO_BYTE) {
        const coded_range r = repeat_range<Ops, K>(m, st, static_cast<std::uint8_t>(st.repeat_byte));
        if (decode_context_byte<Ops, K, Halving>(m, lim, magics, st, dec, r, b, observer)) return true;
        kept = blends(K);
        total = r.total;
    } else if constexpr (K == weight_kind::adaptive) {
        const coded_range r = table_range<Ops, K>(m, *st.row, st.context, &m.kept, st.sums);
        if (decode_context_byte<Ops, K, Halving>(m, lim, magics, st, dec, r, b, observer)) return true;
        kept = true;
        total = r.total;
    }
    decoded_symbol d;
    if (!(kept ? table_find<Ops, K, true>(m, *st.row, &m.kept, st.sums, dec.code, dec.range, d, total)
               : table_find<Ops, K>(m, *st.row, kept_changes<K>(m), st.sums, dec.code, dec.range, d)))
        return false;
    observer.template step<Ops, K>(m, st, d.byte, d.range);
    count_step<Ops, K, Halving>(m, lim, magics, st, d.byte, d.range);  // first, as in encode_step
    dec.decode(d.range.cum, d.range.freq, divisor<Ops>(magics, d.range.total));
    b = d.byte;
    return true;
}

// How a run of decoder steps ended: at `at` in the output, and why.
struct decode_run_end {
    std::uint8_t* at;
    decode_status status;  // ok when it stopped for a halving or at `to`
};

// The decoder's steps writing [from, to), as encode_run: up to the first
// that halves a table (in the narrow loops), a target outside the table,
// or, when Checked, a read past `end`. A run starts with the coded bytes of all its steps at
// hand unless the data ends within it, so only such a run is Checked.
template <class Ops, weight_kind K, bool Checked, class Observer>
[[gnu::noinline]] decode_run_end decode_run(fast_model& m, const step_limits& limits, const std::uint64_t* magics,
                                            loop_state<Ops>& state, block_decoder& decoder, const std::uint8_t* end,
                                            std::uint8_t* from, std::uint8_t* to, const Observer& observer) {
    const step_limits lim = limits;
    loop_state<Ops> st = state;
    block_decoder dec = decoder;
    decode_run_end stop{from, decode_status::ok};
    if constexpr (K == weight_kind::order0) st.sums = Ops::hold(m.order0);
    for (;;) {
        std::uint8_t* const last = order0_run_end<Ops, K>(m, lim, stop.at, to);
        while (stop.at != last && !row_halving_due<Ops, K>(lim, *st.row)) {
            if (!decode_step<Ops, K, false>(m, lim, magics, st, dec, *stop.at, observer)) {
                stop.status = decode_status::target_out_of_range;
                break;
            }
            ++stop.at;
            if (Checked && dec.next > end) [[unlikely]] {
                stop.status = decode_status::read_past_end;
                break;
            }
        }
        if (stop.status != decode_status::ok || !halves_in_runs<Ops> || stop.at == to) break;
        if (!decode_step<Ops, K, true>(m, lim, magics, st, dec, *stop.at, observer)) {
            stop.status = decode_status::target_out_of_range;
            break;
        }
        ++stop.at;
        if (Checked && dec.next > end) [[unlikely]] {
            stop.status = decode_status::read_past_end;
            break;
        }
    }
    if constexpr (K == weight_kind::order0) Ops::release(m.order0, st.sums);
    state = st;
    decoder = dec;
    return stop;
}

template <class Ops, weight_kind K, class Observer>
decode_report decode_pass(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out,
                          Observer observer) {
    const auto work = std::make_unique_for_overwrite<decode_work>();
    fast_model& m = work->model;
    loop_state<Ops> st;
    reset<Ops, K>(m, s, st);
    const std::uint64_t* const magics = exact_magics();
    const step_limits lim = limits_of(s, magics);
    coded_input coded{work->coded, DECODER_CAPACITY, in};
    block_decoder dec(coded.refill(coded.data, BLOCK_CODED));
    decode_status status = dec.next > coded.end ? decode_status::read_past_end : decode_status::ok;
    std::uint64_t decoded = 0;
    bool written = true;
    for (std::uint32_t left = length; left != 0 && status == decode_status::ok;) {
        const std::size_t want = std::min<std::size_t>(left, BLOCK);
        dec.next = coded.refill(dec.next, 3 * want + 8);
        std::uint8_t* const to = work->output + want;
        std::uint8_t* at = work->output;
        while (at != to && status == decode_status::ok) {
            // A step reads at most 3 coded bytes: a run that has that many
            // for each of its steps before the end cannot pass it.
            const bool checked =
                coded.at_end && static_cast<std::size_t>(coded.end - dec.next) < 3 * static_cast<std::size_t>(to - at);
            const decode_run_end stop =
                checked ? decode_run<Ops, K, true>(m, lim, magics, st, dec, coded.end, at, to, observer)
                        : decode_run<Ops, K, false>(m, lim, magics, st, dec, coded.end, at, to, observer);
            at = stop.at;
            status = stop.status;
            if constexpr (!halves_in_runs<Ops>) {
                if (status == decode_status::ok && at != to) {
                    if (!decode_step<Ops, K, true>(m, lim, magics, st, dec, *at, observer))
                        status = decode_status::target_out_of_range;
                    else if (++at, dec.next > coded.end)
                        status = decode_status::read_past_end;
                }
            }
        }
        const auto n = static_cast<std::size_t>(at - work->output);
        if (n != 0 && !out.write(out.context, work->output, n)) written = false;
        decoded += n;
        left -= static_cast<std::uint32_t>(n);
        if (!written) break;
    }
    if (status == decode_status::ok && written && coded.more_after(dec.next)) status = decode_status::trailing_bytes;
    return {status, written, decoded, coded.position(dec.next)};
}

// The loops of one kernel (kernel_loops.hpp): the programs' with no
// observer, and the same loops with the agreement tests' Observer, made
// from a step_observer.
template <class Ops, weight_kind K>
encode_report encode_fast(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out) {
    return encode_pass<Ops, K>(s, length, in, out, no_observer{});
}
template <class Ops, weight_kind K>
decode_report decode_fast(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out) {
    return decode_pass<Ops, K>(s, length, in, out, no_observer{});
}
template <class Ops, weight_kind K, class Observer>
encode_report encode_fast_observed(const variant_settings& s, std::uint32_t length, byte_input in,
                                   byte_output out, step_observer o) {
    return encode_pass<Ops, K>(s, length, in, out, Observer{o});
}
template <class Ops, weight_kind K, class Observer>
decode_report decode_fast_observed(const variant_settings& s, std::uint32_t length, byte_input in,
                                   byte_output out, step_observer o) {
    return decode_pass<Ops, K>(s, length, in, out, Observer{o});
}

template <class Ops, class Observer>
constexpr kernel_loops make_kernel_loops() {
    using K = weight_kind;
    return {{encode_fast<Ops, K::order0>, encode_fast<Ops, K::order1>, encode_fast<Ops, K::blend>,
             encode_fast<Ops, K::adaptive>},
            {decode_fast<Ops, K::order0>, decode_fast<Ops, K::order1>, decode_fast<Ops, K::blend>,
             decode_fast<Ops, K::adaptive>},
            {encode_fast_observed<Ops, K::order0, Observer>, encode_fast_observed<Ops, K::order1, Observer>,
             encode_fast_observed<Ops, K::blend, Observer>, encode_fast_observed<Ops, K::adaptive, Observer>},
            {decode_fast_observed<Ops, K::order0, Observer>, decode_fast_observed<Ops, K::order1, Observer>,
             decode_fast_observed<Ops, K::blend, Observer>, decode_fast_observed<Ops, K::adaptive, Observer>}};
}

}  // namespace ari::loops
