// The inverse transform's table and its walk, for inverse_bwt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "work_space.hpp"

namespace ari::bwt::detail {

// Rows 0..n are the input's suffixes in sorted order, row 0 the empty one
// and row primary_index the whole input; `transformed` holds the byte
// before each suffix, row by row, the whole input's row left out. Sorted
// stably, those bytes are the first bytes of the non-empty suffixes in row
// order: the suffix of row j + 1 is the j-th smallest byte followed by the
// suffix of the row that byte stood in. The input is read off from row
// primary_index on and ends at row 0 after n bytes; reaching row 0 early,
// as data that is not the transform under this index can, is an error.
// libdivsufsort's inverse_bw_transform reads before its table there.
class row_walk {
public:
    // Requires 2 <= transformed.size() <= MAX_BWT_BYTES and primary_index
    // in 1..size. Throws std::bad_alloc.
    row_walk(std::span<const std::uint8_t> transformed, std::uint32_t primary_index);

    // Restores the input into out[0..n), piece k of from.size() (1 to
    // MAX_PARTS) from row from[k], each piece walked beside the others.
    // Returns false, with out in any state, unless each piece ends on the
    // row the next starts from, and the last on row 0, without passing
    // row 0 on the way. Each from[k] must be a row in 1..n.
    bool restore(std::span<const std::uint32_t> from, std::uint8_t* out) const;

private:
    bool packed() const { return n_ < std::size_t{1} << 24; }

    std::size_t n_;
    // By row: the row after it, and below 2^24 bytes the row's first byte
    // in the low 8 bits. Row 0 leads to itself, so that a walk that reaches
    // it early stays there and is caught by the check at the piece's end.
    work_space<std::uint32_t> next_;
    // Longer blocks find a row's first byte among the runs of rows of the
    // values present: first_run_ gives, for each span of 2^run_shift_ rows,
    // the run its first row is in, and run_end_ the row after each run.
    unsigned run_shift_ = 0;
    std::vector<std::uint8_t> first_run_;
    std::vector<std::uint32_t> run_end_;
    std::vector<std::uint8_t> run_byte_;
};

}  // namespace ari::bwt::detail
