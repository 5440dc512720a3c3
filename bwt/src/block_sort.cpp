#include "bwt/block_sort.hpp"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ari::bwt {
namespace {

std::invalid_argument not_a_transform(std::uint32_t primary_index) {
    return std::invalid_argument("not bwt output with primary index " + std::to_string(primary_index) +
                                 " (a wrong index, or damaged data)");
}

// Rows 0..n are the input's suffixes in sorted order, row 0 the empty one
// and row primary_index the whole input; `transformed` holds the byte
// before each suffix, row by row, the whole input's row left out. Sorted
// stably, those bytes are the first bytes of the non-empty suffixes in row
// order: the suffix of row j + 1 is the j-th smallest byte followed by the
// suffix of row next[j], the row that byte stood in. The input is read off
// from row primary_index on, and ends at row 0 after n bytes. libdivsufsort's
// inverse_bw_transform walks the same way but reads next[-1] when it reaches
// row 0 early, as it does for data that is not divbwt's output under this
// index; here that is an error.
class row_walk {
public:
    row_walk(std::span<const std::uint8_t> transformed, std::uint32_t primary_index)
        : n_(transformed.size()) {
        std::array<std::uint32_t, 256> count{};
        for (const std::uint8_t b : transformed) ++count[b];
        std::array<std::uint32_t, 256> fill{};  // where the next byte of each value goes
        for (std::uint32_t c = 0, at = 0; c < 256; ++c) {
            fill[c] = at;
            at += count[c];
        }
        next_.resize(n_);
        if (packed()) {
            // A row fits in 24 bits: each entry holds the next row above the
            // byte of its sorted position, so a step is one load.
            for (std::uint32_t i = 0; i < n_; ++i) {
                const std::uint8_t c = transformed[i];
                next_[fill[c]++] = (i < primary_index ? i : i + 1) << 8 | c;
            }
            return;
        }
        // Longer blocks keep the next rows alone and find the byte of a
        // sorted position among the runs of the values present.
        for (std::uint32_t c = 0; c < 256; ++c) {
            if (count[c] == 0) continue;
            present_.push_back(static_cast<std::uint8_t>(c));
            ends_.push_back(fill[c] + count[c]);
        }
        for (std::uint32_t i = 0; i < n_; ++i)
            next_[fill[transformed[i]]++] = i < primary_index ? i : i + 1;
    }

    // Writes out[begin..end) from `row` on and returns the row after them,
    // or UINT32_MAX when the walk reaches the empty suffix early.
    std::uint32_t walk(std::uint32_t row, std::uint8_t* out, std::size_t begin, std::size_t end) const {
        if (packed()) {
            for (std::size_t i = begin; i < end; ++i) {
                if (row == 0) return UINT32_MAX;
                const std::uint32_t e = next_[row - 1];
                out[i] = static_cast<std::uint8_t>(e);
                row = e >> 8;
            }
            return row;
        }
        for (std::size_t i = begin; i < end; ++i) {
            if (row == 0) return UINT32_MAX;
            const auto run = std::upper_bound(ends_.begin(), ends_.end(), row - 1);
            out[i] = present_[static_cast<std::size_t>(run - ends_.begin())];
            row = next_[row - 1];
        }
        return row;
    }

private:
    bool packed() const { return n_ < std::size_t{1} << 24; }

    std::size_t n_;
    std::vector<std::uint32_t> next_;
    std::vector<std::uint8_t> present_;  // the byte values present, ascending
    std::vector<std::uint32_t> ends_;    // where each one's run of sorted positions ends
};

}  // namespace

bwt_result forward_bwt(std::span<const std::uint8_t> input, unsigned parts) {
    if (input.size() > MAX_BWT_BYTES) throw std::length_error("input too large for the transform");
    if (parts < 1 || parts > MAX_PARTS)
        throw std::invalid_argument("parts " + std::to_string(parts) + " outside 1.." + std::to_string(MAX_PARTS));
    const std::size_t n = input.size();
    bwt_result out{std::vector<std::uint8_t>(n), 0, std::vector<std::uint32_t>(parts - 1)};
    if (n == 0) return out;
    {
        std::vector<saidx_t> work(n);
        const saidx_t primary = divbwt(input.data(), out.data.data(), work.data(), static_cast<saidx_t>(n));
        if (primary < 0) throw std::bad_alloc();  // divbwt's only failure past the checks above
        out.primary_index = static_cast<std::uint32_t>(primary);
    }
    if (parts == 1) return out;
    // The row each piece starts from is where the inverse's walk stands at
    // that byte.
    const row_walk rows(out.data, out.primary_index);
    std::vector<std::uint8_t> scratch(n);
    std::uint32_t row = out.primary_index;
    for (unsigned k = 0; k + 1 < parts; ++k) {
        row = rows.walk(row, scratch.data(), part_begin(n, parts, k), part_begin(n, parts, k + 1));
        out.part_rows[k] = row;
    }
    return out;
}

std::vector<std::uint8_t> inverse_bwt(std::span<const std::uint8_t> transformed, std::uint32_t primary_index,
                                      std::span<const std::uint32_t> part_rows) {
    const std::size_t n = transformed.size();
    if (n > MAX_BWT_BYTES) throw std::length_error("input too large for the transform");
    if (part_rows.size() >= MAX_PARTS)
        throw std::invalid_argument(std::to_string(part_rows.size()) + " part rows, more than " +
                                    std::to_string(MAX_PARTS - 1));
    const auto check_index = [n](std::string_view what, std::uint32_t index) {
        if (n == 0 ? index != 0 : (index == 0 || index > n))
            throw std::invalid_argument(std::string(what) + " " + std::to_string(index) +
                                        (n == 0 ? " for an empty input (expected 0)"
                                                : " out of range 1.." + std::to_string(n)));
    };
    check_index("primary index", primary_index);
    for (const std::uint32_t index : part_rows) check_index("part row", index);
    if (n == 0) return {};
    if (n == 1) return {transformed.begin(), transformed.end()};  // a byte is its own transform

    const row_walk rows(transformed, primary_index);
    std::vector<std::uint8_t> out(n);
    const auto parts = static_cast<unsigned>(part_rows.size() + 1);
    for (unsigned k = 0; k < parts; ++k) {
        const std::uint32_t from = k == 0 ? primary_index : part_rows[k - 1];
        const std::uint32_t to = k + 1 < parts ? part_rows[k] : 0;
        if (rows.walk(from, out.data(), part_begin(n, parts, k), part_begin(n, parts, k + 1)) != to)
            throw not_a_transform(primary_index);
    }
    return out;
}

}  // namespace ari::bwt
