#include "block_sort.hpp"

#include <divsufsort.h>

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
    // libdivsufsort 2.0.1 returns success for one byte without writing it;
    // a single byte is its own transform.
    if (n <= 1) return {transformed.begin(), transformed.end()};
    std::vector<std::uint8_t> out(n);
    std::vector<saidx_t> work(n);
    if (inverse_bw_transform(transformed.data(), out.data(), work.data(), static_cast<saidx_t>(n),
                             static_cast<saidx_t>(primary_index)) != 0)
        throw std::bad_alloc();
    return out;
}

}  // namespace arilab
