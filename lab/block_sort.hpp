// The block-sorting (Burrows-Wheeler) transform, as libdivsufsort's divbwt
// computes it: the transformed bytes alone, as many as the input, and the
// primary index kept apart. The transform sorts suffixes, not rotations, so
// it is not the textbook rotation sort; only inverse_bwt here undoes it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace arilab {

// divbwt indexes with 32-bit signed integers.
inline constexpr std::uint64_t MAX_BWT_BYTES = 0x7FFFFFFFu;

struct bwt_result {
    std::vector<std::uint8_t> data;  // input.size() bytes
    std::uint32_t primary_index;     // 0 for an empty input, 1..size otherwise
};

// Requires input.size() <= MAX_BWT_BYTES (std::length_error otherwise).
// Throws std::bad_alloc when the 4 bytes per input byte of work space are
// not available.
bwt_result forward_bwt(std::span<const std::uint8_t> input);

// Undoes forward_bwt. Throws std::invalid_argument when primary_index is
// outside 1..size (0 for an empty input). An index in range but not the
// one forward_bwt gave yields other bytes; that cannot be detected.
std::vector<std::uint8_t> inverse_bwt(std::span<const std::uint8_t> transformed,
                                      std::uint32_t primary_index);

}  // namespace arilab
