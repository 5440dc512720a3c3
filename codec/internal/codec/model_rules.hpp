// The byte model's scalar rules, shared by the plain model (mix_model.hpp)
// and the fast loops: the blend of two counts, the halving of a count, and
// the step at which a table halves. A kernel's vector form of a rule (the
// AVX2 blend) must give the same values.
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
// that step (before the step's increment). The test is strict, so a total
// never exceeds limit + 1.
constexpr bool halving_due(std::uint32_t total, std::uint32_t limit) { return total > limit; }

// For a total that grows by one per step: the steps before the one at
// which the table halves.
constexpr std::uint32_t steps_before_halving(std::uint32_t total, std::uint32_t limit) {
    return halving_due(total, limit) ? 0u : limit + 1u - total;
}

}  // namespace ari
