/*
 * Resets and halves the fast model's count tables, leaving each group sum and total equal to what
 * the counts beneath it add up to, because the coding steps read those sums and do not add the
 * counts again.
 */
#include "fast_model.hpp"

#include <algorithm>

#include "codec/model_rules.hpp"

namespace ari {
namespace {

void reset_table(count_table& t) {
    std::fill(std::begin(t.counts), std::end(t.counts), std::uint16_t{1});
    std::fill(std::begin(t.groups), std::end(t.groups), std::uint16_t{16});
    // 256 counts of 1, held as 16 groups of 16.
    t.total = 256;
}

}  // namespace

void reset_order0(fast_model& m) { reset_table(m.order0); }

void reset_order1(fast_model& m) {
    for (count_table& row : m.order1) reset_table(row);
}

// halve_counts on 16-bit counts, with the groups and the total redone.
void halve_table(count_table& t) {
    std::uint32_t total = 0;
    for (int g = 0; g < 16; ++g) {
        std::uint32_t sum = 0;
        for (int k = 16 * g; k < 16 * g + 16; ++k) {
            t.counts[k] = halved(t.counts[k]);
            sum += t.counts[k];
        }
        t.groups[g] = static_cast<std::uint16_t>(sum);
        total += sum;
    }
    t.total = static_cast<std::uint16_t>(total);
}

}  // namespace ari
