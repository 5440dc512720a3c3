// The tables of one kernel's fast loops, indexed by kind of weight, from
// which coding_loop.cpp picks a pass's loop; the loops themselves are in
// coding_loops.hpp. Nothing here is a template over a kernel's operations,
// so fast_kernels_avx2.cpp includes it before its target pragma and no
// function here is built for AVX2.
//
// Each kernel is built twice: narrow loops for counts that grow by one
// with totals up to 2^14 (the built-in settings), which take the increment
// and the AVX2 kernel's blend in their cheapest forms, and wide loops for
// every other setting that fast_model_supports.
#pragma once

#include <cstdint>

#include "codec/coding_loop.hpp"
#include "codec/model_rules.hpp"
#include "ari/variant_settings.hpp"

namespace ari::loops {

enum class weight_kind { order0, order1, blend, adaptive };
inline constexpr int WEIGHT_KINDS = 4;

constexpr weight_kind kind_of(const variant_settings& s) {
    if (s.adaptive) return weight_kind::adaptive;
    if (s.initial_weight == 0) return weight_kind::order0;
    return s.initial_weight == WEIGHT_ONE ? weight_kind::order1 : weight_kind::blend;
}

// The largest total of the narrow loops: twice the difference of two
// counts (at most total - 256) fits a signed 16-bit lane.
inline constexpr std::uint32_t NARROW_MAX_TOTAL = 1u << 14;

// Whether the narrow loops code s (which fast_model_supports).
constexpr bool narrow_loops_code(const variant_settings& s) {
    return s.increment == 1 && largest_total(s.order0_limit, 1) <= NARROW_MAX_TOTAL &&
           largest_total(s.order1_limit, 1) <= NARROW_MAX_TOTAL;
}

struct kernel_loops {
    decltype(coding_loops::encode) encode[WEIGHT_KINDS];
    decltype(coding_loops::decode) decode[WEIGHT_KINDS];
    decltype(coding_loops::encode_observed) encode_observed[WEIGHT_KINDS];
    decltype(coding_loops::decode_observed) decode_observed[WEIGHT_KINDS];
};

}  // namespace ari::loops

namespace ari {
// Built in their own files; the avx2 ones only to be used where the
// processor has AVX2 (model_path_available).
extern const loops::kernel_loops portable_loops, portable_wide_loops;
extern const loops::kernel_loops avx2_loops, avx2_wide_loops;
}  // namespace ari
