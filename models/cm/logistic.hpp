// The logistic pair in fixed point: stretch(p) = ln(p / (1 - p)) and its
// inverse squash, with probabilities in 1/4096 and logits in 1/256
// (-2047..2047, about -8..8). The tables are built at compile time from
// integers alone, so every machine holds the same bits.
#pragma once

#include <array>
#include <cstdint>

namespace ari::models::cm {

inline constexpr int LOGIT_LIMIT = 2047;
inline constexpr int PROB_ONE = 4096;

namespace detail {

// e^(-x/256) in 1/2^32 for x = 0..2047, stepped by one exact multiplication
// per entry; round(2^32 e^(-1/256)) is the only constant. The error after
// 2047 steps stays below 1e-4 of the value.
constexpr std::array<std::int16_t, 2 * LOGIT_LIMIT + 1> make_squash() {
    constexpr std::uint64_t one = std::uint64_t{1} << 32;
    constexpr std::uint64_t step = 4278222805u;
    std::array<std::int16_t, 2 * LOGIT_LIMIT + 1> out{};
    std::uint64_t e = one;
    for (int x = 0; x <= LOGIT_LIMIT; ++x) {
        // 4096 / (1 + e^(-x/256)), rounded, and 4096 minus it for -x.
        const std::uint64_t p = ((std::uint64_t{PROB_ONE} << 32) + (one + e) / 2) / (one + e);
        const auto high = static_cast<std::int16_t>(p > PROB_ONE - 1 ? PROB_ONE - 1 : p);
        out[static_cast<std::size_t>(LOGIT_LIMIT + x)] = high;
        out[static_cast<std::size_t>(LOGIT_LIMIT - x)] = static_cast<std::int16_t>(PROB_ONE - high);
        e = e * step >> 32;
    }
    return out;
}

// stretch(p): the least logit whose squash reaches p, so that
// squash(stretch(p)) >= p and stretch is monotone.
constexpr std::array<std::int16_t, PROB_ONE> make_stretch(const std::array<std::int16_t, 2 * LOGIT_LIMIT + 1>& sq) {
    std::array<std::int16_t, PROB_ONE> out{};
    int p = 0;
    for (int x = -LOGIT_LIMIT; x <= LOGIT_LIMIT; ++x)
        for (const int v = sq[static_cast<std::size_t>(x + LOGIT_LIMIT)]; p <= v; ++p)
            out[static_cast<std::size_t>(p)] = static_cast<std::int16_t>(x);
    for (; p < PROB_ONE; ++p) out[static_cast<std::size_t>(p)] = LOGIT_LIMIT;
    return out;
}

inline constexpr auto squash_table = make_squash();
inline constexpr auto stretch_table = make_stretch(squash_table);

}  // namespace detail

// Requires -2047 <= x <= 2047; gives 1..4095.
inline int squash(int x) { return detail::squash_table[static_cast<unsigned>(x + LOGIT_LIMIT)]; }
// Requires 0 <= p < 4096; gives -2047..2047. (Counters read it through
// counter_logit.)
inline int stretch(int p) { return detail::stretch_table[static_cast<unsigned>(p)]; }

inline int clamp_logit(int x) { return x < -LOGIT_LIMIT ? -LOGIT_LIMIT : x > LOGIT_LIMIT ? LOGIT_LIMIT : x; }

}  // namespace ari::models::cm
