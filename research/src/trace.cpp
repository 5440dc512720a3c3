#include "research/trace.hpp"

#include <tbb/parallel_for.h>

namespace ari::research {

std::vector<context_region> context_regions(std::span<const std::uint8_t> block_sorted) {
    std::array<std::uint64_t, 256> counts{};
    for (const std::uint8_t b : block_sorted) ++counts[b];
    std::vector<context_region> out;
    std::uint64_t at = 0;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (counts[b] == 0) continue;
        out.push_back({static_cast<std::uint8_t>(b), at, at + counts[b]});
        at += counts[b];
    }
    return out;
}

trace_result trace(std::span<const std::uint8_t> input, std::span<const variant_settings> settings,
                   std::uint32_t block) {
    if (block == 0) throw std::invalid_argument("trace block size must be at least 1 byte");
    trace_result r{input.size(), block, std::vector<variant_trace>(settings.size()), context_regions(input)};
    tbb::parallel_for(std::size_t{0}, settings.size(),
                      [&](std::size_t i) { r.variants[i] = trace_variant_with<mix_model>(settings[i], input, block); });
    return r;
}

}  // namespace ari::research
