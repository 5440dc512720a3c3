// The adaptive weight's single step, in units of 1/32768 (its parameters
// and their limits are public: ari/weight_params.hpp).
#pragma once

#include <cstdint>

#include "ari/weight_params.hpp"

namespace ari {

// The new weight after coding a byte that had count0 of total0 in the
// order-0 table and count1 of total1 in the context's row. Requires totals
// of at least 256 and counts of at most total - 255 (so count << 15 stays
// below 2^31); returns a weight in 0..32768.
//
// p0 and p1 are the two tables' probabilities of the byte in units of
// 1/32768. The straight blend p0 + (p1 - p0) * w / 32768 meets the target
// probability at w = (target - p0) * 32768 / (p1 - p0); the weight moves
// rate/32768 of the way there. With the built-in limits, counts of at most
// 4,732 keep count << 15 below 2^28, the numerator within +-2^30 and
// (ideal - weight) * rate below 2^31.
//
// `divide(x, total)` is floor(x / total): a plain division, or a fast
// model's exact reciprocal, which gives the same quotients.
template <class Divide>
inline std::uint16_t weight_step_with(const weight_params& params, std::uint16_t weight, std::uint32_t count0,
                                      std::uint32_t total0, std::uint32_t count1, std::uint32_t total1,
                                      Divide divide) {
    const std::uint32_t p0 = divide(count0 << 15, total0);
    const std::uint32_t p1 = divide(count1 << 15, total1);
    const std::int32_t d = static_cast<std::int32_t>(p1) - static_cast<std::int32_t>(p0);
    // |d| <= dead zone as one unsigned comparison.
    if (static_cast<std::uint32_t>(d + params.dead_zone) <= 2u * static_cast<std::uint32_t>(params.dead_zone))
        return weight;
    // Signed division truncates toward zero; the step's shift rounds down.
    const std::int32_t ideal = (params.target_prob * std::int32_t{32768} - static_cast<std::int32_t>(p0 << 15)) / d;
    const std::int32_t w = weight;
    std::int32_t next = w + (((ideal - w) * params.adapt_rate) >> 15);
    if (next < 0) next = 0;
    if (next > 32768) next = 32768;
    return static_cast<std::uint16_t>(next);
}

// weight_step_with by plain division: the definition.
std::uint16_t weight_step(const weight_params& params, std::uint16_t weight, std::uint32_t count0,
                          std::uint32_t total0, std::uint32_t count1, std::uint32_t total1);

}  // namespace ari
