/*
 * Splits a file into context regions by counting its bytes, and traces the settings in parallel
 * over one shared input.
 */
#include "research/trace.hpp"

#include <thread>

namespace ari::research {

std::vector<context_region> context_regions(std::span<const std::uint8_t> block_sorted) {
    std::array<std::uint64_t, 256> counts{};
    for (const std::uint8_t b : block_sorted) ++counts[b];
    std::vector<context_region> out;
    std::uint64_t at = 0;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        // Bytes "baab" give a = [0, 2) and b = [2, 4); absent values get no region, so none is
        // empty.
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
    std::vector<std::thread> threads;
    // Each thread writes only its own preallocated element, so no lock is needed; r must not be
    // returned before the joins below.
    for (std::size_t i = 0; i < settings.size(); ++i)
        threads.emplace_back([&, i] { r.variants[i] = trace_variant_with<mix_model>(settings[i], input, block); });
    for (auto& t : threads) t.join();
    return r;
}

}  // namespace ari::research
