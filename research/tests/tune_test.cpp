/*
 * Checks tune, which searches for the coder settings with the smallest total coded size over a set
 * of inputs. A fixture holds two generated inputs; a test fills in options, lets callbacks record
 * what the search reports, and compares the result with that record, with sizes coded again here,
 * or with runs on other thread counts. Some tests replace the coder through coded_size, which can
 * run on several threads at once, so counts shared there are atomic or under a mutex. The rest
 * covers the built-ins being coded first, the evaluation limit, cancelling, exceptions and refused
 * arguments.
 */
#include "research/tune.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "ari/ari_file.hpp"
#include "ari/settings_string.hpp"
#include "test_inputs.hpp"

namespace ari::research {
namespace {

class Tune : public ::testing::Test {
protected:
    std::vector<test::bytes> data{test::runs_and_noise(24000, 4), test::weight_clamps()};
    // Views into the buffers of data, so data must be declared first (members are initialized in
    // declaration order) and must not be resized while a test runs.
    std::vector<std::span<const std::uint8_t>> inputs{data.begin(), data.end()};

    // Fields not set here keep their defaults; tests add callbacks, a size function or a cancel
    // flag to the returned copy.
    tune_options options(const variant_settings& start, std::uint64_t seed, std::uint32_t evals, unsigned jobs) {
        tune_options o;
        o.start = start;
        o.seed = seed;
        o.max_evals = evals;
        o.jobs = jobs;
        return o;
    }
    tune_result run(const variant_settings& start, std::uint64_t seed, std::uint32_t evals, unsigned jobs) {
        return tune(inputs, options(start, seed, evals, jobs));
    }
    // Coded here, not through the search.
    std::uint64_t coded_total(const variant_settings& s) const {
        // Sums over the same inputs the search is given, so the result compares directly with the
        // totals tune reports.
        std::uint64_t total = 0;
        for (const auto& d : data) total += ari_coded_size(s, d);
        return total;
    }
};

// The part of an evaluation that must be equal between runs. The elapsed seconds are left out,
// since they differ from run to run even when the search is the same.
struct logged {
    std::uint32_t index;
    variant_settings settings;
    std::uint64_t total;
    std::size_t start;
    bool operator==(const logged&) const = default;
};

TEST_F(Tune, SameSeedAndEvaluationsGiveTheSameSearchWhateverTheJobs) {
    // 100 evaluations take the search past the base and the built-ins into
    // several quasi-random and near-the-best starts on these small inputs.
    std::vector<logged> logs[3];
    tune_result results[3];
    const unsigned jobs[3] = {1, 8, 3};
    for (int k = 0; k < 3; ++k) {
        tune_options o = options(adaptive_settings, 7, 100, jobs[k]);
        // k is captured by value to pick this run's log. The push_back takes no lock, so it relies
        // on tune not making overlapping calls to evaluated.
        o.evaluated = [&, k](const tune_evaluation& e) {
            logs[k].push_back({e.index, e.settings, e.total, e.start});
        };
        results[k] = tune(inputs, o);
    }
    // Run 0, with a single job, is the reference for the runs with 8 and 3.
    for (int k = 1; k < 3; ++k) {
        SCOPED_TRACE(jobs[k]);
        EXPECT_EQ(results[k].best, results[0].best)
            << format_settings(results[k].best) << " vs " << format_settings(results[0].best);
        EXPECT_EQ(results[k].best_total, results[0].best_total);
        EXPECT_EQ(results[k].best_sizes, results[0].best_sizes);
        EXPECT_EQ(results[k].best_start, results[0].best_start);
        EXPECT_EQ(results[k].evaluations, results[0].evaluations);
        // Compares order as well as content: an evaluation reported in order of completion rather
        // than of proposal would make the logs differ.
        EXPECT_TRUE(logs[k] == logs[0]);
        // Stops here on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(results[k].starts.size(), results[0].starts.size());
        for (std::size_t i = 0; i < results[0].starts.size(); ++i)
            EXPECT_EQ(results[k].starts[i].best_total, results[0].starts[i].best_total) << i;
    }
    EXPECT_EQ(results[0].evaluations, 100u);
    EXPECT_EQ(results[0].stop, tune_stop::evaluations);
    // The base and the four built-ins take at most five starts, so more than six proves that later
    // kinds of start were compared too.
    EXPECT_GT(results[0].starts.size(), 6u);  // past the base-and-built-ins

    // The same comparison from another base and seed, with a short limit of 25 evaluations.
    const tune_result blend_one = run(blend_settings, 3, 25, 1), blend_three = run(blend_settings, 3, 25, 3);
    EXPECT_EQ(blend_one.best, blend_three.best);
    EXPECT_EQ(blend_one.best_total, blend_three.best_total);
    EXPECT_EQ(blend_one.evaluations, blend_three.evaluations);
}

TEST_F(Tune, FromEveryBuiltInEndsAtOrBelowTheBestBuiltIn) {
    std::uint64_t best_builtin = UINT64_MAX;
    for (const auto& b : builtin_variants) best_builtin = std::min(best_builtin, coded_total(b.settings));
    for (const auto& [name, start] : builtin_variants) {
        SCOPED_TRACE(name);
        std::vector<logged> log;
        tune_options o = options(start, 1, 60, 4);
        o.evaluated = [&](const tune_evaluation& e) { log.push_back({e.index, e.settings, e.total, e.start}); };
        const tune_result r = tune(inputs, o);
        // Holds however poor the start is, since the built-ins are themselves evaluated and the
        // result is the least total seen.
        EXPECT_LE(r.best_total, best_builtin);
        EXPECT_LE(r.best_total, r.start_total);
        for (std::size_t b = 0; b < builtin_variants.size(); ++b)
            EXPECT_EQ(r.builtin_totals[b], coded_total(builtin_variants[b].settings)) << builtin_variants[b].name;
        // The base is the first start, under its own name, then the other built-ins.
        ASSERT_GE(r.starts.size(), 4u);
        EXPECT_EQ(r.starts[0].name, name);
        EXPECT_EQ(r.starts[0].settings, start);
        // The start named as the best's origin proposed it.
        ASSERT_EQ(log.size(), r.evaluations);
        ASSERT_LT(r.best_start, r.starts.size());
        EXPECT_EQ(log[r.best_evaluation].settings, r.best);
        EXPECT_EQ(log[r.best_evaluation].start, r.best_start);
        EXPECT_LE(r.starts[r.best_start].best_total, r.starts[0].best_total);
    }
}

TEST_F(Tune, ResultReproducesThroughTheAriFile) {
    for (const auto& [name, start] : builtin_variants) {
        const tune_result r = run(start, 1, 40, 4);
        EXPECT_TRUE(settings_exact(r.best)) << name;
        // Takes the settings through their text form before coding, so a field that the text lost
        // or rounded would show up here or in the sizes below.
        const variant_settings again = parse_settings(format_settings(r.best));
        ASSERT_EQ(again, r.best) << name;
        std::uint64_t total = 0, start_total = 0;
        for (std::size_t i = 0; i < data.size(); ++i) {
            // Makes the whole file, not just its size: the length must equal what the search
            // counted for this input, and the bytes must decode with the reparsed settings.
            const auto ari = ari_compress(again, data[i]);
            EXPECT_EQ(ari.size(), r.best_sizes[i]) << name << " input " << i;
            EXPECT_EQ(ari_compress(start, data[i]).size(), r.start_sizes[i]) << name << " input " << i;
            total += ari.size();
            start_total += r.start_sizes[i];
            std::vector<std::uint8_t> back;
            ASSERT_EQ(ari_decompress(again, ari, back), decode_status::ok) << name;
            EXPECT_EQ(back, data[i]) << name;
        }
        EXPECT_EQ(total, r.best_total) << name;
        EXPECT_EQ(start_total, r.start_total) << name;
    }
}

TEST_F(Tune, FindsAGainOnTheseInputs) {
    // The built-in constants were found on a different file; a short search
    // must improve on the best of them here.
    const tune_result r = run(adaptive_settings, 1, 40, 4);
    EXPECT_LT(r.best_total, r.start_total);
    EXPECT_LT(r.best_total, *std::min_element(r.builtin_totals.begin(), r.builtin_totals.end()));
}

TEST_F(Tune, EveryEvaluationIsReportedOnceInOrderWithItsTrueSize) {
    std::vector<tune_evaluation> log;
    tune_options o = options(blend_settings, 3, 80, 4);
    o.evaluated = [&](const tune_evaluation& e) { log.push_back(e); };
    const tune_result r = tune(inputs, o);
    ASSERT_EQ(log.size(), 80u);
    ASSERT_EQ(r.evaluations, 80u);
    std::set<std::string> distinct;
    double last_seconds = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].index, i);
        EXPECT_TRUE(settings_exact(log[i].settings)) << i;
        EXPECT_EQ(log[i].total, coded_total(log[i].settings)) << i << " " << format_settings(log[i].settings);
        // at() throws on a start index out of range, so a bad index fails the test instead of
        // reading past the list.
        EXPECT_EQ(log[i].start_name, r.starts.at(log[i].start).name);
        EXPECT_GE(log[i].seconds, 0);
        EXPECT_LE(log[i].seconds, r.seconds);
        last_seconds = std::max(last_seconds, log[i].seconds);
        // A fixed weight does not read the weight step's fields: such
        // settings differing only there are one evaluation.
        variant_settings k = log[i].settings;
        if (!k.adaptive) k.adapt = weight_params{};
        // The text form serves as the key, so two evaluations of equivalent settings would
        // collapse into one and leave the set smaller than the log.
        distinct.insert(format_settings(k));
    }
    EXPECT_EQ(distinct.size(), log.size());
    // The first least total in the log is the result.
    const auto least = std::min_element(log.begin(), log.end(),
                                        [](const tune_evaluation& a, const tune_evaluation& b) { return a.total < b.total; });
    EXPECT_EQ(least->total, r.best_total);
    EXPECT_EQ(least->settings, r.best);
    EXPECT_EQ(least->index, r.best_evaluation);
    // The base and the built-ins come first.
    EXPECT_EQ(log[0].settings, blend_settings);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(log[i].start, i);
}

TEST_F(Tune, SearchesBothFamiliesFromStartsSpreadOverTheFullRanges) {
    // Every point but the base 1 % worse: no search improves and each ends
    // early, so the starts follow one another quickly and their spread shows.
    tune_options o = options(adaptive_settings, 11, 3000, 2);
    // With two inputs the base totals 2000 and any other point 2020, so nothing can replace the
    // base as the best.
    o.coded_size = [](const variant_settings& s, std::span<const std::uint8_t>) {
        return std::uint64_t{s == adaptive_settings ? 1000u : 1010u};
    };
    const tune_result r = tune(inputs, o);
    std::size_t quasi = 0, quasi_adaptive = 0;
    bool low[6] = {}, high[6] = {};
    for (const auto& s : r.starts) {
        // rfind with position 0 matches only at the front, which makes this a test for the prefix.
        if (s.name.rfind("quasi-random ", 0) != 0) continue;
        ++quasi;
        const variant_settings& v = s.settings;
        quasi_adaptive += v.adaptive;
        // The first three values matter to both families; the last three are read only with an
        // adaptive weight.
        const std::int64_t values[6] = {v.initial_weight, v.order0_limit, v.order1_limit,
                                        v.adapt.target_prob, v.adapt.dead_zone, v.adapt.adapt_rate};
        // Lowest and highest eighth of each range (of the octaves for the
        // limits and the dead zone, of the bound for the rate).
        const bool lo[6] = {values[0] < 4096, values[1] < 512, values[2] < 512,
                            values[3] < 4096, values[4] < 4, values[5] * 8 < max_rate(v.adapt.dead_zone)};
        const bool hi[6] = {values[0] > 28672, values[1] > 32768, values[2] > 32768,
                            values[3] > 28672, values[4] > 8192, values[5] * 8 > 7 * max_rate(v.adapt.dead_zone)};
        for (int d = 0; d < 6; ++d) {
            // A fixed weight leaves the adapt fields unread, so their values there say nothing
            // about the spread.
            if (d >= 3 && !v.adaptive) continue;
            low[d] |= lo[d];
            high[d] |= hi[d];
        }
    }
    ASSERT_GE(quasi, 20u);
    // Half of the quasi-random starts are adaptive, rounded up: 11 of 21, or 10 of 20.
    EXPECT_EQ(quasi_adaptive, (quasi + 1) / 2);
    for (int d = 0; d < 6; ++d) {
        EXPECT_TRUE(low[d]) << d;
        EXPECT_TRUE(high[d]) << d;
    }
    EXPECT_TRUE(std::any_of(r.starts.begin(), r.starts.end(),
                            [](const tune_start& s) { return s.name.rfind("near the best ", 0) == 0; }));
}

// Starts near the best move every field at once: near a best at the largest
// order-1 limit, where the increment's range shrinks to 1, they must not
// leave the exact ranges either.
TEST_F(Tune, StartsNearTheBestStayWithinTheExactRanges) {
    tune_options o = options(adaptive_settings, 3, 6000, 2);
    // Counted inside the size function, which two jobs may call at the same time.
    std::atomic<int> inexact{0};
    o.coded_size = [&](const variant_settings& s, std::span<const std::uint8_t>) {
        if (!settings_exact(s)) ++inexact;
        // The size falls by one for each step up in the order-1 limit and rises with the
        // increment, which drives the search to the largest limit and a small increment. Adding
        // before subtracting keeps the unsigned value from wrapping: at MAX_LIMIT with an
        // increment of 1 it is 1001 per input.
        return std::uint64_t{MAX_LIMIT} + 1000 - s.order1_limit + s.increment;
    };
    const tune_result r = tune(inputs, o);
    EXPECT_EQ(r.best.order1_limit, MAX_LIMIT);
    EXPECT_EQ(inexact.load(), 0);
    std::size_t near = 0;
    for (const auto& st : r.starts) {
        EXPECT_TRUE(settings_exact(st.settings)) << st.name << ": " << format_settings(st.settings);
        near += st.kind == start_kind::near_best;
    }
    // Without enough starts of this kind the range checks above would pass while testing little.
    EXPECT_GE(near, 5u);
}

TEST_F(Tune, KeepsAsManyCandidatesInFlightAsThreads) {
    // Each coding waits until `jobs` are in flight at once (or a generous
    // time has passed), so the search must hand out that many together.
    constexpr unsigned jobs = 8;
    std::mutex m;
    std::condition_variable cv;
    unsigned inside = 0, most = 0;
    tune_options o = options(adaptive_settings, 1, 40, jobs);
    o.coded_size = [&](const variant_settings& s, std::span<const std::uint8_t> in) {
        std::unique_lock lock(m);
        // Both counters change under the mutex. most never falls, so once it reaches jobs the
        // later calls pass the wait at once.
        most = std::max(most, ++inside);
        cv.notify_all();
        // The time limit turns a search that hands out too few candidates into a failed check
        // below; an unlimited wait would hang the test.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return most >= jobs; });
        --inside;
        // Unlocked before coding so that the codings themselves can overlap. Just the first 100
        // bytes are coded to keep this quick, so the inputs must be at least that long.
        lock.unlock();
        return ari_coded_size(s, in.first(100));
    };
    tune(inputs, o);
    // Equality also sets the upper bound: more than 8 codings at once would fail as well.
    EXPECT_EQ(most, jobs);
}

TEST_F(Tune, CancelStopsWithTheBestSoFar) {
    std::atomic<bool> cancel{false};
    tune_options o;
    // No evaluation limit, so the flag is what ends this search. The same 0 without a flag is
    // refused, as RefusesBadArguments checks.
    o.max_evals = 0;
    o.jobs = 2;
    o.cancel = &cancel;
    int rounds = 0;
    o.progress = [&](const tune_progress& p) {
        EXPECT_LE(p.best_total, p.start_total);
        // Raised in the second progress call, while the search is under way; the result must still
        // be a consistent best.
        if (++rounds == 2) cancel = true;
    };
    const tune_result r = tune(inputs, o);
    EXPECT_EQ(r.stop, tune_stop::cancelled);
    EXPECT_GE(r.evaluations, 4u);
    EXPECT_LE(r.best_total, r.start_total);
    EXPECT_EQ(coded_total(r.best), r.best_total);

    // Cancelled before the start: only the base and the built-ins are coded,
    // and the result is the best of them.
    rounds = 0;
    // The flag is still true from the run above, and o still points to it.
    const tune_result none = tune(inputs, o);
    EXPECT_EQ(none.evaluations, 4u);
    EXPECT_EQ(none.stop, tune_stop::cancelled);
    const auto least = std::min_element(none.builtin_totals.begin(), none.builtin_totals.end());
    EXPECT_EQ(none.best_total, *least);
    // builtin_totals follows the order of builtin_variants, so the position of the least total
    // names the expected settings; on a tie the first one is expected.
    EXPECT_EQ(none.best, builtin_variants[static_cast<std::size_t>(least - none.builtin_totals.begin())].settings);
}

TEST_F(Tune, EvaluationLimitBelowTheBuiltInsStillCodesThemAll) {
    // This base is not one of the built-ins, so it adds an evaluation of its own: 1 + 4 = 5 in
    // spite of the limit of 1.
    const tune_result r = run(parse_settings("blend,initial_weight=1000"), 2, 1, 3);
    EXPECT_EQ(r.evaluations, 5u);
    EXPECT_EQ(r.starts.size(), 5u);
    // A base that equals a built-in carries that built-in's name instead.
    EXPECT_EQ(r.starts[0].name, "base");
    EXPECT_LE(r.best_total, *std::min_element(r.builtin_totals.begin(), r.builtin_totals.end()));
}

TEST_F(Tune, UsesTheGivenSizeFunction) {
    std::atomic<int> calls{0};
    tune_options o;
    o.max_evals = 12;
    o.jobs = 3;
    o.coded_size = [&](const variant_settings& s, std::span<const std::uint8_t> in) {
        ++calls;
        return ari_coded_size(s, in);
    };
    const tune_result r = tune(inputs, o);
    EXPECT_EQ(r.evaluations, 12u);
    // One call per input and evaluation, 12 * 2 = 24: no evaluation is cut short and none is coded
    // twice.
    EXPECT_EQ(calls.load(), 12 * static_cast<int>(inputs.size()));
}

TEST_F(Tune, FailuresInTheSizeFunctionOrACallbackEndTheSearch) {
    tune_options o = options(adaptive_settings, 1, 100, 4);
    std::atomic<int> calls{0};
    o.coded_size = [&](const variant_settings& s, std::span<const std::uint8_t> in) -> std::uint64_t {
        // The atomic increment gives each call its own number, so exactly one throws. At two
        // inputs per evaluation, call 30 falls near the 15th evaluation, past the built-ins and
        // well before the limit of 100.
        if (++calls == 30) throw std::length_error("too long");
        return ari_coded_size(s, in);
    };
    // The exception must reach the caller with its own type, although it may be thrown on a worker
    // thread.
    EXPECT_THROW(tune(inputs, o), std::length_error);

    tune_options p = options(adaptive_settings, 1, 100, 4);
    p.evaluated = [](const tune_evaluation& e) {
        if (e.index == 20) throw std::runtime_error("log full");
    };
    EXPECT_THROW(tune(inputs, p), std::runtime_error);
}

TEST_F(Tune, RefusesBadArguments) {
    tune_options o;
    o.start.order0_limit = 100;
    EXPECT_THROW(tune(inputs, o), std::invalid_argument);
    // Made valid again so that the empty input list is the one thing left to refuse; likewise the
    // last case has good settings and inputs, and only lacks any way to end.
    o.start = adaptive_settings;
    EXPECT_THROW(tune({}, o), std::invalid_argument);
    o.max_evals = 0;
    EXPECT_THROW(tune(inputs, o), std::invalid_argument);
}

}  // namespace
}  // namespace ari::research
