// A search for the settings that minimise the total ari size over a set of
// buffers, starting from given settings (usually a built-in variant).
//
// The search: pattern search on the integer fields (each field one step up
// and one down from the current point, plus the sum of the last round's
// improving steps), moving to the best improvement, halving the steps when
// none improves; at steps of 1 with no improvement, a restart from 8 random
// points around the best so far, drawn from the seed, within 2, 4, 8 or 16
// times the first steps. Only the fields that matter are searched:
// initial_weight and both limits, and for adaptive settings also target,
// rate and dead_zone. Every candidate lies within the exact ranges of
// codec/settings_range.hpp.
//
// Determinism: each round's candidates depend only on earlier results, and
// the decision reads the round's results in candidate order; threads only
// evaluate. So for a given start, inputs, seed and max_evals the result is
// the same for any number of jobs. A time budget or a cancel stops the
// search early, at a point that depends on timing; the result is then the
// best of what was evaluated.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "codec/variant_settings.hpp"

namespace ari::research {

// The ari size of one buffer under one settings (coded in memory).
using size_function = std::function<std::uint64_t(const variant_settings&, std::span<const std::uint8_t>)>;

struct tune_progress {
    std::uint32_t evaluations;   // done so far, the start's included
    std::uint32_t max_evals;     // 0: no limit
    double seconds;              // since the start
    std::uint64_t best_total;    // best total ari size so far
    std::uint64_t start_total;   // the start's total ari size
    variant_settings best;
};

struct tune_options {
    variant_settings start = adaptive_settings;  // must satisfy settings_exact
    std::uint64_t seed = 1;
    std::uint32_t max_evals = 200;  // evaluations, the start's included; 0: no limit
    double budget_seconds = 0;      // 0: no limit
    unsigned jobs = 0;              // threads evaluating; 0: one per core
    // Checked between evaluations; when it turns true the search stops with
    // the best found so far (the CLI sets it from a SIGINT handler).
    const std::atomic<bool>* cancel = nullptr;
    // Called on the calling thread after every round.
    std::function<void(const tune_progress&)> progress;
    // Defaults to ari_coded_size (the fastest exact model path); tests may
    // put a counting or failing function in here.
    size_function coded_size;
};

// exhausted: 1000 rounds in a row found nothing new to evaluate.
enum class tune_stop { evaluations, budget, cancelled, exhausted };

struct tune_result {
    variant_settings best;
    std::uint64_t best_total = 0;
    std::uint64_t start_total = 0;
    std::vector<std::uint64_t> best_sizes;   // per input, in the inputs' order
    std::vector<std::uint64_t> start_sizes;
    std::uint32_t evaluations = 0;  // distinct settings coded, the start's included
    double seconds = 0;
    tune_stop stop = tune_stop::evaluations;
};

// best_total <= start_total always. Throws std::invalid_argument when
// options.start is out of range or inputs is empty, or when neither a limit
// on evaluations nor a budget nor a cancel flag is given; lets
// std::length_error from the size function through. The start is always
// evaluated, even when cancel is already set.
tune_result tune(std::span<const std::span<const std::uint8_t>> inputs, const tune_options& options);

}  // namespace ari::research
