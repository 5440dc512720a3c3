// The adaptive weight's parameters and the defaults every built-in setting
// carries, in units of 1/32768.
#pragma once

#include <cstdint>

namespace ari {

inline constexpr std::int32_t TARGET_PROB = 24959;  // about 0.762
inline constexpr std::int32_t ADAPT_RATE = 1588;    // about 0.0485 of the way per step
inline constexpr std::int32_t DEAD_ZONE = 2226;     // no step when |p1 - p0| <= this

// The weight step's parameters; the defaults are those of the adaptive
// program, and every built-in setting carries them.
struct weight_params {
    std::int32_t target_prob = TARGET_PROB;
    std::int32_t adapt_rate = ADAPT_RATE;
    std::int32_t dead_zone = DEAD_ZONE;

    friend constexpr bool operator==(const weight_params&, const weight_params&) = default;
};

// The largest rate at which the step's (ideal - weight) * rate cannot
// overflow for this dead zone (0..32767), capped at 32768 (a step all the
// way): once |p1 - p0| > dead_zone, |ideal - weight| <= 2^30 / (dead_zone + 1).
constexpr std::int32_t max_adapt_rate(std::int32_t dead_zone) {
    const std::int64_t ideal = (std::int64_t{1} << 30) / (dead_zone + 1);
    const std::int64_t fits = ((std::int64_t{1} << 31) - 1) / ideal;
    return static_cast<std::int32_t>(fits < 32768 ? fits : 32768);
}
static_assert(max_adapt_rate(0) == 1 && max_adapt_rate(DEAD_ZONE) == 4454 && max_adapt_rate(16384) == 32768);

}  // namespace ari
