// The byte model's scalar rules, shared by the plain model (mix_model.hpp)
// and the fast loops: the blend of two counts, the halving of a count, the
// step at which a table halves and the largest total a table reaches. A
// kernel's vector form of a rule (the AVX2 blend) must give the same values.
#pragma once

#include <cstdint>

namespace ari {

// The mixed frequency of a byte with count c0 in the order-0 table and c1
// in the context's row, at weight 0..32768: c0 + floor((c1 - c0) * weight
// / 32768), which lies between c0 and c1. Requires |c1 - c0| * weight
// below 2^31 (settings_range.hpp keeps it so); >> on a negative int is
// arithmetic in C++20, so -1 * w >> 15 is -1.
constexpr std::uint32_t blend(std::uint32_t c0, std::uint32_t c1, std::int32_t weight) {
    const auto diff = static_cast<std::int32_t>(c1 - c0);
    return c0 + static_cast<std::uint32_t>((diff * weight) >> 15);
}

// A count x of at least 1 halves to ceil(x / 2), so no count drops to 0.
template <class Count>
constexpr Count halved(Count x) {
    return static_cast<Count>(((x - 1u) >> 1) + 1u);
}

// Whether a table whose total is `total` at the start of a step halves in
// that step (before the step's increment).
constexpr bool halving_due(std::uint32_t total, std::uint32_t limit) { return total > limit; }

// For a total that grows by `increment` (at least 1) per step: the steps
// before the one at which the table halves. The totals of those steps are
// total, total + increment, ... up to the last one within the limit.
constexpr std::uint32_t steps_before_halving(std::uint32_t total, std::uint32_t limit, std::uint32_t increment) {
    return halving_due(total, limit) ? 0u : (limit - total) / increment + 1u;
}

// A bound on every total of a table with this limit and increment, from
// its start at 256 on. A step adds the increment to a total T, after
// halving T when T > limit; halving leaves at most T / 2 + 128 (each of
// the 256 counts rounds up by at most 1/2). So a total within
// max(limit + increment, 256 + 2 * increment) stays within it, and
// limit + increment is reached whenever a total lands on the limit (always
// at increment 1). Widened, so that no sum of two 32-bit fields wraps.
constexpr std::uint64_t largest_total(std::uint32_t limit, std::uint32_t increment) {
    const std::uint64_t by_limit = std::uint64_t{limit} + increment;
    const std::uint64_t by_halving = 256 + 2 * std::uint64_t{increment};
    return by_limit > by_halving ? by_limit : by_halving;
}

}  // namespace ari
