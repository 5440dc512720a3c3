// The table of one kernel's fast loops, indexed by kind of weight, from
// which coding_loop.cpp picks a pass's loop; the loops themselves are in
// coding_loops.hpp. Nothing here is a template over a kernel's operations,
// so fast_kernels_avx2.cpp includes it before its target pragma and no
// function here is built for AVX2.
#pragma once

#include "codec/coding_loop.hpp"
#include "ari/variant_settings.hpp"

namespace ari::loops {

enum class weight_kind { order0, order1, blend, adaptive };
inline constexpr int WEIGHT_KINDS = 4;

constexpr weight_kind kind_of(const variant_settings& s) {
    if (s.adaptive) return weight_kind::adaptive;
    if (s.initial_weight == 0) return weight_kind::order0;
    return s.initial_weight == WEIGHT_ONE ? weight_kind::order1 : weight_kind::blend;
}

struct kernel_loops {
    decltype(coding_loops::encode) encode[WEIGHT_KINDS];
    decltype(coding_loops::decode) decode[WEIGHT_KINDS];
    decltype(coding_loops::encode_observed) encode_observed[WEIGHT_KINDS];
    decltype(coding_loops::decode_observed) decode_observed[WEIGHT_KINDS];
};

}  // namespace ari::loops

namespace ari {
// Built in their own files; avx2_loops only to be used where the processor
// has AVX2 (model_path_available).
extern const loops::kernel_loops portable_loops;
extern const loops::kernel_loops avx2_loops;
}  // namespace ari
