// The block-sorting (Burrows-Wheeler) transform, as libdivsufsort's divbwt
// computes it: the transformed bytes alone, as many as the input, and the
// primary index kept apart. The transform sorts suffixes, not rotations, so
// it is not the textbook rotation sort; only inverse_bwt here undoes it.
// arilab and arz both use these, so that their files agree byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ari::bwt {

// divbwt indexes with 32-bit signed integers.
inline constexpr std::uint64_t MAX_BWT_BYTES = 0x7FFFFFFFu;

// The inverse restores a block as one chain of dependent loads. Cut into
// `parts` equal pieces, piece k starting at byte part_begin(n, parts, k), it
// can walk several chains at once when it knows the row each later piece
// starts from: those rows are part_rows, parts - 1 of them.
inline constexpr unsigned MAX_PARTS = 8;

constexpr std::size_t part_begin(std::size_t n, unsigned parts, unsigned k) {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(n) * k / parts);
}

struct bwt_result {
    std::vector<std::uint8_t> data;  // input.size() bytes
    std::uint32_t primary_index;     // 0 for an empty input, 1..size otherwise
    // The row where piece k + 1 starts, for k in 0..parts-2 (0 for an empty input).
    std::vector<std::uint32_t> part_rows{};
};

// Requires input.size() <= MAX_BWT_BYTES (std::length_error otherwise) and
// parts in 1..MAX_PARTS (std::invalid_argument). Throws std::bad_alloc when
// the 4 bytes per input byte of work space are not available. The data and
// primary index do not depend on `parts`.
bwt_result forward_bwt(std::span<const std::uint8_t> input, unsigned parts = 1);

// Undoes forward_bwt, reading nothing outside `transformed` and its own
// work space (4 bytes per input byte besides the result), whatever the
// bytes and index. Throws std::invalid_argument when primary_index is
// outside 1..size (0 for an empty input), or when no input has this
// transform and index: then the index is wrong or the data damaged. A
// wrong index that passes (some data has several) yields other bytes.
//
// With part_rows (at most MAX_PARTS - 1 of them, as forward_bwt gave them
// for parts = part_rows.size() + 1), each piece is restored from its own
// row, and every piece must end where the next begins: rows that do not
// chain up throw std::invalid_argument as a wrong index does.
std::vector<std::uint8_t> inverse_bwt(std::span<const std::uint8_t> transformed,
                                      std::uint32_t primary_index,
                                      std::span<const std::uint32_t> part_rows = {});

}  // namespace ari::bwt
