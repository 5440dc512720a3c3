#include "fast_model.hpp"

#include <algorithm>

namespace ari {
namespace {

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

void reset_order0(fast_model& m) {
    std::fill(std::begin(m.order0_counts), std::end(m.order0_counts), std::uint16_t{1});
    std::fill(std::begin(m.order0_groups), std::end(m.order0_groups), std::uint16_t{16});
    m.order0_total = 256;
}

void reset_order1(fast_model& m) {
    std::fill(&m.order1_counts[0][0], &m.order1_counts[0][0] + 256 * 256, std::uint16_t{1});
    std::fill(&m.order1_groups[0][0], &m.order1_groups[0][0] + 256 * 16, std::uint16_t{16});
    std::fill(std::begin(m.order1_totals), std::end(m.order1_totals), std::uint16_t{256});
}

void halve_order0(fast_model& m) { m.order0_total = halve(m.order0_counts, m.order0_groups); }

void halve_row(fast_model& m, std::uint8_t row) {
    m.order1_totals[row] = static_cast<std::uint16_t>(halve(m.order1_counts[row], m.order1_groups[row]));
}

}  // namespace ari
