// The fast coder's entry points for each kernel: the same functions built
// for plain x86-64 (or any machine) and for AVX2, which fast_coder.cpp
// chooses between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "fast_coder.hpp"
#include "settings.hpp"

namespace ari::models::cm {

// Receives the byte index, the bit and its probability at every bit.
using bit_sink = std::function<void(std::size_t, int, int)>;

struct kernel_entries {
    std::vector<std::uint8_t> (*encode)(std::span<const std::uint8_t>, const settings&);
    decode_outcome (*decode)(std::span<const std::uint8_t>, std::size_t, const settings&, std::vector<std::uint8_t>&);
    void (*trace)(std::span<const std::uint8_t>, const settings&, const bit_sink&);
};

extern const kernel_entries portable_kernel;
extern const kernel_entries avx2_kernel;  // callable only where the processor has AVX2

}  // namespace ari::models::cm
