// The steps of fast_model, written once over a kernel's operations `Ops`
// and built for each kind of weight: the repeat shortcut and the counting,
// which need no lanes. Included by the two kernel files only, above any
// target pragma; fast_step_tables.hpp has the table work, reached through
// the kernel's `tables`. Ops provides:
//   sole_range(table, groups, b): b's cum and freq in one table;
//   blend_range(m, b): b's range in the blend of this step;
//   mix(m, prefix): the inclusive prefix sums of the blend's group sums
//     (the total last, so the search after it sums nothing again);
//     returns the total;
//   find<Blend>(m, groups, entries, target): the least byte whose upper
//     bound exceeds target (< the total); groups holds a table's group
//     sums and entries the table or, with Blend, groups holds mix's
//     prefix sums and entries is unused: only the group found is blended.
// Every template takes Ops, so the two kernels' instances never share a
// symbol (an AVX2 build of a shared inline function could otherwise be
// linked into the portable path).
#pragma once

#include "codec/range_coder.hpp"
#include "codec/weight_adapt.hpp"
#include "fast_kernels.hpp"

namespace ari::steps {

// weight_step (weight_adapt.cpp) with its two divisions by the totals done
// by exact reciprocal: count << 15 < 2^29 and a total <= 2^14 are within
// exact_divisor's range, so p0 and p1, and with them the weight, are the
// same. The rest is weight_step's own arithmetic.
template <class Ops>
inline std::uint16_t next_weight(const fast_model& m, std::uint32_t count0, std::uint32_t total0,
                                 std::uint32_t count1, std::uint32_t total1) {
    const weight_params& params = m.settings.adapt;
    const std::uint32_t p0 = exact_divisor{total0, m.magics[total0]}.divide(std::uint64_t{count0} << 15);
    const std::uint32_t p1 = exact_divisor{total1, m.magics[total1]}.divide(std::uint64_t{count1} << 15);
    const std::int32_t d = static_cast<std::int32_t>(p1) - static_cast<std::int32_t>(p0);
    if (static_cast<std::uint32_t>(d + params.dead_zone) <= 2u * static_cast<std::uint32_t>(params.dead_zone))
        return m.weight;
    const std::int32_t ideal =
        (params.target_prob * static_cast<std::int32_t>(WEIGHT_ONE) - static_cast<std::int32_t>(p0 << 15)) / d;
    const std::int32_t w = m.weight;
    std::int32_t next = w + (((ideal - w) * params.adapt_rate) >> 15);
    if (next < 0) next = 0;
    if (next > static_cast<std::int32_t>(WEIGHT_ONE)) next = WEIGHT_ONE;
    return static_cast<std::uint16_t>(next);
}

// Whether counting any byte in this step halves a table: the totals
// checked are the order-0 one and the context's row, whatever the byte, so
// a step asks before it looks for its byte and takes the rare halving
// path as a whole, out of line, leaving the common path no call to make.
inline bool halving_due(const fast_model& m) {
    return m.order0_total > m.settings.order0_limit || m.order1_totals[m.context] > m.settings.order1_limit;
}

// mix_model's model_update for b, coded with range r, on the kept totals.
// When the next step's table equals this one but at entry b, b's range in
// it is kept (run_ready). That holds with no weight change and no halving
// of a table the weight reads, when the weight is 0 (the table is the
// order-0 one whatever the context) or when b is its own context (the same
// row mixes again). Without Halving the caller has made sure that
// halving_due is false.
template <class Ops, weight_kind W, bool Adaptive, bool Halving, bool Repeat>
inline void count_step(fast_model& m, std::uint8_t b, coded_range r);

template <class Ops, weight_kind W, bool Adaptive, bool Halving>
inline void count(fast_model& m, std::uint8_t b, coded_range r) {
    count_step<Ops, W, Adaptive, Halving, false>(m, b, r);
}

// With Repeat, b is known to be the context and run_ready to hold already,
// which spares a few loads and stores on the commonest path.
template <class Ops, weight_kind W, bool Adaptive, bool Halving, bool Repeat>
inline void count_step(fast_model& m, std::uint8_t b, coded_range r) {
    const std::uint8_t c = Repeat ? b : m.context;
    const std::uint32_t total0 = m.order0_total;
    const std::uint32_t total1 = m.order1_totals[c];
    bool same_table = Repeat || W == weight_kind::order0_only || b == c;
    if constexpr (Adaptive) {
        const std::uint16_t w = next_weight<Ops>(m, m.order0_counts[b], total0, m.order1_counts[c][b], total1);
        if (w != m.weight) {
            same_table = false;
            fast_set_weight(m, w);
            m.steps = &m.kernel->steps[1][static_cast<int>(kind_of(w))];
        }
    }
    if constexpr (Halving) {
        if (total0 > m.settings.order0_limit) {
            fast_halve_order0(m);
            same_table = same_table && W == weight_kind::order1_only;
        }
        if (total1 > m.settings.order1_limit) {
            fast_halve_row(m, c);
            same_table = same_table && W == weight_kind::order0_only;
        }
    }
    count_byte(m, c, b);
    if constexpr (!Repeat) m.context = b;
    if (!Repeat || !same_table) {
        m.run_ready = same_table;
        if constexpr (!Adaptive) m.repeat_byte = same_table ? b : NO_REPEAT_BYTE;
    }
    if (same_table) {
        std::uint32_t freq;
        if constexpr (W == weight_kind::order0_only)
            freq = m.order0_counts[b];
        else if constexpr (W == weight_kind::order1_only)
            freq = m.order1_counts[b][b];
        else
            freq = blend(m.order0_counts[b], m.order1_counts[b][b], m.weight);
        if constexpr (!Repeat) m.run_cum = r.cum;
        m.run_freq = freq;
        m.run_total = r.total - r.freq + freq;
    }
}

template <class Ops, weight_kind W, bool Adaptive>
coded_range encode(fast_model& m, std::uint8_t b) {
    if (!m.run_ready || b != m.context || halving_due(m))
        return m.kernel->tables[Adaptive][static_cast<int>(W)].encode(m, b);
    const coded_range r{m.run_cum, m.run_freq, m.run_total};
    count_step<Ops, W, Adaptive, false, true>(m, b, r);
    return r;
}

// The repeated byte's interval [a, b) first: floor(code * total / range)
// lies in it exactly when a * range <= code * total < b * range, which
// needs no division.
template <class Ops, weight_kind W, bool Adaptive>
bool decode(fast_model& m, std::uint32_t code, std::uint32_t range, decoded_symbol& out) {
    if (!m.run_ready || halving_due(m)) return m.kernel->tables[Adaptive][static_cast<int>(W)].decode(m, code, range, out);
    const std::uint64_t scaled = std::uint64_t{code} * m.run_total;
    if (scaled < std::uint64_t{m.run_cum} * range || scaled >= std::uint64_t{m.run_cum + m.run_freq} * range)
        return m.kernel->tables[Adaptive][static_cast<int>(W)].decode(m, code, range, out);
    out = {m.context, {m.run_cum, m.run_freq, m.run_total}};
    count_step<Ops, W, Adaptive, false, true>(m, out.byte, out.range);
    return true;
}

}  // namespace ari::steps
