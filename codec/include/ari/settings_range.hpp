// The ranges in which a variant_settings keeps the model and the coder
// exact for every input. ari_compress, ari_coded_size and ari_decompress
// refuse settings outside them (settings_error). Each range follows from the
// bounds in mix_model.hpp (a table's total is at most limit + 1, a count at
// most total - 255, every count at least 1):
//
//   initial_weight 0..32768   a mixed frequency lies between the two counts
//                             (so is >= 1) only for weights in 0..WEIGHT_ONE.
//   adaptive       0..1
//   order0_limit,  256..65535 below 256 a fresh table (total 256) already
//   order1_limit              exceeds the limit; the blend's signed product
//                             (c1 - c0) * weight needs |c1 - c0| <= limit - 255
//                             below 2^16, i.e. limit <= 65790; 65535 leaves a
//                             margin and keeps every count within 16 bits.
//                             Totals then stay <= 65536, far below MAX_TOTAL
//                             (2^23), and count << 15 < 2^31 in the weight step.
//   target         0..32768   a probability; with p0 in 0..32767 the numerator
//                             (target - p0) << 15 stays within +-2^30.
//   dead_zone      0..32767   |p1 - p0| <= 32767, so 32767 switches the step
//                             off; the step divides by d with |d| > dead_zone.
//   rate           0..max_rate(dead_zone)
//                             p0, p1 lie in 0..32767 and |d| = |p1 - p0| >
//                             dead_zone; going through the four sign cases of
//                             numerator and d, |ideal - weight| never exceeds
//                             I = floor(2^30 / (dead_zone + 1)) (when ideal is
//                             negative its size is at most I - 32768, so the
//                             weight cannot push it past I). So (ideal -
//                             weight) * rate fits signed 32 bits when I * rate
//                             <= 2^31 - 1, and the bound is reached (p0 = 0,
//                             p1 = dead_zone + 1, target 32768, weight 0).
//                             Capped at 32768 (a step all the way to ideal):
//                             rate <= 1 at dead_zone 0, <= 4454 at the
//                             built-in 2226, 32768 from dead_zone 16384 on.
//   increment      1..min(65536 - max(order0_limit, order1_limit), 32640)
//                             a step adds increment to a total T, after
//                             halving it when T > limit; halving takes T to
//                             at most T / 2 + 128 (256 counts, each rounded
//                             up by at most 1/2), so by induction every total
//                             stays within max(limit + increment, 256 + 2
//                             increment) <= 65536. The bounds above, written
//                             for limit + 1 <= 65536, hold for any total up
//                             to 65536.
// The weight-step fields are checked whether or not the weight adapts.
// Any settings in these ranges code to the same bytes on every path; the
// fast loops take those whose totals stay within 32767 (limit + increment
// <= 32767 for both limits, increment <= 16255), the plain model the rest.
#pragma once

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ari/export.h"
#include "ari/variant_settings.hpp"
#include "ari/weight_params.hpp"

namespace ari {

inline constexpr std::uint32_t MIN_LIMIT = 256;
inline constexpr std::uint32_t MAX_LIMIT = 65535;
inline constexpr std::int32_t MAX_TARGET = 32768;
inline constexpr std::int32_t MAX_DEAD_ZONE = 32767;

inline constexpr std::int32_t MAX_RATE = 32768;

// The largest rate whose weight step cannot overflow at this dead zone
// (which must be in 0..MAX_DEAD_ZONE), at most MAX_RATE.
constexpr std::int32_t max_rate(std::int32_t dead_zone) { return max_adapt_rate(dead_zone); }

// The blend's |c1 - c0| * weight and count << 15 in the weight step (the
// largest total, limit + 1, against the coder's limit is checked where both
// are known, in ari_file.cpp).
static_assert(std::int64_t{MAX_LIMIT - 255} * WEIGHT_ONE <= INT32_MAX);
static_assert((std::int64_t{MAX_LIMIT} - 254) << 15 <= INT32_MAX);
static_assert(max_rate(0) == 1 && max_rate(2226) == 4454 && max_rate(16383) == 32767 &&
              max_rate(16384) == MAX_RATE);

// The largest total a table may reach, and the largest increment that keeps
// every total within it under these limits (which must be in range).
inline constexpr std::uint32_t MAX_TOTAL_COUNT = MAX_LIMIT + 1;
constexpr std::uint32_t max_increment(std::uint32_t order0_limit, std::uint32_t order1_limit) {
    const std::uint32_t by_limits = MAX_TOTAL_COUNT - (order0_limit > order1_limit ? order0_limit : order1_limit);
    constexpr std::uint32_t by_halving = (MAX_TOTAL_COUNT - 256) / 2;
    return by_limits < by_halving ? by_limits : by_halving;
}
static_assert(max_increment(MIN_LIMIT, MIN_LIMIT) == 32640 && max_increment(1745, 4986) == 32640 &&
              max_increment(1621, MAX_LIMIT) == 1);

// Whether every field lies in its range above.
constexpr bool settings_exact(const variant_settings& s) {
    const auto& a = s.adapt;
    return s.initial_weight <= WEIGHT_ONE && s.order0_limit >= MIN_LIMIT &&
           s.order0_limit <= MAX_LIMIT && s.order1_limit >= MIN_LIMIT &&
           s.order1_limit <= MAX_LIMIT && a.target_prob >= 0 && a.target_prob <= MAX_TARGET &&
           a.dead_zone >= 0 && a.dead_zone <= MAX_DEAD_ZONE && a.adapt_rate >= 0 &&
           a.adapt_rate <= max_rate(a.dead_zone) && s.increment >= 1 &&
           s.increment <= max_increment(s.order0_limit, s.order1_limit);
}

static_assert([] {
    for (const auto& v : builtin_variants)
        if (!settings_exact(v.settings)) return false;
    return true;
}());

// Thrown for settings outside the ranges above, and by the settings-string
// parser (settings_string.hpp) for a malformed string; what() names the
// field and its range, e.g. "rate=70000: rate must be in 0..4454 (with
// dead_zone=2226)".
struct ARI_API settings_error : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Empty when settings_exact(s); otherwise the message for its first field
// out of range, in the field order above (the dead zone before the rate).
ARI_API std::string settings_problem(const variant_settings& s);

// Throws settings_error naming the first field out of range, unless
// settings_exact(s).
ARI_API void require_settings_exact(const variant_settings& s);

}  // namespace ari
