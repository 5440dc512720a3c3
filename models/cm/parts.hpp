// The parts both forms of the model share, so that the reference model and
// the fast coder compute every probability with the same arithmetic:
// adaptive counters, the mixer's dot product and step, the SSE stage, the
// logarithm of the rank model and the quantizers of its contexts.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "logistic.hpp"

namespace ari::models::cm {

// A counter: the probability of a 1 in 16 bits above a 16-bit count of the
// updates seen. Each update moves the probability 1 / (count + 1.5) of the
// way to the bit, so the first updates average and later ones, once the
// count stops at its limit, follow an exponential moving average. The
// probability is kept as a signed offset from one half, so that a counter
// of all zero bits is a fresh one (p = 1/2, no updates) and zeroed memory
// is a table of fresh counters.
using counter = std::uint32_t;
inline constexpr int COUNT_LIMIT_MAX = 1023;

namespace detail {
// 1 / (n + 1.5) in 1/32768.
constexpr std::array<std::int32_t, COUNT_LIMIT_MAX + 1> make_rates() {
    std::array<std::int32_t, COUNT_LIMIT_MAX + 1> out{};
    for (int n = 0; n <= COUNT_LIMIT_MAX; ++n) out[static_cast<std::size_t>(n)] = 65536 / (2 * n + 3);
    return out;
}
inline constexpr auto counter_rates = make_rates();
}  // namespace detail

// The counter's logit: the stretch of its probability's top 12 bits.
inline int counter_logit(counter c) { return stretch((static_cast<std::int32_t>(c) >> 20) + 2048); }

// The counter after an update toward target (32767 for a 1, -32768 for a
// 0) that adds `grow` (0 or 1) to the count: the same as counter_update,
// in one addition to the whole word.
[[gnu::always_inline]] inline counter counter_moved(counter c, int target, std::uint32_t grow) {
    const int p = static_cast<std::int32_t>(c) >> 16;
    const int step = ((target - p) * detail::counter_rates[c & 0xFFFF]) >> 15;
    return c + (static_cast<counter>(step) << 16) + grow;
}

// Requires 0 <= limit <= COUNT_LIMIT_MAX.
inline void counter_update(counter& c, int bit, int limit) {
    const int n = static_cast<int>(c & 0xFFFF);
    const int p = static_cast<std::int32_t>(c) >> 16;  // -32768..32767
    const int target = bit ? 32767 : -32768;
    const int moved = p + (((target - p) * detail::counter_rates[static_cast<std::size_t>(n)]) >> 15);
    c = static_cast<counter>(moved) << 16 | static_cast<counter>(n < limit ? n + 1 : n);
}

// The mixer: a weighted sum of logits, weights in 1/65536, clamped to the
// logit range. Weights stay within +-WEIGHT_LIMIT (256.0), far beyond any
// that coding reaches, so that no input can make them overflow.
inline constexpr std::int32_t WEIGHT_LIMIT = std::int32_t{1} << 24;

template <int N>
inline int mix_dot(const std::int32_t* w, const int* x) {
    std::int64_t dot = 0;
    for (int i = 0; i < N; ++i) dot += std::int64_t{w[i]} * x[i];
    return clamp_logit(static_cast<int>(dot >> 16));
}

// One step down the gradient of coding cost: err is the bit minus the
// mixer's probability, in 1/4096. Rounded to nearest, since truncation
// would pull every weight down by half a unit a step.
template <int N>
inline void mix_learn(std::int32_t* w, const int* x, int err, int rate) {
    const int e = err * rate;
    for (int i = 0; i < N; ++i) w[i] = std::clamp(w[i] + ((x[i] * e + 32768) >> 16), -WEIGHT_LIMIT, WEIGHT_LIMIT);
}

// SSE: a probability refined by a row of 33 points over its logit,
// interpolated between the two points around it; entries in 1/65536.
inline constexpr int APM_POINTS = 33;
inline constexpr int APM_RATE = 7;

inline void apm_init(std::uint16_t* row) {
    for (int j = 0; j < APM_POINTS; ++j)
        row[j] = static_cast<std::uint16_t>(squash(clamp_logit((j - 16) * 128)) * 16);
}

// The refined probability (1/4096, may be 0) of the probability whose
// logit is x (-2047..2047); *at receives the point nearer x, the one
// apm_update moves.
inline int apm_p(const std::uint16_t* row, int x, int* at) {
    const int s = x + 2048;  // 1..4095
    const int j = s >> 7;
    const int w = s & 127;
    *at = j + (w >> 6);
    return (row[j] * (128 - w) + row[j + 1] * w) >> 11;
}

inline void apm_update(std::uint16_t* row, int at, int bit) {
    const int target = bit ? 65535 : 0;
    row[at] = static_cast<std::uint16_t>(row[at] + ((target - row[at]) >> APM_RATE));
}

// The run's length in 8 buckets: 0 (before the first byte), 1, 2, 3,
// 4..7, 8..15, 16..31, 32 or more.
constexpr int run_bucket(std::uint32_t run) {
    if (run < 4) return static_cast<int>(run);
    if (run < 8) return 4;
    if (run < 16) return 5;
    return run < 32 ? 6 : 7;
}

// A move-to-front rank in 12 buckets: 0..7 alone, then 8..15, 16..31,
// 32..63, 64 or more.
constexpr int rank_bucket(int rank) {
    if (rank < 8) return rank;
    if (rank < 16) return 8;
    if (rank < 32) return 9;
    return rank < 64 ? 10 : 11;
}
inline constexpr int RANK_BUCKETS = 12;

// The rank model's counts: each byte adds RANK_STEP to its rank's count,
// and the counts halve when their total passes RANK_TOTAL, so that they
// follow the last few thousand bytes; every count stays at least 1. A
// value's own count is 1 + its occurrences among the last VALUE_WINDOW
// bytes. A value's weight, the product of the two, is below 2^22, a sum of
// 256 of them below 2^30.
inline constexpr std::uint32_t RANK_STEP = 32;
inline constexpr std::uint32_t RANK_TOTAL = 65536;
inline constexpr std::size_t VALUE_WINDOW = 32;

namespace detail {
// round(256 log2(1 + m / 1024)) for m = 0..1023, by repeated squaring in
// fixed point: each squaring of y in [1, 2) doubles its logarithm, whose
// integer part is then the next bit.
constexpr std::array<std::int16_t, 1024> make_log2_fraction() {
    std::array<std::int16_t, 1024> out{};
    for (std::uint64_t m = 0; m < 1024; ++m) {
        std::uint64_t y = (1024 + m) << 20;  // y in 1/2^30
        std::uint32_t bits = 0;
        for (int i = 0; i < 12; ++i) {
            y = y * y >> 30;
            bits <<= 1;
            if (y >= std::uint64_t{2} << 30) {
                y >>= 1;
                bits |= 1;
            }
        }
        out[m] = static_cast<std::int16_t>((bits + 8) >> 4);  // 12 bits of fraction to 8
    }
    return out;
}
inline constexpr auto log2_fraction = make_log2_fraction();
}  // namespace detail

// 256 log2(x) for x >= 1, from the top 11 bits of x.
[[gnu::always_inline]] inline int log2_fixed(std::uint64_t x) {
    const int zeros = std::countl_zero(x);
    const auto m = static_cast<std::size_t>((x << zeros) >> 53 & 1023);  // the 10 bits after the leading 1
    return (63 - zeros) * 256 + detail::log2_fraction[m];
}

// The logit of s1 / (s0 + s1): 256 ln(s1 / s0), with ln 2 as 177/256.
// Requires s0, s1 >= 1 (and 256 ln of their ratio within an int).
[[gnu::always_inline]] inline int ratio_logit(std::uint64_t s0, std::uint64_t s1) {
    return clamp_logit(((log2_fixed(s1) - log2_fixed(s0)) * 177 + 128) >> 8);
}

}  // namespace ari::models::cm
