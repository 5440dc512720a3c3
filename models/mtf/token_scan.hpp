// The tokens of a block as the encoder sees them: a byte's move-to-front
// rank is 0 exactly when it repeats the byte before it (the list starts
// with 0 in front), so runs of rank 0 are found by comparing neighbours,
// 64 places at a time, without the list and without a branch per byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace ari::models::mtf {

namespace scan_detail {

// Bit j set when byte base + j differs from the byte before it (a 0 before
// the block), for the places below `size`.
inline std::uint64_t changes(const std::uint8_t* block, std::size_t base, std::size_t size) {
    if (std::endian::native == std::endian::little && base > 0 && base + 64 <= size) {
        constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
        std::uint64_t mask = 0;
        for (unsigned t = 0; t < 8; ++t) {
            std::uint64_t here, before;
            std::memcpy(&here, block + base + 8 * t, 8);
            std::memcpy(&before, block + base + 8 * t - 1, 8);
            const std::uint64_t x = here ^ before;
            // The top bit of each byte of x that is not zero, gathered into
            // one byte by a multiply (no two partial products overlap).
            const std::uint64_t top = (((x & low7) + low7) | x) & ~low7;
            mask |= ((top >> 7) * 0x0102040810204080u >> 56) << (8 * t);
        }
        return mask;
    }
    std::uint64_t mask = 0;
    for (std::size_t j = 0; j < 64 && base + j < size; ++j) {
        const std::uint8_t before = base + j == 0 ? 0 : block[base + j - 1];
        mask |= std::uint64_t{block[base + j] != before} << j;
    }
    return mask;
}

}  // namespace scan_detail

// Calls token(run, at) for each token in order: `run` bytes of rank 0, then
// the byte at `at`, whose rank is not 0; the last call has at == size when
// the block ends in a run.
template <class Token>
void for_each_token(std::span<const std::uint8_t> block, Token token) {
    std::size_t next = 0;  // the first byte not yet in a token
    for (std::size_t base = 0; base < block.size(); base += 64) {
        for (std::uint64_t m = scan_detail::changes(block.data(), base, block.size()); m != 0; m &= m - 1) {
            const std::size_t at = base + static_cast<unsigned>(std::countr_zero(m));
            token(at - next, at);
            next = at + 1;
        }
    }
    if (next < block.size()) token(block.size() - next, block.size());
}

}  // namespace ari::models::mtf
