/*
 * Searches a model family's parameters for the settings that code a set of files in the fewest
 * bytes. It works in rounds around a centre: each round proposes the neighbours one step away in
 * each parameter, codes the unseen ones in parallel and logs them in proposal order. A better
 * neighbour becomes the centre; a round without one halves the steps. A cache keyed by settings
 * links the two halves, since evaluate fills it and the search takes its comparisons and final
 * figures from it.
 */
#include "research/family_tune.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>

#include "support/job_arena.hpp"

namespace ari::research {

namespace {

struct sized {
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
};

}  // namespace

family_tune_result tune_family(std::span<const std::vector<std::uint8_t>> files, const family_tune_options& o) {
    if (files.empty()) throw std::invalid_argument("tune_family needs at least one file");
    const models::family& f = *o.fam;
    const auto params = f.parameters();
    support::job_arena jobs(o.jobs);
    std::map<models::values, sized> cache;
    family_tune_result r;

    // Codes the candidates not yet known, in parallel, and logs them in order.
    const auto evaluate = [&](const std::vector<models::values>& candidates) {
        // A candidate beyond max_evals is dropped here and stays out of the cache, so the search
        // below looks its results up with find. One repeated within a round is coded once.
        std::vector<models::values> fresh;
        for (const auto& c : candidates)
            if (!cache.count(c) && std::find(fresh.begin(), fresh.end(), c) == fresh.end() &&
                r.log.size() + fresh.size() < o.max_evals)
                fresh.push_back(c);
        std::vector<sized> results(fresh.size(), sized{std::vector<std::uint64_t>(files.size()), 0});
        jobs.arena().execute([&] {
            tbb::parallel_for(std::size_t{0}, fresh.size() * files.size(), [&](std::size_t k) {
                // k counts every candidate and file pair: with 3 files, k = 7 is candidate 2, file
                // 1. Each pair writes its own element of the presized results, so the tasks need
                // no lock.
                const std::size_t c = k / files.size(), file = k % files.size();
                const std::uint64_t n = f.encode(files[file], fresh[c]).size();
                results[c].sizes[file] = n;
            });
        });
        for (std::size_t c = 0; c < fresh.size(); ++c) {
            sized& s = results[c];
            for (const std::uint64_t n : s.sizes) s.total += n;
            r.log.push_back({fresh[c], s.total});
            cache.emplace(fresh[c], std::move(s));
        }
    };
    models::values centre = o.start;
    // Coded before the clock starts, so even a tiny budget leaves a result to return.
    evaluate({centre});
    std::vector<std::int64_t> steps;
    // An eighth of the range but at least 1: a range of 0..100 starts at 12 and is later halved to
    // 6, 3 and 1.
    for (const auto& p : params) steps.push_back(std::max<std::int64_t>(1, (p.max - p.min) / 8));
    const auto started = std::chrono::steady_clock::now();
    const auto out_of_time = [&] {
        return o.budget_seconds > 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >= o.budget_seconds;
    };
    r.stop = family_tune_stop::evaluations;
    while (r.log.size() < o.max_evals) {
        if (o.cancel && o.cancel->load()) {
            r.stop = family_tune_stop::cancelled;
            break;
        }
        if (out_of_time()) {
            r.stop = family_tune_stop::budget;
            break;
        }
        std::vector<models::values> round;
        for (std::size_t i = 0; i < params.size(); ++i)
            for (const int sign : {1, -1}) {
                models::values c = centre;
                c[i] = std::clamp(c[i] + sign * steps[i], params[i].min, params[i].max);
                if (c != centre && f.check(c).empty()) round.push_back(c);
            }
        evaluate(round);
        // Points at a key inside the cache, which std::map keeps in place. The comparisons are
        // strict, so a tie never moves the centre and the search cannot circle among equal totals.
        const models::values* better = nullptr;
        for (const auto& c : round) {
            const auto it = cache.find(c);
            if (it != cache.end() && it->second.total < cache.at(centre).total &&
                (!better || it->second.total < cache.at(*better).total))
                better = &it->first;
        }
        if (better) {
            centre = *better;
            continue;
        }
        if (std::all_of(steps.begin(), steps.end(), [](std::int64_t s) { return s == 1; })) {
            r.stop = family_tune_stop::converged;
            break;
        }
        for (auto& s : steps) s = std::max<std::int64_t>(1, s / 2);
    }
    r.best = centre;
    r.best_sizes = cache.at(centre).sizes;
    r.best_total = cache.at(centre).total;
    r.start_sizes = cache.at(o.start).sizes;
    r.start_total = cache.at(o.start).total;
    return r;
}

}  // namespace ari::research
