/*
 * Codes each byte from a blend of two count tables, one over all bytes and one chosen by the byte
 * before. A step begins with model_mix, which stores the blended frequencies and three totals in
 * the model. The range lookups and model_update read those stored values, so they must follow a
 * model_mix with no count changed in between. model_update then counts the byte and makes it the
 * next context.
 */
#include "codec/mix_model.hpp"

#include <cassert>

#include "codec/model_rules.hpp"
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

std::uint32_t model_mix(mix_model& m) {
    const std::uint32_t* row = m.order1_counts[m.context];
    const std::int32_t w = m.weight;
    std::uint32_t t0 = 0, t1 = 0, tm = 0;
    for (int k = 0; k < 256; ++k) {
        t0 += m.order0_counts[k];
        t1 += row[k];
    }
    for (int k = 0; k < 256; ++k) {
        const std::uint32_t f = blend(m.order0_counts[k], row[k], w);
        m.mixed_freqs[k] = f;
        tm += f;
    }
    m.order0_total = t0;
    m.order1_total = t1;
    m.mixed_total = tm;
    return tm;
}

// With mixed frequencies starting 2, 3, 1, byte 1 gets cum 2 and upper 5: it owns the targets 2 to
// 4.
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

// The inverse of model_cumulative: in that example target 4 passes byte 0 (upper 2) and stops at
// byte 1 (upper 5). On false, out is untouched.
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
    for (auto& c : counts) c = halved(c);
}

void weight_adapt(mix_model& m, std::uint8_t b) {
    m.weight = weight_step(m.settings.adapt, m.weight, m.order0_counts[b], m.order0_total,
                           m.order1_counts[m.context][b], m.order1_total);
}

// The limit tests use the totals model_mix took, so a table halves exactly
// at the step that starts at limit + 1, and that step's increment lands on
// the halved table.
void model_update(mix_model& m, std::uint8_t b) {
    // The weight adapts first, from the counts that b was coded with; after a halving they would
    // no longer match the stored totals.
    if (m.settings.adaptive) weight_adapt(m, b);
    if (halving_due(m.order0_total, m.settings.order0_limit)) halve_counts(m.order0_counts);
    if (halving_due(m.order1_total, m.settings.order1_limit)) halve_counts(m.order1_counts[m.context]);
    m.order0_counts[b] += m.settings.increment;
    m.order1_counts[m.context][b] += m.settings.increment;
    m.context = b;
}

}  // namespace ari
