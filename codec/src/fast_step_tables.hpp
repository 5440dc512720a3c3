// The table work of fast_model's steps, for the steps in fast_step.hpp
// that the repeat shortcut cannot serve. Included by the kernel files after
// their target pragma, so the lane operations inline here; out of line from
// the steps, so that the shortcut's path needs few registers.
#pragma once

#include "fast_step.hpp"

namespace ari::steps {

// W picks the table at compile time, so a single-table step blends nothing. The model is only read
// here; the caller counts b afterwards.
template <class Ops, weight_kind W>
inline coded_range table_range(const fast_model& m, std::uint8_t b) {
    if constexpr (W == weight_kind::order0_only) {
        coded_range r = Ops::sole_range(m.order0_counts, m.order0_groups, b);
        // The operation supplies cum and freq; the total comes from the one kept with the table,
        // so nothing is summed for it.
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

// The range has to be taken before counting, because counting raises b's entry and may also halve
// a table or move the weight. Decoding keeps the same order, so both sides code each byte from the
// same table state.
template <class Ops, weight_kind W, bool Adaptive, bool Halving>
inline coded_range encode_table_step(fast_model& m, std::uint8_t b) {
    const coded_range r = table_range<Ops, W>(m, b);
    count<Ops, W, Adaptive, Halving>(m, b, r);
    return r;
}

// Finds the byte whose interval holds the code's target, then counts it just as encoding does. On
// false, out is unwritten and nothing has been counted.
template <class Ops, weight_kind W, bool Adaptive, bool Halving>
inline bool decode_table_step(fast_model& m, std::uint32_t code, std::uint32_t range, decoded_symbol& out) {
    if constexpr (W == weight_kind::blend && Adaptive) {
        // A moving weight defeats the repeat shortcut, but the byte still
        // often repeats its context; its range alone costs less than the
        // whole blend and the search.
        const coded_range r = Ops::blend_range(m, m.context);
        // Tests the interval by cross-multiplying in 64 bits instead of dividing. With code 50,
        // range 100, total 256, cum 120 and freq 10, scaled is 12800, which lies in [12000,
        // 13000), so the context byte is the answer. A miss has counted nothing and falls through
        // to the full search.
        const std::uint64_t scaled = std::uint64_t{code} * r.total;
        if (scaled >= std::uint64_t{r.cum} * range && scaled < std::uint64_t{r.cum + r.freq} * range) {
            out = {m.context, r};
            count<Ops, W, Adaptive, Halving>(m, out.byte, r);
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
        // The prefix sums go into the model's own buffer, which find then searches for the group.
        // Entries stay null because the blend exists as no stored table.
        total = Ops::mix(m, m.mixed_groups);
        groups = m.mixed_groups;
        entries = nullptr;
    }
    const std::uint32_t target = rc_target(code, range, total);
    // The search requires a target below the total: its last group and last entry are taken
    // without a test, so a larger target would yield a wrong byte instead of a failure.
    if (target >= total) return false;
    const symbol_range s = Ops::template find<W == weight_kind::blend>(m, groups, entries, target);
    // find gives the interval's two ends, while a coded range holds its start and width: cum 120
    // and upper 130 become freq 10.
    out = {s.byte, {s.cum, s.upper - s.cum, total}};
    count<Ops, W, Adaptive, Halving>(m, s.byte, out.range);
    return true;
}

// The steps that halve a table, out of line so that the common step has
// no call to prepare for.
template <class Ops, weight_kind W, bool Adaptive>
[[gnu::noinline]] coded_range encode_with_halving(fast_model& m, std::uint8_t b) {
    // Even with Halving set, each table is compared with its own limit again during counting, so
    // one may be halved and the other left. The range is still taken from the tables before
    // halving.
    return encode_table_step<Ops, W, Adaptive, true>(m, b);
}

template <class Ops, weight_kind W, bool Adaptive>
[[gnu::noinline]] bool decode_with_halving(fast_model& m, std::uint32_t code, std::uint32_t range,
                                           decoded_symbol& out) {
    return decode_table_step<Ops, W, Adaptive, true>(m, code, range, out);
}

template <class Ops, weight_kind W, bool Adaptive>
coded_range encode_from_tables(fast_model& m, std::uint8_t b) {
    // The totals are tested as they stand before this byte is counted, and a total equal to its
    // limit does not halve. The instance without Halving omits those checks entirely, so it may be
    // entered only when this test is false.
    if (halving_due(m)) [[unlikely]]
        return encode_with_halving<Ops, W, Adaptive>(m, b);
    return encode_table_step<Ops, W, Adaptive, false>(m, b);
}

template <class Ops, weight_kind W, bool Adaptive>
bool decode_from_tables(fast_model& m, std::uint32_t code, std::uint32_t range, decoded_symbol& out) {
    if (halving_due(m)) [[unlikely]]
        return decode_with_halving<Ops, W, Adaptive>(m, code, range, out);
    return decode_table_step<Ops, W, Adaptive, false>(m, code, range, out);
}

// Answers what b's range would be in the current state, without counting it. The weight's kind is
// looked up at run time here, since no template argument fixes it.
template <class Ops>
coded_range query_range(const fast_model& m, std::uint8_t b) {
    switch (kind_of(m.weight)) {
        case weight_kind::order0_only: return table_range<Ops, weight_kind::order0_only>(m, b);
        case weight_kind::order1_only: return table_range<Ops, weight_kind::order1_only>(m, b);
        case weight_kind::blend: break;
    }
    return table_range<Ops, weight_kind::blend>(m, b);
}

// The counterpart of query_range: maps a target, already scaled to the total, to its byte and
// range. It returns false with out untouched when the target is not below the total, and the model
// stays as it was.
template <class Ops>
bool query_find(const fast_model& m, std::uint32_t target, decoded_symbol& out) {
    // The model is const here, so the blend's prefix sums need a local buffer instead of the one
    // that decoding uses.
    alignas(32) std::uint16_t prefix[16];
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
        total = Ops::mix(m, prefix);
        if (target >= total) return false;
        s = Ops::template find<true>(m, prefix, nullptr, target);
    }
    out = {s.byte, {s.cum, s.upper - s.cum, total}};
    return true;
}

// Builds a kernel's function tables: first the steps that try the repeat shortcut, then the table
// steps they fall back to, then the two queries. Both tables are indexed by Adaptive, then by the
// weight_kind value, so the rows must keep that order; a swapped row would run a step on the wrong
// table.
template <class Ops>
constexpr fast_kernel make_kernel() {
    using K = weight_kind;
    return {{{{encode<Ops, K::order0_only, false>, decode<Ops, K::order0_only, false>},
              {encode<Ops, K::order1_only, false>, decode<Ops, K::order1_only, false>},
              {encode<Ops, K::blend, false>, decode<Ops, K::blend, false>}},
             {{encode<Ops, K::order0_only, true>, decode<Ops, K::order0_only, true>},
              {encode<Ops, K::order1_only, true>, decode<Ops, K::order1_only, true>},
              {encode<Ops, K::blend, true>, decode<Ops, K::blend, true>}}},
            {{{encode_from_tables<Ops, K::order0_only, false>, decode_from_tables<Ops, K::order0_only, false>},
              {encode_from_tables<Ops, K::order1_only, false>, decode_from_tables<Ops, K::order1_only, false>},
              {encode_from_tables<Ops, K::blend, false>, decode_from_tables<Ops, K::blend, false>}},
             {{encode_from_tables<Ops, K::order0_only, true>, decode_from_tables<Ops, K::order0_only, true>},
              {encode_from_tables<Ops, K::order1_only, true>, decode_from_tables<Ops, K::order1_only, true>},
              {encode_from_tables<Ops, K::blend, true>, decode_from_tables<Ops, K::blend, true>}}},
            query_range<Ops>,
            query_find<Ops>};
}

}  // namespace ari::steps
