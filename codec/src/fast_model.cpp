#include "codec/fast_model.hpp"

#include <algorithm>
#include <cassert>

#include "fast_kernels.hpp"

namespace ari {
namespace {

const fast_kernel& kernel_for(model_path path) {
    if (path == model_path::avx2 && model_path_available(model_path::avx2)) return avx2_kernel;
    if (path == model_path::portable) return portable_kernel;
    return model_path_available(model_path::avx2) ? avx2_kernel : portable_kernel;
}

// halve_counts on 16-bit counts; returns the new total and redoes the groups.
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

}  // namespace

void fast_halve_order0(fast_model& m) { m.order0_total = halve(m.order0_counts, m.order0_groups); }

void fast_halve_row(fast_model& m, std::uint8_t row) {
    m.order1_totals[row] = static_cast<std::uint16_t>(halve(m.order1_counts[row], m.order1_groups[row]));
}

void model_reset(fast_model& m, const variant_settings& settings, model_path path) {
    assert(fast_model_supports(settings));
    std::fill(std::begin(m.order0_counts), std::end(m.order0_counts), std::uint16_t{1});
    std::fill(&m.order1_counts[0][0], &m.order1_counts[0][0] + 256 * 256, std::uint16_t{1});
    std::fill(std::begin(m.order0_groups), std::end(m.order0_groups), std::uint16_t{16});
    std::fill(&m.order1_groups[0][0], &m.order1_groups[0][0] + 256 * 16, std::uint16_t{16});
    std::fill(std::begin(m.order1_totals), std::end(m.order1_totals), std::uint16_t{256});
    m.order0_total = 256;
    fast_set_weight(m, settings.initial_weight);
    m.context = 0;
    m.run_ready = false;
    m.repeat_byte = NO_REPEAT_BYTE;
    m.run_cum = m.run_freq = m.run_total = 0;
    m.settings = settings;
    m.kernel = &kernel_for(path);
    m.steps = &m.kernel->steps[settings.adaptive ? 1 : 0][static_cast<int>(kind_of(m.weight))];
    m.table_steps = &m.kernel->tables[settings.adaptive ? 1 : 0][static_cast<int>(kind_of(m.weight))];
    m.magics = exact_magics();
}

coded_range fast_model_range(const fast_model& m, std::uint8_t b) { return m.kernel->range(m, b); }

bool fast_model_find(const fast_model& m, std::uint32_t target, decoded_symbol& out) {
    return m.kernel->find(m, target, out);
}

}  // namespace ari
