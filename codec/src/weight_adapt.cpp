#include "codec/weight_adapt.hpp"

#include "codec/variant_settings.hpp"

namespace ari {

// p0 and p1 are the two tables' probabilities of the byte in units of
// 1/32768. The straight blend p0 + (p1 - p0) * w / 32768 meets the target
// probability at w = (target - p0) * 32768 / (p1 - p0); the weight moves
// rate/32768 of the way there. With the built-in limits, counts of at most
// 4,732 keep count << 15 below 2^28, the numerator within +-2^30 and
// (ideal - weight) * rate below 2^31.
std::uint16_t weight_step(const weight_params& params, std::uint16_t weight, std::uint32_t count0,
                          std::uint32_t total0, std::uint32_t count1, std::uint32_t total1) {
    const std::uint32_t p0 = (count0 << 15) / total0;
    const std::uint32_t p1 = (count1 << 15) / total1;
    const std::int32_t d = static_cast<std::int32_t>(p1) - static_cast<std::int32_t>(p0);
    // |d| <= dead zone as one unsigned comparison.
    if (static_cast<std::uint32_t>(d + params.dead_zone) <= 2u * static_cast<std::uint32_t>(params.dead_zone))
        return weight;
    // Signed division truncates toward zero; the step's shift rounds down.
    const std::int32_t ideal =
        (params.target_prob * static_cast<std::int32_t>(WEIGHT_ONE) - static_cast<std::int32_t>(p0 << 15)) / d;
    const std::int32_t w = weight;
    std::int32_t next = w + (((ideal - w) * params.adapt_rate) >> 15);
    if (next < 0) next = 0;
    if (next > static_cast<std::int32_t>(WEIGHT_ONE)) next = WEIGHT_ONE;
    return static_cast<std::uint16_t>(next);
}

}  // namespace ari
