#include "codec/exact_divide.hpp"

#include <memory>

namespace ari {
namespace {

// 128 KiB; only the pages of the totals that occur are ever read.
std::unique_ptr<std::uint64_t[]> build_table() {
    auto table = std::make_unique<std::uint64_t[]>(EXACT_DIVISOR_MAX + 1);
    for (std::uint32_t d = 1; d <= EXACT_DIVISOR_MAX; ++d) table[d] = (std::uint64_t{1} << 60) / d + 1;
    return table;
}

}  // namespace

const std::uint64_t* exact_magics() {
    static const std::unique_ptr<std::uint64_t[]> table = build_table();
    return table.get();
}

}  // namespace ari
