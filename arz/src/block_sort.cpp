#include "block_sort.hpp"

#include <divsufsort.h>

#include <cassert>
#include <new>

namespace arz {

std::uint32_t sort_block(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    assert(!in.empty() && in.size() <= 0x7FFFFFFFu);
    out.resize(in.size());
    std::vector<saidx_t> work(in.size());
    const saidx_t primary = divbwt(in.data(), out.data(), work.data(), static_cast<saidx_t>(in.size()));
    if (primary < 0) throw std::bad_alloc();  // divbwt's only failure once the size is valid
    return static_cast<std::uint32_t>(primary);
}

void unsort_block(std::span<const std::uint8_t> in, std::uint32_t primary_index, std::vector<std::uint8_t>& out) {
    assert(primary_index >= 1 && primary_index <= in.size());
    // libdivsufsort returns success for one byte without writing it; a
    // single byte is its own transform.
    if (in.size() <= 1) {
        out.assign(in.begin(), in.end());
        return;
    }
    out.resize(in.size());
    std::vector<saidx_t> work(in.size());
    if (inverse_bw_transform(in.data(), out.data(), work.data(), static_cast<saidx_t>(in.size()),
                             static_cast<saidx_t>(primary_index)) != 0)
        throw std::bad_alloc();
}

}  // namespace arz
