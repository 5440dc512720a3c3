// The fast form of the model with the binary coder: the same probability
// at every decision as reference_model (the definition), from state kept up to
// date instead of recomputed, with each block's loop specialised for its
// settings. The family codes with this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "settings.hpp"

namespace ari::models::cm {

// The fast coder's kernels: every kernel writes the same bits. The default
// is AVX2 where the processor has it.
enum class kernel { portable, avx2 };
bool kernel_available(kernel k);
// Makes k the kernel later calls use; false (and no change) when k is not
// available. For tests and benchmarks: the choice is process-wide.
bool force_kernel(kernel k);
kernel current_kernel();

std::vector<std::uint8_t> fast_encode(std::span<const std::uint8_t> block, const settings& s);

enum class decode_outcome { ok, truncated, damaged };

// Replaces `out` with raw_length decoded bytes. truncated: the bits ran
// past the end of `coded` (out then holds what was decoded before); damaged:
// `coded` does not end, or not with the value, where the encoder's output
// would.
decode_outcome fast_decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const settings& s,
                           std::vector<std::uint8_t>& out);

// The probability of a 1 (1/4096) at every decision of `block` (a byte's
// flag, its bits) as fast_encode codes it, in order.
std::vector<std::uint16_t> fast_probabilities(std::span<const std::uint8_t> block, const settings& s);

// The cost in bits of each byte of `block` under fast_encode's model.
std::vector<double> fast_code_lengths(std::span<const std::uint8_t> block, const settings& s);

}  // namespace ari::models::cm
