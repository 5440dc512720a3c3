#include "codec/exact_divide.hpp"

#include <array>

namespace ari {
namespace {

// Worked out by the compiler and kept read-only in the program file, so a
// run neither computes it nor fills 256 KiB at start-up: only the pages of
// the totals that occur are ever read in.
constexpr std::array<std::uint64_t, EXACT_DIVISOR_MAX + 1> build_table() {
    std::array<std::uint64_t, EXACT_DIVISOR_MAX + 1> table{};
    for (std::uint32_t d = EXACT_DIVISOR_MIN; d <= EXACT_DIVISOR_MAX; ++d) table[d] = ~std::uint64_t{0} / d + 1;  // ceil(2^64 / d)
    return table;
}

constexpr std::array<std::uint64_t, EXACT_DIVISOR_MAX + 1> MAGICS = build_table();

}  // namespace

const std::uint64_t* exact_magics() { return MAGICS.data(); }

}  // namespace ari
