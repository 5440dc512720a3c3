// The block-sorting (Burrows-Wheeler) transform, as libdivsufsort's divbwt
// computes it: the transformed bytes alone, as many as the input, and the
// primary index kept apart. The transform sorts suffixes, not rotations, so
// it is not the textbook rotation sort; only inverse_bwt here undoes it.
// arilab and arz both use these, so that their files agree byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ari::bwt {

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

// Undoes forward_bwt, reading nothing outside `transformed` and its own
// work space (4 bytes per input byte besides the result), whatever the
// bytes and index. Throws std::invalid_argument when primary_index is
// outside 1..size (0 for an empty input), or when no input has this
// transform and index: then the index is wrong or the data damaged. A
// wrong index that passes (some data has several) yields other bytes.
std::vector<std::uint8_t> inverse_bwt(std::span<const std::uint8_t> transformed,
                                      std::uint32_t primary_index);

}  // namespace ari::bwt
