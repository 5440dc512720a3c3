// The block-sorting transform as libdivsufsort computes it (the same bytes as
// arilab bwt): the transformed block and its primary index, 1..size.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace arz {

// `in` holds 1..2^31-1 bytes; `out` is replaced. Takes 4 bytes of work
// space per input byte. Returns the primary index.
std::uint32_t sort_block(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

// Requires primary_index in 1..in.size(), which the frame reader checks.
void unsort_block(std::span<const std::uint8_t> in, std::uint32_t primary_index, std::vector<std::uint8_t>& out);

}  // namespace arz
