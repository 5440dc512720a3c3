// The blend of model_rules.hpp in 16-bit AVX2 lanes, one count per lane.
// For code built for AVX2 only: include it after a target pragma that
// enables AVX2 (its functions have internal linkage, so no build of them
// is shared with code for other processors).
//
// blend(c0, c1, w) = c0 + floor((c1 - c0) * w / 2^15) is one multiply-high:
// mulhi(2 * (c0 - c1), -w) = floor(2 * (c0 - c1) * -w / 2^16), exact since
// |2 * (c0 - c1)| < 2^15 and -w in -32768..0 both fit signed 16 bits. So
// the lanes equal the scalar rule for counts 1..2^14 (every fast model
// total is at most 2^14, model_path.hpp) and weights 0..32768; the blend,
// between c0 and c1, needs no more than 16 bits either.
#pragma once

#include <immintrin.h>

namespace ari {
namespace {

// blend(c0, c1, weight) - c0 in each lane, with -weight in every lane of
// neg_weight; wraps mod 2^16 (a negative change is its two's complement).
inline __m256i blend_change_lanes(__m256i c0, __m256i c1, __m256i neg_weight) {
    const __m256i diff = _mm256_sub_epi16(c0, c1);
    return _mm256_mulhi_epi16(_mm256_add_epi16(diff, diff), neg_weight);
}

// blend(c0, c1, weight) in each lane.
inline __m256i blend_lanes(__m256i c0, __m256i c1, __m256i neg_weight) {
    return _mm256_add_epi16(c0, blend_change_lanes(c0, c1, neg_weight));
}

}  // namespace
}  // namespace ari
