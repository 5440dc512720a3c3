#include "bwt/block_sort.hpp"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>

namespace ari::bwt {
namespace {

std::invalid_argument not_a_transform(std::uint32_t primary_index) {
    return std::invalid_argument("not bwt output with primary index " + std::to_string(primary_index) +
                                 " (a wrong index, or damaged data)");
}

}  // namespace

bwt_result forward_bwt(std::span<const std::uint8_t> input) {
    if (input.size() > MAX_BWT_BYTES) throw std::length_error("input too large for the transform");
    bwt_result out{std::vector<std::uint8_t>(input.size()), 0};
    if (input.empty()) return out;
    std::vector<saidx_t> work(input.size());
    const saidx_t primary = divbwt(input.data(), out.data.data(), work.data(),
                                   static_cast<saidx_t>(input.size()));
    if (primary < 0) throw std::bad_alloc();  // divbwt's only failure past the checks above
    out.primary_index = static_cast<std::uint32_t>(primary);
    return out;
}

std::vector<std::uint8_t> inverse_bwt(std::span<const std::uint8_t> transformed,
                                      std::uint32_t primary_index) {
    const std::size_t n = transformed.size();
    if (n > MAX_BWT_BYTES) throw std::length_error("input too large for the transform");
    if (n == 0 ? primary_index != 0 : (primary_index == 0 || primary_index > n))
        throw std::invalid_argument("primary index " + std::to_string(primary_index) +
                                    (n == 0 ? " for an empty input (expected 0)"
                                            : " out of range 1.." + std::to_string(n)));
    if (n == 1) return {transformed.begin(), transformed.end()};  // a byte is its own transform

    // Rows 0..n are the input's suffixes in sorted order, row 0 the empty one
    // and row primary_index the whole input; `transformed` holds the byte
    // before each suffix, row by row, the whole input's row left out. Sorted
    // stably, those bytes are the first bytes of the non-empty suffixes in
    // row order: the suffix of row j + 1 is the j-th smallest byte followed
    // by the suffix of row next[j], the row that byte stood in. The input is
    // read off from row primary_index on, and ends at row 0 after n bytes.
    // libdivsufsort's inverse_bw_transform walks the same way but reads
    // next[-1] when it reaches row 0 early, as it does for data that is not
    // divbwt's output under this index; here that is an error.
    std::array<std::uint32_t, 256> count{};
    for (const std::uint8_t b : transformed) ++count[b];
    std::array<std::uint32_t, 256> fill{};  // where the next byte of each value goes
    for (std::uint32_t c = 0, at = 0; c < 256; ++c) {
        fill[c] = at;
        at += count[c];
    }
    std::vector<std::uint8_t> out(n);
    if (n < std::size_t{1} << 24) {
        // A row fits in 24 bits: each entry holds the next row above the byte
        // of its sorted position, so a step is one load.
        std::vector<std::uint32_t> step(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t c = transformed[i];
            step[fill[c]++] = (i < primary_index ? i : i + 1) << 8 | c;
        }
        std::uint32_t row = primary_index;
        for (std::size_t i = 0; i < n; ++i) {
            if (row == 0) throw not_a_transform(primary_index);
            const std::uint32_t e = step[row - 1];
            out[i] = static_cast<std::uint8_t>(e);
            row = e >> 8;
        }
        return out;
    }
    // Longer blocks keep the next rows alone and find the byte of a sorted
    // position among the runs of the values present.
    std::vector<std::uint8_t> present;  // the byte values present, ascending
    std::vector<std::uint32_t> ends;    // where each one's run of sorted positions ends
    for (std::uint32_t c = 0; c < 256; ++c) {
        if (count[c] == 0) continue;
        present.push_back(static_cast<std::uint8_t>(c));
        ends.push_back(fill[c] + count[c]);
    }
    std::vector<std::uint32_t> next(n);
    for (std::uint32_t i = 0; i < n; ++i)
        next[fill[transformed[i]]++] = i < primary_index ? i : i + 1;
    std::uint32_t row = primary_index;
    for (std::size_t i = 0; i < n; ++i) {
        if (row == 0) throw not_a_transform(primary_index);
        const auto run = std::upper_bound(ends.begin(), ends.end(), row - 1);
        out[i] = present[static_cast<std::size_t>(run - ends.begin())];
        row = next[row - 1];
    }
    return out;
}

}  // namespace ari::bwt
