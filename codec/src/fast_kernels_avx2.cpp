// The fast model's lane operations in 16-bit AVX2 lanes, one group of 16
// byte values per vector, and the coding loops built with them. Only the
// functions defined below the target pragma use AVX2: the loops, whose
// templates all take the operations as a parameter, the observer's
// questions (templates too), the blend's lanes and the operations. Every
// other header is included above it, so no inline function shared with
// the rest of the program is built for AVX2.
//
// With LZCNT the coder's count of normalisation shifts, on the chain from
// one symbol's range to the next, is one instruction, where BSR needs a
// correction after it (and is slower on several AMD processors).
//
// The blend is one multiply-high per lane (blend_lanes_avx2.hpp). Every
// sum of lanes is at most a total, below 2^15 (model_path.hpp), so the
// signed 16-bit adds and comparisons never wrap.
#include <immintrin.h>

#include <algorithm>
#include <cassert>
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

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,lzcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,lzcnt")
#endif

#include "blend_lanes_avx2.hpp"
#include "coding_loops.hpp"
#include "loop_observers.hpp"

namespace ari {
namespace {

inline __m256i load16(const std::uint16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

inline void store16(std::uint16_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }

inline __m256i lane_index() { return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

inline std::uint32_t lane_sum(__m256i v) {
    const __m256i pairs = _mm256_madd_epi16(v, _mm256_set1_epi16(1));
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    s = _mm_add_epi32(s, _mm_unpackhi_epi64(s, s));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(s));
}


// Inclusive prefix sums of the 16 lanes.
inline __m256i prefix_sum(__m256i x) {
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 2));
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 8));
    // Each 128-bit half summed itself; the upper half still needs lane 7.
    const __m256i last = _mm256_shuffle_epi8(x, _mm256_set1_epi16(0x0F0E));
    return _mm256_add_epi16(x, _mm256_permute2x128_si256(last, last, 0x08));
}

// The first lane whose inclusive prefix sum exceeds target (one exists),
// and the prefix sum before it.
struct lane_hit {
    std::size_t lane;
    std::uint32_t before;
};

inline lane_hit first_above(__m256i values, std::uint32_t target) {
    const __m256i inclusive = prefix_sum(values);
    const __m256i above = _mm256_cmpgt_epi16(inclusive, _mm256_set1_epi16(static_cast<short>(target)));
    const std::size_t lane = _tzcnt_u32(static_cast<std::uint32_t>(_mm256_movemask_epi8(above))) >> 1;
    alignas(32) std::uint16_t exclusive[16];
    store16(exclusive, _mm256_sub_epi16(inclusive, values));
    return {lane, exclusive[lane]};
}

// The group holding target (below the sums' total) and the sum of the
// groups before it, by a scalar walk over the group sums: a processor
// predicts its branches and runs past them (a text's bytes sit in a few
// groups), where the rest of the step would wait for a vector search.
inline lane_hit walk_groups(const std::uint16_t* sums, std::uint32_t target) {
    std::size_t lane = 0;
    std::uint32_t before = 0;
    while (lane < 15 && target >= before + sums[lane]) before += sums[lane++];
    return {lane, before};
}

// The same over inclusive prefix sums of the groups, starting past group 5
// when the target lies there: a text's lower-case letters fill groups 6
// and 7.
inline lane_hit walk_prefix(const std::uint16_t* prefix, std::uint32_t target) {
    std::size_t lane = target >= prefix[5] ? 6 : 0;
    while (target >= prefix[lane]) ++lane;
    return {lane, lane == 0 ? 0u : prefix[lane - 1]};
}

// The operations of the narrow loops (Narrow) or the wide ones
// (kernel_loops.hpp): they differ in the blend's form and in the increment.
template <bool Narrow>
struct avx2_ops {
    using order0_sums = __m256i;
    static constexpr bool narrow = Narrow;

    // The weight's factor in every lane, for the blend's form.
    [[gnu::always_inline]] static __m256i weight_lanes(const fast_model& m) {
        return _mm256_set1_epi16(Narrow ? m.neg_weight : m.weight_multiplier);
    }

    // The blend's change (blend - c0) in every lane; Upper is the weight's
    // half, which only the wide form reads.
    template <bool Upper>
    [[gnu::always_inline]] static __m256i change_lanes(__m256i c0, __m256i c1, __m256i weight) {
        if constexpr (Narrow)
            return narrow_change_lanes(c0, c1, weight);
        else
            return wide_change_lanes<Upper>(c0, c1, weight);
    }

    // Group g of the blend of the order-0 table and the context's row.
    [[gnu::always_inline]] static __m256i mix_vector(const fast_model& m, const count_table& row, std::size_t g) {
        const __m256i c0 = load16(m.order0.counts + 16 * g);
        const __m256i c1 = load16(row.counts + 16 * g);
        const __m256i weight = weight_lanes(m);
        if constexpr (Narrow)
            return narrow_blend_lanes(c0, c1, weight);
        else
            return m.upper_weight ? wide_blend_lanes<true>(c0, c1, weight) : wide_blend_lanes<false>(c0, c1, weight);
    }

    // Each count x becomes ceil(x / 2) = ((x - 1) >> 1) + 1, then the
    // group sums (as group_changes sums the changes) and the total.
    [[gnu::always_inline]] static void halve(count_table& t) {
        const __m256i one = _mm256_set1_epi16(1);
        __m256i halves[16];
        for (int g = 0; g < 16; ++g) {
            const __m256i x = load16(t.counts + 16 * g);
            halves[g] = _mm256_add_epi16(_mm256_srli_epi16(_mm256_sub_epi16(x, one), 1), one);
            store16(t.counts + 16 * g, halves[g]);
        }
        const auto chunk_sums = [&](int first) {
            __m256i* v = halves + first;
            for (int width = 8; width > 1; width /= 2)
                for (int i = 0; i < width / 2; ++i) v[i] = _mm256_hadd_epi16(v[2 * i], v[2 * i + 1]);
            return _mm_add_epi16(_mm256_castsi256_si128(v[0]), _mm256_extracti128_si256(v[0], 1));
        };
        const __m256i sums = _mm256_inserti128_si256(_mm256_castsi128_si256(chunk_sums(0)), chunk_sums(8), 1);
        store16(t.groups, sums);
        t.total = static_cast<std::uint16_t>(lane_sum(sums));
    }

    [[gnu::always_inline]] static __m256i hold(const count_table& t) { return load16(t.groups); }
    [[gnu::always_inline]] static void release(count_table& t, __m256i sums) { store16(t.groups, sums); }

    [[gnu::always_inline]] static coded_range held_range(__m256i groups, const count_table& t, std::uint8_t b) {
        const std::size_t k = b;
        const __m256i index = lane_index();
        const __m256i below_g = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(k >> 4)), index);
        const __m256i below_k = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(k & 15)), index);
        const __m256i parts = _mm256_add_epi16(_mm256_and_si256(groups, below_g),
                                               _mm256_and_si256(load16(t.counts + (k & ~std::size_t{15})), below_k));
        return {lane_sum(parts), t.counts[k], t.total};
    }

    [[gnu::always_inline]] static coded_range sole_range(const count_table& t, std::uint8_t b) {
        return held_range(load16(t.groups), t, b);
    }

    // The one-hot add: lane k / 16 of the index vector equals k / 16, and
    // is -1 there, which the narrow loops' increment subtracts.
    [[gnu::always_inline]] static void count_held(count_table& t, std::size_t k, std::uint32_t increment,
                                                  __m256i& sums) {
        t.counts[k] = static_cast<std::uint16_t>(t.counts[k] + increment);
        const __m256i at = _mm256_cmpeq_epi16(lane_index(), _mm256_set1_epi16(static_cast<short>(k >> 4)));
        if constexpr (Narrow)
            sums = _mm256_sub_epi16(sums, at);
        else
            sums = _mm256_add_epi16(sums, _mm256_and_si256(at, _mm256_set1_epi16(static_cast<short>(increment))));
        t.total = static_cast<std::uint16_t>(t.total + increment);
    }

    // The group by a walk, the entry within it by a vector search.
    [[gnu::always_inline]] static symbol_range held_find(__m256i groups, const fast_model& m, std::uint32_t target) {
        const count_table& t = m.order0;
        alignas(32) std::uint16_t sums[16];
        store16(sums, groups);
        const lane_hit group = walk_groups(sums, target);
        const std::size_t first = 16 * group.lane;
        const lane_hit entry = first_above(load16(t.counts + first), target - group.before);
        const std::uint32_t cum = group.before + entry.before;
        return {static_cast<std::uint8_t>(first + entry.lane), cum, cum + t.counts[first + entry.lane]};
    }

    // The pass of mix, whose prefix sums give the sum of the groups below
    // b's and the total, then b's own group blended.
    template <bool Kept>
    [[gnu::always_inline]] static coded_range blend_range(const fast_model& m, const count_table& row, std::uint8_t b,
                                                          blend_changes* changes) {
        alignas(32) std::uint16_t prefix[16];
        const std::uint32_t total = mix<Kept>(m, row, prefix, changes);
        const std::size_t k = b, g = k >> 4;
        const __m256i own = mix_vector(m, row, g);
        const __m256i below_k = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(k & 15)), lane_index());
        const std::uint32_t cum = (g == 0 ? 0u : prefix[g - 1]) + lane_sum(_mm256_and_si256(own, below_k));
        return {cum, blend(m.order0.counts[k], row.counts[k], m.weight), total};
    }

    // The sums of each group's blend changes (0 in an untouched group),
    // from a tree of pairwise adds: hadd works within 128-bit halves, so
    // after three rounds over the 8 groups of a super-chunk each half holds
    // their sums over its 8 lanes, and the two halves add up. The byte
    // values split into two super-chunks of 8 groups (128 values); a pass
    // blends the upper one only once a byte there has been counted (text
    // stays below 0x80), the lower one always. A group's changes sum to the
    // difference of its blended and its order-0 sum, both in 16..2^15 - 1,
    // so the wrapping adds end exact.
    template <bool Upper>
    [[gnu::always_inline]] static __m128i chunk_changes(const char* bytes0, const char* bytes1, int first,
                                                        __m256i weight) {
        __m256i v[8];
        for (int i = 0; i < 8; ++i) {
            const std::size_t at = std::size_t{32} * static_cast<std::size_t>(first + i);
            v[i] = change_lanes<Upper>(_mm256_load_si256(reinterpret_cast<const __m256i*>(bytes0 + at)),
                                       _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes1 + at)), weight);
        }
        for (int width = 8; width > 1; width /= 2)
            for (int i = 0; i < width / 2; ++i) v[i] = _mm256_hadd_epi16(v[2 * i], v[2 * i + 1]);
        return _mm_add_epi16(_mm256_castsi256_si128(v[0]), _mm256_extracti128_si256(v[0], 1));
    }

    template <bool Upper>
    [[gnu::always_inline]] static __m256i all_changes(const fast_model& m, const count_table& row) {
        const __m256i weight = weight_lanes(m);
        const auto* const bytes0 = reinterpret_cast<const char*>(m.order0.counts);
        const auto* const bytes1 = reinterpret_cast<const char*>(row.counts);
        const __m128i low = chunk_changes<Upper>(bytes0, bytes1, 0, weight);
        const __m128i high = m.high_counted ? chunk_changes<Upper>(bytes0, bytes1, 8, weight) : _mm_setzero_si128();
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }

    // All groups' changes (the wide form chooses the weight's half once for
    // all of them); kept in *kept unless it is null, or taken from it when
    // Kept.
    template <bool Kept>
    [[gnu::always_inline]] static __m256i group_changes(const fast_model& m, const count_table& row,
                                                        blend_changes* kept) {
        if constexpr (Kept) {
            return load16(kept->groups);
        } else {
            const __m256i sums =
                Narrow || !m.upper_weight ? all_changes<false>(m, row) : all_changes<true>(m, row);
            if (kept) store16(kept->groups, sums);
            return sums;
        }
    }

    // Each group's blended sum is its order-0 sum plus its changes.
    template <bool Kept>
    [[gnu::always_inline]] static std::uint32_t mix(const fast_model& m, const count_table& row, std::uint16_t* prefix,
                                                    blend_changes* kept) {
        const __m256i sums = _mm256_add_epi16(load16(m.order0.groups), group_changes<Kept>(m, row, kept));
        const __m256i inclusive = prefix_sum(sums);
        store16(prefix, inclusive);
        return static_cast<std::uint32_t>(_mm256_extract_epi16(inclusive, 15));
    }

    template <bool Blend>
    [[gnu::always_inline]] static symbol_range find(const fast_model& m, const count_table& row,
                                                    const std::uint16_t* groups, const std::uint16_t* entries,
                                                    std::uint32_t target) {
        lane_hit group;
        if constexpr (Blend)
            group = walk_prefix(groups, target);
        else
            group = walk_groups(groups, target);
        const std::size_t first = 16 * group.lane;
        const std::uint32_t rest = target - group.before;
        if constexpr (Blend) {
            if (group_untouched(m.order0, row, group.lane))
                return {static_cast<std::uint8_t>(first + rest), target, target + 1};
            const lane_hit entry = first_above(mix_vector(m, row, group.lane), rest);
            const std::size_t k = first + entry.lane;
            const std::uint32_t cum = group.before + entry.before;
            return {static_cast<std::uint8_t>(k), cum, cum + blend(m.order0.counts[k], row.counts[k], m.weight)};
        } else {
            const lane_hit entry = first_above(load16(entries + first), rest);
            const std::uint32_t cum = group.before + entry.before;
            return {static_cast<std::uint8_t>(first + entry.lane), cum, cum + entries[first + entry.lane]};
        }
    }
};

}  // namespace

const loops::kernel_loops avx2_loops = loops::make_kernel_loops<avx2_ops<true>, loops::reporting_observer>();
const loops::kernel_loops avx2_wide_loops = loops::make_kernel_loops<avx2_ops<false>, loops::reporting_observer>();

}  // namespace ari

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
