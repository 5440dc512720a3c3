#include "codec/exact_divide.hpp"

#include <memory>

namespace ari {
namespace {

// 128 KiB; only the pages of the totals that occur are ever read.
std::unique_ptr<std::uint64_t[]> build_table() {
    auto table = std::make_unique<std::uint64_t[]>(EXACT_DIVISOR_MAX + 1);
    for (std::uint32_t d = EXACT_DIVISOR_MIN; d <= EXACT_DIVISOR_MAX; ++d) table[d] = ~std::uint64_t{0} / d + 1;  // ceil(2^64 / d)
    return table;
}

}  // namespace

const std::uint64_t* exact_magics() {
    static const std::unique_ptr<std::uint64_t[]> table = build_table();
    return table.get();
}

}  // namespace ari
