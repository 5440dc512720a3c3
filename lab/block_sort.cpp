#include "block_sort.hpp"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>

namespace arilab {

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

    // Row r of the sorted suffixes (r = 0 the empty one) is preceded by the
    // byte in `transformed` at r, or at r - 1 past the primary index, whose
    // row holds no byte. Stably sorting those bytes lists the rows in the
    // order of the suffixes one byte longer, so next[j] is the row of the
    // suffix that starts with the j-th smallest byte; the text is read off
    // by following next from the primary index. This is libdivsufsort's
    // inverse_bw_transform, which reads next[-1] when the walk reaches the
    // empty suffix before n bytes, as it does when the data is not divbwt's
    // output with this index; here that ends the walk with an error.
    std::array<std::uint32_t, 256> count{};
    for (const std::uint8_t b : transformed) ++count[b];
    std::array<std::uint32_t, 256> fill{};  // where the next byte of each value goes
    std::vector<std::uint8_t> present;       // the byte values present, ascending
    std::vector<std::uint32_t> ends;         // where each one's run of sorted positions ends
    for (std::uint32_t c = 0, at = 0; c < 256; ++c) {
        if (count[c] == 0) continue;
        fill[c] = at;
        at += count[c];
        present.push_back(static_cast<std::uint8_t>(c));
        ends.push_back(at);
    }
    std::vector<std::uint32_t> next(n);
    for (std::uint32_t i = 0; i < n; ++i)
        next[fill[transformed[i]]++] = i < primary_index ? i : i + 1;

    std::vector<std::uint8_t> out(n);
    std::uint32_t row = primary_index;
    for (std::size_t i = 0; i < n; ++i) {
        if (row == 0)
            throw std::invalid_argument("not bwt output with primary index " + std::to_string(primary_index) +
                                        " (a wrong index, or damaged data)");
        // The byte at sorted position row - 1: the first value whose run ends past it.
        out[i] = present[static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), row - 1) - ends.begin())];
        row = next[row - 1];
    }
    return out;
}

}  // namespace arilab
