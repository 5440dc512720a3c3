// Division by a model total as a multiply and a shift, exact for every
// operand the range coder forms.
//
// For 1 <= d <= 2^14 let magic = floor(2^60 / d) + 1 = (2^60 + e) / d with
// 1 <= e <= d. For x < 2^46, x * magic / 2^60 = x / d + x * e / (d * 2^60),
// and x * e < 2^46 * 2^14 = 2^60, so the excess is below 1/d: it cannot
// carry x / d past the next integer, whose distance is at least 1/d.
// Hence (x * magic) >> 60 = floor(x / d). The coder's products are
// range * n with range < 2^32 and n <= total <= 2^14, so x < 2^46.
#pragma once

#include <cassert>
#include <cstdint>

namespace ari {

inline constexpr std::uint32_t EXACT_DIVISOR_MAX = 1u << 14;

struct exact_divisor {
    std::uint32_t value;  // d, 1..EXACT_DIVISOR_MAX
    std::uint64_t magic;  // floor(2^60 / d) + 1, below 2^61

    // floor(x / value); requires x < 2^46.
    std::uint32_t divide(std::uint64_t x) const {
        assert(x < (std::uint64_t{1} << 46));
        __extension__ using u128 = unsigned __int128;
        return static_cast<std::uint32_t>((u128{x} * magic) >> 60);
    }
};

// The magic of every d from 1 to EXACT_DIVISOR_MAX, at index d (index 0 is
// unused). Built at the first call (thread-safe), kept for the process.
const std::uint64_t* exact_magics();

}  // namespace ari
