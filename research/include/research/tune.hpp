// A search for the settings that minimise the total ari size over a set of
// buffers, over the whole space: fixed and adaptive weights alike.
//
// The search runs local pattern searches from many starts. The starts, in
// this order: the given start (the base), each built-in variant, then
// alternately a quasi-random point spread over the full ranges (a Halton
// sequence shifted by the seed; limits and dead zone drawn by octaves,
// the rate as a fraction of its bound, every second one with a fixed
// weight) and a random point near the best so far (within 2, 4, 8 or 16
// times the first steps). The base and the built-ins are always coded, so
// the result is never larger than any of them.
//
// A local search polls its centre's neighbours: each searched field one step
// up and one down, and the same point with the weight's adaptation switched
// (a fixed weight keeps the initial weight; an adaptive one starts from it).
// It moves to the best neighbour that improves on the centre and doubles that
// field's step; when none improves it halves every step, and at steps of 1 it
// ends. A search whose steps have been halved four times ends early when its
// centre is more than 0.5 % above the best so far. A fixed weight searches
// initial_weight and both limits; an adaptive one also target, rate and
// dead_zone. Every candidate lies within the exact ranges of
// ari/settings_range.hpp; a fixed weight's candidates carry the built-in
// weight-step fields, which it does not read.
//
// Parallel and deterministic: candidates are numbered in the order they are
// proposed, and candidate k is proposed knowing the results of candidates
// 0..k - TUNE_LAG (the first TUNE_LAG knowing none). Results are taken in
// candidate order, one at a time, whatever order the threads finish them in.
// So up to TUNE_LAG candidates are coded at once, every thread stays busy
// (a slow one at the head leaves the others work), and for a given
// start, inputs, seed and max_evals the result is the same for any number of
// jobs. A time budget or a cancel stops the search at a point that depends on
// timing; the result is then the best of what was taken.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ari/variant_settings.hpp"

namespace ari::research {

// Candidates proposed ahead of the results taken; more jobs than this gain nothing.
inline constexpr unsigned TUNE_LAG = 64;

// The ari size of one buffer under one settings (coded in memory).
using size_function = std::function<std::uint64_t(const variant_settings&, std::span<const std::uint8_t>)>;

struct tune_progress {
    std::uint32_t evaluations;   // taken so far
    std::uint32_t max_evals;     // the limit, at least the base and built-ins (0: none)
    double budget_seconds;       // 0: none
    double seconds;              // since the start
    std::uint64_t best_total;    // best total ari size so far
    std::uint64_t start_total;   // the start's total ari size
    variant_settings best;
};

// One coded candidate, in the order the search takes them.
struct tune_evaluation {
    std::uint32_t index;  // 0, 1, 2, ...
    variant_settings settings;
    std::uint64_t total;  // over all inputs
    double seconds;       // since the start, when its coding ended
    std::size_t start;    // index into tune_result::starts of the search that proposed it
    std::string start_name;
};

struct tune_options {
    variant_settings start = adaptive_settings;  // must satisfy settings_exact
    std::uint64_t seed = 1;
    // Evaluations, the base and built-ins included (always coded, even when
    // this is smaller); 0: no limit.
    std::uint32_t max_evals = 200;
    double budget_seconds = 0;      // 0: no limit
    unsigned jobs = 0;              // threads coding; 0: one per core
    // Checked between evaluations; when it turns true the search stops with
    // the best found so far (the CLI sets it from a SIGINT handler).
    const std::atomic<bool>* cancel = nullptr;
    // Both called on the calling thread: `evaluated` for every evaluation
    // in the order taken, `progress` after each batch of them.
    std::function<void(const tune_progress&)> progress;
    std::function<void(const tune_evaluation&)> evaluated;
    // Defaults to ari_coded_size (the fastest exact model path); tests may
    // put a counting or failing function in here.
    size_function coded_size;
};

// exhausted: no start gives anything new to code.
enum class tune_stop { evaluations, budget, cancelled, exhausted };

enum class start_kind { base, builtin, quasi_random, near_best };

// One start and how far its local search got.
struct tune_start {
    std::string name;  // "base" (a base equal to a built-in goes by its name), a built-in's
                       // name, "quasi-random 3", "near the best 2"
    start_kind kind;
    variant_settings settings;
    std::uint64_t best_total = 0;  // the best its search reached (0: its start not yet coded)
    bool finished = false;         // its search ended: steps of 1 with no improvement, or pruned
    bool pruned = false;           // ended early, its centre well above the best so far
};

struct tune_result {
    variant_settings best;
    std::uint64_t best_total = 0;
    std::uint64_t start_total = 0;
    std::vector<std::uint64_t> best_sizes;   // per input, in the inputs' order
    std::vector<std::uint64_t> start_sizes;
    // builtin_variants' totals and sizes per input, in that order.
    std::array<std::uint64_t, 4> builtin_totals{};
    std::array<std::vector<std::uint64_t>, 4> builtin_sizes;
    std::vector<tune_start> starts;       // in the order they began
    std::size_t best_start = 0;           // which start's search proposed the best
    std::uint32_t best_evaluation = 0;    // its index among the evaluations
    std::uint32_t evaluations = 0;        // distinct settings coded and taken
    double seconds = 0;
    double busy_seconds = 0;              // the threads' time spent coding, summed
    unsigned jobs = 0;                    // threads used
    tune_stop stop = tune_stop::evaluations;
};

// best_total <= start_total and <= every built-in's total always. Throws
// std::invalid_argument when options.start is out of range or inputs is
// empty, or when neither a limit on evaluations nor a budget nor a cancel
// flag is given; lets exceptions from the size function or the callbacks
// through. The base and the built-ins are always coded, even when cancel is
// already set.
tune_result tune(std::span<const std::span<const std::uint8_t>> inputs, const tune_options& options);

}  // namespace ari::research
