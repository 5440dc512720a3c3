// The steps of fast_model, written once over a kernel's lane operations
// `Ops` and built for each kind of weight. Included by the two kernel
// files only. Ops provides, all exact:
//   sole_range(table, groups, b): b's cum and freq in one table;
//   blend_range(m, b): b's range in the blend of this step;
//   mix(m, groups, freqs): the blend's group sums and the frequencies of
//     the groups not untouched; returns the total;
//   find<Blend>(m, groups, entries, target): the least byte whose upper
//     bound exceeds target (< the total); with Blend, untouched groups are
//     ones and not read from entries;
//   kernel(): the fast_kernel the steps belong to.
#pragma once

#include "codec/range_coder.hpp"
#include "codec/weight_adapt.hpp"
#include "fast_kernels.hpp"

namespace ari::steps {

template <class Ops, weight_kind W>
inline coded_range table_range(const fast_model& m, std::uint8_t b) {
    if constexpr (W == weight_kind::order0_only) {
        coded_range r = Ops::sole_range(m.order0_counts, m.order0_groups, b);
        r.total = m.order0_total;
        return r;
    } else if constexpr (W == weight_kind::order1_only) {
        coded_range r = Ops::sole_range(m.order1_counts[m.context], m.order1_groups[m.context], b);
        r.total = m.order1_totals[m.context];
        return r;
    } else {
        return Ops::blend_range(m, b);
    }
}

// mix_model's model_update for b, coded with range r, on the kept totals.
// When the next step's table equals this one but at entry b, b's range in
// it is kept (run_ready). That holds with no weight change and no halving
// of a table the weight reads, when the weight is 0 (the table is the
// order-0 one whatever the context) or when b is its own context (the same
// row mixes again).
template <class Ops, weight_kind W, bool Adaptive>
inline void count(fast_model& m, std::uint8_t b, const coded_range& r) {
    const std::uint8_t c = m.context;
    const std::uint32_t total0 = m.order0_total;
    const std::uint32_t total1 = m.order1_totals[c];
    bool same_table = W == weight_kind::order0_only || b == c;
    if constexpr (Adaptive) {
        const std::uint16_t w = weight_step(m.settings.adapt, m.weight, m.order0_counts[b], total0,
                                            m.order1_counts[c][b], total1);
        if (w != m.weight) {
            same_table = false;
            fast_set_weight(m, w);
            m.steps = &Ops::kernel().steps[1][static_cast<int>(kind_of(w))];
        }
    }
    if (total0 > m.settings.order0_limit) [[unlikely]] {
        fast_halve_order0(m);
        same_table = same_table && W == weight_kind::order1_only;
    }
    if (total1 > m.settings.order1_limit) [[unlikely]] {
        fast_halve_row(m, c);
        same_table = same_table && W == weight_kind::order0_only;
    }
    ++m.order0_counts[b];
    ++m.order0_total;
    ++m.order1_counts[c][b];
    ++m.order1_totals[c];
    if constexpr (Adaptive || W != weight_kind::order1_only) ++m.order0_groups[b >> 4];
    if constexpr (Adaptive || W != weight_kind::order0_only) ++m.order1_groups[c][b >> 4];
    m.context = b;
    m.run_ready = same_table;
    if (same_table) {
        std::uint32_t freq;
        if constexpr (W == weight_kind::order0_only)
            freq = m.order0_counts[b];
        else if constexpr (W == weight_kind::order1_only)
            freq = m.order1_counts[b][b];
        else
            freq = blend(m.order0_counts[b], m.order1_counts[b][b], m.weight);
        m.run_cum = r.cum;
        m.run_freq = freq;
        m.run_total = r.total - r.freq + freq;
    }
}

template <class Ops, weight_kind W, bool Adaptive>
coded_range encode(fast_model& m, std::uint8_t b) {
    const coded_range r = m.run_ready && b == m.context ? coded_range{m.run_cum, m.run_freq, m.run_total}
                                                         : table_range<Ops, W>(m, b);
    count<Ops, W, Adaptive>(m, b, r);
    return r;
}

// The repeated byte's interval [a, b) first: floor(code * total / range)
// lies in it exactly when a * range <= code * total < b * range, which
// needs no division.
template <class Ops, weight_kind W, bool Adaptive>
bool decode(fast_model& m, std::uint32_t code, std::uint32_t range, decoded_symbol& out) {
    if (m.run_ready) {
        const std::uint64_t scaled = std::uint64_t{code} * m.run_total;
        if (scaled >= std::uint64_t{m.run_cum} * range && scaled < std::uint64_t{m.run_cum + m.run_freq} * range) {
            out = {m.context, {m.run_cum, m.run_freq, m.run_total}};
            count<Ops, W, Adaptive>(m, out.byte, out.range);
            return true;
        }
    }
    std::uint32_t total;
    const std::uint16_t* groups;
    const std::uint16_t* entries;
    if constexpr (W == weight_kind::order0_only) {
        total = m.order0_total;
        groups = m.order0_groups;
        entries = m.order0_counts;
    } else if constexpr (W == weight_kind::order1_only) {
        total = m.order1_totals[m.context];
        groups = m.order1_groups[m.context];
        entries = m.order1_counts[m.context];
    } else {
        total = Ops::mix(m, m.mixed_groups, m.mixed_freqs);
        groups = m.mixed_groups;
        entries = m.mixed_freqs;
    }
    const std::uint32_t target = rc_target(code, range, total);
    if (target >= total) return false;
    const symbol_range s = Ops::template find<W == weight_kind::blend>(m, groups, entries, target);
    out = {s.byte, {s.cum, s.upper - s.cum, total}};
    count<Ops, W, Adaptive>(m, s.byte, out.range);
    return true;
}

template <class Ops>
coded_range query_range(const fast_model& m, std::uint8_t b) {
    switch (kind_of(m.weight)) {
        case weight_kind::order0_only: return table_range<Ops, weight_kind::order0_only>(m, b);
        case weight_kind::order1_only: return table_range<Ops, weight_kind::order1_only>(m, b);
        case weight_kind::blend: break;
    }
    return table_range<Ops, weight_kind::blend>(m, b);
}

template <class Ops>
bool query_find(const fast_model& m, std::uint32_t target, decoded_symbol& out) {
    alignas(32) std::uint16_t groups[16];
    alignas(32) std::uint16_t freqs[256];
    const weight_kind kind = kind_of(m.weight);
    std::uint32_t total;
    symbol_range s;
    if (kind == weight_kind::order0_only) {
        total = m.order0_total;
        if (target >= total) return false;
        s = Ops::template find<false>(m, m.order0_groups, m.order0_counts, target);
    } else if (kind == weight_kind::order1_only) {
        total = m.order1_totals[m.context];
        if (target >= total) return false;
        s = Ops::template find<false>(m, m.order1_groups[m.context], m.order1_counts[m.context], target);
    } else {
        total = Ops::mix(m, groups, freqs);
        if (target >= total) return false;
        s = Ops::template find<true>(m, groups, freqs, target);
    }
    out = {s.byte, {s.cum, s.upper - s.cum, total}};
    return true;
}

template <class Ops>
constexpr fast_kernel make_kernel() {
    using K = weight_kind;
    return {{{{encode<Ops, K::order0_only, false>, decode<Ops, K::order0_only, false>},
              {encode<Ops, K::order1_only, false>, decode<Ops, K::order1_only, false>},
              {encode<Ops, K::blend, false>, decode<Ops, K::blend, false>}},
             {{encode<Ops, K::order0_only, true>, decode<Ops, K::order0_only, true>},
              {encode<Ops, K::order1_only, true>, decode<Ops, K::order1_only, true>},
              {encode<Ops, K::blend, true>, decode<Ops, K::blend, true>}}},
            query_range<Ops>,
            query_find<Ops>};
}

}  // namespace ari::steps
