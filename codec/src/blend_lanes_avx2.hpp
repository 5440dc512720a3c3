// The blend of model_rules.hpp in 16-bit AVX2 lanes, one count per lane,
// in the two forms of the kernel's narrow and wide loops (kernel_loops.hpp).
// For code built for AVX2 only: include it after a target pragma that
// enables AVX2 (its functions have internal linkage, so no build of them
// is shared with code for other processors).
//
// blend(c0, c1, w) = c0 + floor((c1 - c0) * w / 2^15); every form below is
// one multiply-high, exact for weights 0..32768:
// - narrow: mulhi(2 * (c0 - c1), -w) = floor(2 * (c0 - c1) * -w / 2^16),
//   for |c1 - c0| < 2^14 (totals up to 2^14), so that 2 * (c0 - c1) and
//   -w in -32768..0 both fit signed 16 bits;
// - wide: with d = c1 - c0 and m = 2w mod 2^16 read as a signed lane,
//   below half the weight (w < 2^14) m = 2w and mulhi(d, m) = floor(d * w
//   / 2^15) is the change itself; from half on m = 2w - 2^16 and mulhi(d,
//   m) = floor(d * w / 2^15) - d, so the blend is c1 + mulhi(d, m). Both
//   operands fit for |d| < 2^15 (every fast model total is below 2^15,
//   model_path.hpp, so |d| <= 2^15 - 257).
// The blend lies between c0 and c1, the change (blend - c0) between 0 and
// c1 - c0.
#pragma once

#include <immintrin.h>

namespace ari {
namespace {

// The change in each lane, with -weight in every lane of neg_weight; wraps
// mod 2^16 (a negative change is its two's complement).
inline __m256i narrow_change_lanes(__m256i c0, __m256i c1, __m256i neg_weight) {
    const __m256i diff = _mm256_sub_epi16(c0, c1);
    return _mm256_mulhi_epi16(_mm256_add_epi16(diff, diff), neg_weight);
}

inline __m256i narrow_blend_lanes(__m256i c0, __m256i c1, __m256i neg_weight) {
    return _mm256_add_epi16(c0, narrow_change_lanes(c0, c1, neg_weight));
}

// The same in the wide form, with the weight's multiplier m in every lane
// of `multiplier` and Upper = (weight >= 2^14).
template <bool Upper>
inline __m256i wide_change_lanes(__m256i c0, __m256i c1, __m256i multiplier) {
    const __m256i diff = _mm256_sub_epi16(c1, c0);
    const __m256i high = _mm256_mulhi_epi16(diff, multiplier);
    return Upper ? _mm256_add_epi16(diff, high) : high;
}

template <bool Upper>
inline __m256i wide_blend_lanes(__m256i c0, __m256i c1, __m256i multiplier) {
    const __m256i high = _mm256_mulhi_epi16(_mm256_sub_epi16(c1, c0), multiplier);
    return _mm256_add_epi16(Upper ? c1 : c0, high);
}

}  // namespace
}  // namespace ari
