// The scalar twin of fast_kernels_avx2.cpp: the same steps over the same
// groups of 16, in plain C++ for every machine.
#include <cassert>

#include "fast_kernels.hpp"

namespace ari {
namespace {

// Blends group g into out[0..15] and returns its sum.
template <class T>
std::uint32_t mix_group(const fast_model& m, int g, T* out) {
    const std::uint16_t* c0 = m.order0_counts + 16 * g;
    const std::uint16_t* c1 = m.order1_counts[m.context] + 16 * g;
    std::uint32_t sum = 0;
    for (int k = 0; k < 16; ++k) {
        const std::uint32_t f = blend(c0[k], c1[k], m.weight);
        out[k] = static_cast<T>(f);
        sum += f;
    }
    return sum;
}

coded_range encode_range(const fast_model& m, std::uint8_t b) {
    const int gb = b >> 4, kb = b & 15;
    const std::uint16_t* groups = nullptr;
    if (const std::uint16_t* table = sole_table(m, groups)) {
        std::uint32_t cum = 0;
        for (int g = 0; g < gb; ++g) cum += groups[g];
        for (int k = 16 * gb; k < b; ++k) cum += table[k];
        const std::uint32_t total = m.weight == 0 ? m.order0_total : order1_total(m);
        return {cum, table[b], total};
    }
    std::uint32_t below = 0, above = 0, entries[16];
    for (int g = 0; g < 16; ++g) {
        if (g == gb) continue;
        const std::uint32_t sum = group_untouched(m, g) ? 16 : mix_group(m, g, entries);
        (g < gb ? below : above) += sum;
    }
    mix_group(m, gb, entries);
    std::uint32_t cum = below;
    for (int k = 0; k < kb; ++k) cum += entries[k];
    std::uint32_t rest = above;
    for (int k = kb; k < 16; ++k) rest += entries[k];
    return {cum, entries[kb], cum + rest};
}

std::uint32_t mix_groups(fast_model& m) {
    std::uint32_t total = 0;
    for (int g = 0; g < 16; ++g) {
        const std::uint32_t sum = group_untouched(m, g) ? 16 : mix_group(m, g, m.mixed_freqs + 16 * g);
        m.mixed_groups[g] = static_cast<std::uint16_t>(sum);
        total += sum;
    }
    return total;
}

symbol_range find(const fast_model& m, std::uint32_t target) {
    assert(target < m.mixed_total);
    const std::uint16_t* groups = nullptr;
    const std::uint16_t* table = sole_table(m, groups);
    std::uint32_t cum = 0;
    int g = 0;
    while (g < 15 && target >= cum + groups[g]) cum += groups[g++];
    const int first = 16 * g;
    if (!table && group_untouched(m, g)) {
        const auto k = static_cast<int>(target - cum);
        return {static_cast<std::uint8_t>(first + k), target, target + 1};
    }
    const std::uint16_t* entries = (table ? table : m.mixed_freqs) + first;
    int k = 0;
    while (k < 15 && target >= cum + entries[k]) cum += entries[k++];
    return {static_cast<std::uint8_t>(first + k), cum, cum + entries[k]};
}

}  // namespace

const fast_kernels portable_kernels{encode_range, mix_groups, find};

}  // namespace ari
