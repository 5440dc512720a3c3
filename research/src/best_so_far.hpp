// The best-so-far line of a search's plot, shared by the seed's and the
// families' tune charts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ari::research {

struct best_so_far_line {
    std::vector<double> xs, ys;  // evaluation number (from 1) and best total
    std::size_t best_at = 0;     // the first evaluation that reached the best
};

// A step line over the evaluations' totals: flat while none improves, a
// drop at each that does, and flat on to evaluation `n` after the last.
// Empty for no evaluations.
template <class Evaluation>
best_so_far_line best_so_far(std::span<const Evaluation> log, double n) {
    best_so_far_line line;
    std::uint64_t so_far = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::uint64_t t = log[i].total;
        if (i > 0 && t >= so_far) continue;
        if (i > 0) {
            line.xs.push_back(static_cast<double>(i) + 1);
            line.ys.push_back(static_cast<double>(so_far));
        }
        so_far = t;
        line.best_at = i;
        line.xs.push_back(static_cast<double>(i) + 1);
        line.ys.push_back(static_cast<double>(t));
    }
    if (!log.empty()) {
        line.xs.push_back(n);
        line.ys.push_back(static_cast<double>(so_far));
    }
    return line;
}

}  // namespace ari::research
