// The scalar twin of fast_kernels_avx2.cpp: the same operations over the
// same groups of 16, in plain C++ for every machine, and the coding loops
// built with them.
#include "codec/model_rules.hpp"
#include "coding_loops.hpp"
#include "loop_observers.hpp"

namespace ari {
namespace {

// Blends group g of the order-0 table and row into out[0..15] and returns its sum.
std::uint32_t mix_group(const fast_model& m, const count_table& row, int g, std::uint16_t* out) {
    const std::uint16_t* c0 = m.order0.counts + 16 * g;
    const std::uint16_t* c1 = row.counts + 16 * g;
    std::uint32_t sum = 0;
    for (int k = 0; k < 16; ++k) {
        const std::uint32_t f = blend(c0[k], c1[k], m.weight);
        out[k] = static_cast<std::uint16_t>(f);
        sum += f;
    }
    return sum;
}

// The operations of the narrow loops (Narrow) or the wide ones, which
// differ only in the increment.
template <bool Narrow>
struct portable_ops {
    static constexpr bool narrow = Narrow;
    static void halve(count_table& t) { halve_table(t); }

    // The group sums stay in the table: nothing is held.
    struct order0_sums {};
    static order0_sums hold(const count_table&) { return {}; }
    static void release(count_table&, order0_sums) {}
    [[gnu::always_inline]] static coded_range held_range(order0_sums, const count_table& t, std::uint8_t b) {
        return sole_range(t, b);
    }
    [[gnu::always_inline]] static void count_held(count_table& t, std::size_t k, std::uint32_t increment,
                                                  order0_sums&) {
        loops::count_byte<portable_ops>(t, k, increment);
    }
    [[gnu::always_inline]] static symbol_range held_find(order0_sums, const fast_model& m, std::uint32_t target) {
        return find<false>(m, m.order0, m.order0.groups, m.order0.counts, target);
    }

    [[gnu::always_inline]] static coded_range sole_range(const count_table& t, std::uint8_t b) {
        std::uint32_t cum = 0;
        for (int g = 0; g < b >> 4; ++g) cum += t.groups[g];
        for (int k = b & ~15; k < b; ++k) cum += t.counts[k];
        return {cum, t.counts[b], t.total};
    }

    // At either end of its range the weight blends to one table, whose
    // group sums are kept: an adaptive weight sits there for long
    // stretches, and the scalar blend is dear.
    [[gnu::always_inline]] static const count_table* sole_table(const fast_model& m, const count_table& row) {
        if (m.weight == 0) return &m.order0;
        return m.weight == WEIGHT_ONE ? &row : nullptr;
    }

    // A group's blended sum, as mix_group's or, when Kept, from the
    // changes kept (see blend_changes); others keep their changes in *kept
    // unless it is null.
    template <bool Kept>
    [[gnu::always_inline]] static std::uint32_t group_sum(const fast_model& m, const count_table& row, std::size_t g,
                                                          blend_changes* kept, std::uint16_t* entries) {
        if constexpr (Kept) {
            return static_cast<std::uint16_t>(m.order0.groups[g] + kept->groups[g]);
        } else {
            const std::uint32_t sum =
                group_untouched(m.order0, row, g) ? 16 : mix_group(m, row, static_cast<int>(g), entries);
            if (kept) kept->groups[g] = static_cast<std::uint16_t>(sum - m.order0.groups[g]);
            return sum;
        }
    }

    template <bool Kept>
    [[gnu::always_inline]] static coded_range blend_range(const fast_model& m, const count_table& row, std::uint8_t b,
                                                          blend_changes* kept) {
        if (const count_table* t = sole_table(m, row)) return sole_range(*t, b);
        const std::size_t gb = b >> 4, kb = b & 15;
        std::uint32_t below = 0, total = 0;
        std::uint16_t entries[16], own[16];
        for (std::size_t g = 0; g < 16; ++g) {
            if (g == gb) continue;
            const std::uint32_t sum = group_sum<Kept>(m, row, g, kept, entries);
            if (g < gb) below += sum;
            total += sum;
        }
        const std::uint32_t own_sum = mix_group(m, row, static_cast<int>(gb), own);
        if (!Kept && kept) kept->groups[gb] = static_cast<std::uint16_t>(own_sum - m.order0.groups[gb]);
        total += own_sum;
        std::uint32_t cum = below;
        for (std::size_t k = 0; k < kb; ++k) cum += own[k];
        return {cum, own[kb], total};
    }

    template <bool Kept>
    [[gnu::always_inline]] static std::uint32_t mix(const fast_model& m, const count_table& row, std::uint16_t* prefix,
                                                    blend_changes* kept) {
        std::uint32_t total = 0;
        if (const count_table* t = sole_table(m, row)) {
            for (int g = 0; g < 16; ++g) prefix[g] = static_cast<std::uint16_t>(total += t->groups[g]);
            return total;
        }
        std::uint16_t entries[16];
        for (std::size_t g = 0; g < 16; ++g) {
            total += group_sum<Kept>(m, row, g, kept, entries);
            prefix[g] = static_cast<std::uint16_t>(total);
        }
        return total;
    }

    template <bool Blend>
    [[gnu::always_inline]] static symbol_range find(const fast_model& m, const count_table& row,
                                                    const std::uint16_t* groups, const std::uint16_t* entries,
                                                    std::uint32_t target) {
        std::uint32_t cum = 0;
        int g = 0;
        if constexpr (Blend) {
            while (g < 15 && target >= groups[g]) ++g;
            cum = g == 0 ? 0u : groups[g - 1];
        } else {
            while (g < 15 && target >= cum + groups[g]) cum += groups[g++];
        }
        const int first = 16 * g;
        // The blend mixes only the group found, unless it is untouched; it
        // has no table of entries (`entries` is null then).
        std::uint16_t mixed[16];
        const std::uint16_t* group = mixed;
        if constexpr (Blend) {
            if (group_untouched(m.order0, row, static_cast<std::size_t>(g)))
                return {static_cast<std::uint8_t>(first + static_cast<int>(target - cum)), target, target + 1};
            mix_group(m, row, g, mixed);
        } else {
            group = entries + first;
        }
        int k = 0;
        while (k < 15 && target >= cum + group[k]) cum += group[k++];
        return {static_cast<std::uint8_t>(first + k), cum, cum + group[k]};
    }
};

}  // namespace

const loops::kernel_loops portable_loops = loops::make_kernel_loops<portable_ops<true>, loops::reporting_observer>();
const loops::kernel_loops portable_wide_loops =
    loops::make_kernel_loops<portable_ops<false>, loops::reporting_observer>();

}  // namespace ari
