/*
 * Works out where the coded bits of an input go, by block and by context, for mixing variants and
 * for model families. The context regions rest on byte counts alone, so both kinds share the same
 * ones.
 */
#include "research/trace.hpp"

#include <tbb/parallel_for.h>

namespace ari::research {

// Running sums of the byte counts give each byte's place in sorted order: "abca" yields a 0..2, b
// 2..3 and c 3..4, ends exclusive. Absent bytes get no region, so the regions are non-empty and
// adjoin.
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
    // The variants are sized up front so that each parallel task fills only its own element.
    trace_result r{input.size(), block, std::vector<variant_trace>(settings.size()), context_regions(input)};
    tbb::parallel_for(std::size_t{0}, settings.size(),
                      [&](std::size_t i) { r.variants[i] = trace_variant_with<mix_model>(settings[i], input, block); });
    return r;
}

family_trace trace_family(const models::model_choice& m, std::span<const std::uint8_t> input, std::uint32_t block) {
    if (block == 0) throw std::invalid_argument("trace block size must be at least 1 byte");
    family_trace t{models::format_model_choice(m), {}, {}, 0};
    const std::vector<double> bits = m.fam->code_lengths(input, m.settings);
    const std::vector<context_region> regions = context_regions(input);
    std::size_t region = 0;
    double block_sum = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        block_sum += bits[i];
        while (i >= regions[region].end) ++region;
        t.context_bits[regions[region].byte] += bits[i];
        // Closes a full block or the shorter last one: 10 bytes in blocks of 4 give sums after
        // bytes 4, 8 and 10.
        if ((i + 1) % block == 0 || i + 1 == input.size()) {
            t.block_bits.push_back(block_sum);
            t.ideal_bits += block_sum;
            block_sum = 0;
        }
    }
    return t;
}

}  // namespace ari::research
