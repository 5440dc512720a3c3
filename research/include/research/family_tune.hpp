// The parameter search for any model family: a pattern search over the
// parameters the family declares, from a start point, minimising the total
// coded size of the files. Each round codes every parameter one step up
// and one step down (within its range, and what family::check accepts);
// the best improvement is taken, ties to the earlier parameter; a round
// without one halves every step; the search ends at steps of 1 without
// improvement or after `max_evals` distinct value sets. A round's
// candidates are coded in parallel and taken in order, so the result and
// the log are the same for any number of jobs. A budget or a cancel flag
// ends it between rounds, at a point that depends on timing.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "models/family.hpp"

namespace ari::research {

struct family_evaluation {
    models::values settings;
    std::uint64_t total = 0;  // coded bytes over the files
};

struct family_tune_options {
    const models::family* fam = nullptr;
    models::values start;          // must satisfy fam->check
    std::uint32_t max_evals = 200;  // the start included
    unsigned jobs = 0;              // 0: one per hardware thread
    double budget_seconds = 0;      // 0: none; else no round starts after this many seconds
    const std::atomic<bool>* cancel = nullptr;  // when set, no further round starts
};

// converged: steps of 1 without improvement; evaluations: max_evals reached.
enum class family_tune_stop { converged, evaluations, budget, cancelled };

struct family_tune_result {
    models::values best;
    std::vector<std::uint64_t> best_sizes, start_sizes;  // per file
    std::uint64_t best_total = 0, start_total = 0;
    std::vector<family_evaluation> log;  // every evaluation, in order
    family_tune_stop stop = family_tune_stop::converged;
};

// Requires at least one file. The start is always coded. Throws what the
// family's encode throws.
family_tune_result tune_family(std::span<const std::vector<std::uint8_t>> files, const family_tune_options& o);

}  // namespace ari::research
