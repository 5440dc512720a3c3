// Division by a model total as one multiply, exact for every operand the
// range coder forms.
//
// For 2 <= d <= 2^15 let magic = ceil(2^64 / d) = (2^64 + e) / d with
// 0 <= e < d; it fits 64 bits since d >= 2. For x < 2^47,
// x * magic / 2^64 = x / d + x * e / (d * 2^64), and x * e < 2^62 < 2^64,
// so the excess is below 1/d: it cannot carry x / d past the next integer,
// whose distance is at least 1/d. Hence the high half of the 128-bit
// product x * magic is floor(x / d), with no shift. The coder's products
// are range * n with range < 2^32 and n <= total <= 2^15, so x < 2^47 and
// the quotient is below 2^32; a model total is at least 256.
#pragma once

#include <cassert>
#include <cstdint>

namespace ari {

inline constexpr std::uint32_t EXACT_DIVISOR_MIN = 2;
inline constexpr std::uint32_t EXACT_DIVISOR_MAX = 1u << 15;

struct exact_divisor {
    std::uint32_t value;  // d, EXACT_DIVISOR_MIN..EXACT_DIVISOR_MAX
    std::uint64_t magic;  // ceil(2^64 / d)

    // floor(x / value); requires x < 2^47 and a quotient below 2^32.
    std::uint32_t divide(std::uint64_t x) const {
        assert(x < (std::uint64_t{1} << 47));
        __extension__ using u128 = unsigned __int128;
        return static_cast<std::uint32_t>((u128{x} * magic) >> 64);
    }
};

// floor(x / total) through the table below, as a function object for
// weight_step_with. Defined here, outside any kernel's target pragma, so
// that it inlines into the plain-x86-64 weight step.
struct exact_division {
    const std::uint64_t* magics;
    std::uint32_t operator()(std::uint32_t x, std::uint32_t total) const {
        return exact_divisor{total, magics[total]}.divide(x);
    }
};

// The magic of every d from EXACT_DIVISOR_MIN to EXACT_DIVISOR_MAX, at
// index d (indices 0 and 1 are unused, 0). A constant table, built when
// the library is compiled.
const std::uint64_t* exact_magics();

}  // namespace ari
