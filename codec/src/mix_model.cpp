#include "codec/mix_model.hpp"

#include <cassert>

#include "codec/weight_adapt.hpp"

namespace ari {

void model_reset(mix_model& m, const variant_settings& settings) {
    for (auto& c : m.order0_counts) c = 1;
    for (auto& row : m.order1_counts)
        for (auto& c : row) c = 1;
    m.context = 0;
    m.weight = settings.initial_weight;
    m.settings = settings;
}

// Each frequency is c0 + floor((c1 - c0) * weight / 32768). The product is
// below 2^28 in magnitude (counts stay under 2^13 with weight <= 2^15), and
// >> on a negative int is arithmetic in C++20, so -1 * w >> 15 is -1.
std::uint32_t model_mix(mix_model& m) {
    const std::uint32_t* row = m.order1_counts[m.context];
    const std::int32_t w = m.weight;
    std::uint32_t t0 = 0, t1 = 0, tm = 0;
    for (int k = 0; k < 256; ++k) {
        t0 += m.order0_counts[k];
        t1 += row[k];
    }
    for (int k = 0; k < 256; ++k) {
        const auto diff = static_cast<std::int32_t>(row[k] - m.order0_counts[k]);
        const auto f = m.order0_counts[k] + static_cast<std::uint32_t>((diff * w) >> 15);
        m.mixed_freqs[k] = f;
        tm += f;
    }
    m.order0_total = t0;
    m.order1_total = t1;
    m.mixed_total = tm;
    return tm;
}

symbol_range model_cumulative(const mix_model& m, std::uint8_t b) {
    std::uint32_t cum = 0;
    for (int k = 0; k < b; ++k) cum += m.mixed_freqs[k];
    return {b, cum, cum + m.mixed_freqs[b]};
}

coded_range model_encode_range(mix_model& m, std::uint8_t b) {
    const std::uint32_t total = model_mix(m);
    const symbol_range s = model_cumulative(m, b);
    return {s.cum, s.upper - s.cum, total};
}

bool model_find_symbol(const mix_model& m, std::uint32_t target, symbol_range& out) {
    if (target >= m.mixed_total) return false;
    std::uint32_t cum = 0;
    for (int k = 0; k < 256; ++k) {
        const std::uint32_t upper = cum + m.mixed_freqs[k];
        if (target < upper) {
            out = {static_cast<std::uint8_t>(k), cum, upper};
            return true;
        }
        cum = upper;
    }
    assert(false && "mixed_total differs from the sum of mixed_freqs");
    return false;
}

void halve_counts(std::uint32_t (&counts)[256]) {
    for (auto& c : counts) c = ((c - 1u) >> 1) + 1u;
}

void weight_adapt(mix_model& m, std::uint8_t b) {
    m.weight = weight_step(m.settings.adapt, m.weight, m.order0_counts[b], m.order0_total,
                           m.order1_counts[m.context][b], m.order1_total);
}

// The limit tests are strict and use the totals model_mix took, so a table
// halves exactly at the step that starts at limit + 1, and that step's
// increment lands on the halved table.
void model_update(mix_model& m, std::uint8_t b) {
    if (m.settings.adaptive) weight_adapt(m, b);
    if (m.order0_total > m.settings.order0_limit) halve_counts(m.order0_counts);
    if (m.order1_total > m.settings.order1_limit) halve_counts(m.order1_counts[m.context]);
    ++m.order0_counts[b];
    ++m.order1_counts[m.context][b];
    m.context = b;
}

}  // namespace ari
