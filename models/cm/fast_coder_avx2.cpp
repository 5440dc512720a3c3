// The AVX2 kernel: the mixers' eight lanes in one vector. Only what is
// defined below the target pragma uses AVX2: the fast model's templates,
// instantiated here for these operations, and the operations. Every other
// header is included above it, so no inline function shared with the rest
// of the program is built for AVX2.
//
// The dot product takes the 64-bit products of the even lanes and of the
// odd lanes (shifted down) with vpmuldq; the learning step's products x e
// fit 32 bits (|x| < 2^11, |e| < 2^19).
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "binary_coder.hpp"
#include "kernels.hpp"
#include "parts.hpp"
#include "reference_model.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,lzcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,lzcnt")
#endif

#include "fast_model.hpp"

namespace ari::models::cm {

namespace {

struct avx2_ops {
    using lanes = __m256i;
    static lanes inputs(int x0, int x1, int x2, int x3, int x4, int x5) {
        return _mm256_setr_epi32(x0, x1, x2, x3, x4, x5, BIAS, 0);
    }
    static lanes flag_inputs(int x0, int x1, int x2, int x3, int x4) {
        return _mm256_setr_epi32(x0, x1, x2, x3, x4, BIAS, 0, 0);
    }
    static lanes final_inputs(int y0, int y1) { return _mm256_setr_epi32(y0, y1, BIAS, 0, 0, 0, 0, 0); }
    static int dot(const std::int32_t* w, lanes xv) {
        const __m256i wv = _mm256_load_si256(reinterpret_cast<const __m256i*>(w));
        const __m256i even = _mm256_mul_epi32(wv, xv);
        const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(wv, 32), _mm256_srli_epi64(xv, 32));
        const __m256i sum4 = _mm256_add_epi64(even, odd);
        __m128i sum2 = _mm_add_epi64(_mm256_castsi256_si128(sum4), _mm256_extracti128_si256(sum4, 1));
        sum2 = _mm_add_epi64(sum2, _mm_unpackhi_epi64(sum2, sum2));
        return clamp_logit(static_cast<int>(_mm_cvtsi128_si64(sum2) >> 16));
    }
    static void learn(std::int32_t* w, lanes xv, int e) {
        const __m256i step = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(xv, _mm256_set1_epi32(e)), _mm256_set1_epi32(32768)), 16);
        __m256i wv = _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(w)), step);
        wv = _mm256_min_epi32(_mm256_max_epi32(wv, _mm256_set1_epi32(-WEIGHT_LIMIT)), _mm256_set1_epi32(WEIGHT_LIMIT));
        _mm256_store_si256(reinterpret_cast<__m256i*>(w), wv);
    }
};

}  // namespace

#define ARI_CM_OPS avx2_ops
#define ARI_CM_KERNEL avx2_kernel
#include "kernel_entries.inc"

}  // namespace ari::models::cm

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
