#include "codec/fast_model.hpp"

#include <algorithm>
#include <cassert>

#include "codec/weight_adapt.hpp"
#include "fast_kernels.hpp"

namespace ari {
namespace {

const fast_kernels& kernels_for(model_path path) {
    if (path == model_path::plain) path = model_path_available(model_path::avx2) ? model_path::avx2 : model_path::portable;
    if (path == model_path::avx2 && model_path_available(model_path::avx2)) return avx2_kernels;
    return portable_kernels;
}

// halve_counts on 16-bit counts, with the group sums and the total redone.
std::uint32_t halve(std::uint16_t* counts, std::uint16_t* groups) {
    std::uint32_t total = 0;
    for (int g = 0; g < 16; ++g) {
        std::uint32_t sum = 0;
        for (int k = 16 * g; k < 16 * g + 16; ++k) {
            counts[k] = static_cast<std::uint16_t>(((counts[k] - 1u) >> 1) + 1u);
            sum += counts[k];
        }
        groups[g] = static_cast<std::uint16_t>(sum);
        total += sum;
    }
    return total;
}

void set_weight(fast_model& m, std::uint16_t w) {
    m.weight = w;
    m.neg_weight = static_cast<std::int16_t>(-static_cast<std::int32_t>(w));
}

}  // namespace

void model_reset(fast_model& m, const variant_settings& settings, model_path path) {
    assert(fast_model_supports(settings));
    std::fill(std::begin(m.order0_counts), std::end(m.order0_counts), std::uint16_t{1});
    std::fill(&m.order1_counts[0][0], &m.order1_counts[0][0] + 256 * 256, std::uint16_t{1});
    std::fill(std::begin(m.order0_groups), std::end(m.order0_groups), std::uint16_t{16});
    std::fill(&m.order1_groups[0][0], &m.order1_groups[0][0] + 256 * 16, std::uint16_t{16});
    std::fill(std::begin(m.order1_totals), std::end(m.order1_totals), std::uint16_t{256});
    m.order0_total = 256;
    m.mixed_total = 256;
    set_weight(m, settings.initial_weight);
    m.context = 0;
    m.groups_ready = false;
    m.run_ready = false;
    m.run_cum = m.run_freq = m.run_total = 0;
    m.coded_cum = m.coded_freq = 0;
    m.settings = settings;
    m.kernels = &kernels_for(path);
}

coded_range model_encode_range(fast_model& m, std::uint8_t b) {
    const coded_range r = m.run_ready && b == m.context ? coded_range{m.run_cum, m.run_freq, m.run_total}
                                                         : m.kernels->encode_range(m, b);
    m.coded_cum = r.cum;
    m.coded_freq = r.freq;
    m.mixed_total = r.total;
    return r;
}

std::uint32_t model_mix(fast_model& m) {
    m.groups_ready = false;
    if (m.run_ready)
        m.mixed_total = m.run_total;
    else if (m.weight == 0)
        m.mixed_total = m.order0_total;
    else if (m.weight == WEIGHT_ONE)
        m.mixed_total = order1_total(m);
    else {
        m.mixed_total = m.kernels->mix_groups(m);
        m.groups_ready = true;
    }
    return m.mixed_total;
}

bool model_find_symbol(fast_model& m, std::uint32_t target, symbol_range& out) {
    if (target >= m.mixed_total) return false;
    if (m.run_ready && target - m.run_cum < m.run_freq) {
        out = {m.context, m.run_cum, m.run_cum + m.run_freq};
    } else {
        const bool blending = m.weight != 0 && m.weight != WEIGHT_ONE;
        if (blending && !m.groups_ready) {
            m.kernels->mix_groups(m);
            m.groups_ready = true;
        }
        out = m.kernels->find(m, target);
    }
    m.coded_cum = out.cum;
    m.coded_freq = out.upper - out.cum;
    return true;
}

// mix_model's update on the kept totals. A step that codes its own context
// with no halving and no weight change leaves the next mixed table equal to
// this one but at entry b, so the next step can reuse b's cumulative
// frequency; its frequency and the total are patched here.
void model_update(fast_model& m, std::uint8_t b) {
    const std::uint8_t c = m.context;
    const std::uint32_t total0 = m.order0_total;
    const std::uint32_t total1 = m.order1_totals[c];
    bool same_table = b == c;
    if (m.settings.adaptive) {
        const std::uint16_t w = weight_step(m.settings.adapt, m.weight, m.order0_counts[b], total0,
                                            m.order1_counts[c][b], total1);
        same_table = same_table && w == m.weight;
        set_weight(m, w);
    }
    if (total0 > m.settings.order0_limit) {
        m.order0_total = halve(m.order0_counts, m.order0_groups);
        same_table = false;
    }
    if (total1 > m.settings.order1_limit) {
        m.order1_totals[c] = static_cast<std::uint16_t>(halve(m.order1_counts[c], m.order1_groups[c]));
        same_table = false;
    }
    ++m.order0_counts[b];
    ++m.order0_groups[b >> 4];
    ++m.order0_total;
    ++m.order1_counts[c][b];
    ++m.order1_groups[c][b >> 4];
    ++m.order1_totals[c];
    m.context = b;
    m.run_ready = same_table;
    if (same_table) {
        const std::uint32_t freq = blend(m.order0_counts[b], m.order1_counts[b][b], m.weight);
        m.run_cum = m.coded_cum;
        m.run_total = m.mixed_total - m.coded_freq + freq;
        m.run_freq = freq;
    }
}

}  // namespace ari
