#include "research/tune.hpp"

#include <gtest/gtest.h>

#include "codec/ari_file.hpp"
#include "codec/ari_file.hpp"
#include "research/settings_string.hpp"
#include "test_inputs.hpp"

namespace ari::research {
namespace {

class Tune : public ::testing::Test {
protected:
    std::vector<test::bytes> data{test::runs_and_noise(24000, 4), test::weight_clamps()};
    std::vector<std::span<const std::uint8_t>> inputs{data.begin(), data.end()};

    tune_result run(const variant_settings& start, std::uint64_t seed, std::uint32_t evals, unsigned jobs) {
        tune_options o;
        o.start = start;
        o.seed = seed;
        o.max_evals = evals;
        o.jobs = jobs;
        return tune(inputs, o);
    }
};

void expect_same(const tune_result& a, const tune_result& b) {
    EXPECT_EQ(a.best, b.best) << format_settings(a.best) << " vs " << format_settings(b.best);
    EXPECT_EQ(a.best_total, b.best_total);
    EXPECT_EQ(a.best_sizes, b.best_sizes);
    EXPECT_EQ(a.evaluations, b.evaluations);
}

TEST_F(Tune, SameSeedAndEvaluationsGiveTheSameResultWhateverTheJobs) {
    // 60 evaluations take the adaptive search through at least one restart
    // on these small inputs.
    const tune_result one = run(adaptive_settings, 7, 60, 1);
    const tune_result four = run(adaptive_settings, 7, 60, 4);
    const tune_result again = run(adaptive_settings, 7, 60, 4);
    expect_same(one, four);
    expect_same(four, again);
    EXPECT_EQ(one.evaluations, 60u);
    EXPECT_EQ(one.stop, tune_stop::evaluations);
    expect_same(run(blend_settings, 3, 25, 1), run(blend_settings, 3, 25, 3));
}

TEST_F(Tune, ResultIsNeverWorseAndReproducesThroughTheAriFile) {
    for (const auto& [name, start] : builtin_variants) {
        const tune_result r = run(start, 1, 30, 4);
        EXPECT_LE(r.best_total, r.start_total) << name;
        EXPECT_TRUE(settings_exact(r.best)) << name;
        // Non-adaptive settings are searched without the weight step's fields.
        if (!start.adaptive) {
            EXPECT_FALSE(r.best.adaptive);
            EXPECT_EQ(r.best.adapt.adapt_rate, start.adapt.adapt_rate);
        }
        const variant_settings again = parse_settings(format_settings(r.best));
        ASSERT_EQ(again, r.best) << name;
        std::uint64_t total = 0, start_total = 0;
        for (std::size_t i = 0; i < data.size(); ++i) {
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
    // must improve on them here.
    const tune_result r = run(adaptive_settings, 1, 40, 4);
    EXPECT_LT(r.best_total, r.start_total);
}

TEST_F(Tune, CancelStopsWithTheBestSoFar) {
    std::atomic<bool> cancel{false};
    tune_options o;
    o.max_evals = 0;
    o.jobs = 2;
    o.cancel = &cancel;
    int rounds = 0;
    o.progress = [&](const tune_progress& p) {
        EXPECT_LE(p.best_total, p.start_total);
        if (++rounds == 2) cancel = true;
    };
    const tune_result r = tune(inputs, o);
    EXPECT_EQ(r.stop, tune_stop::cancelled);
    EXPECT_EQ(rounds, 2);
    EXPECT_GT(r.evaluations, 1u);
    EXPECT_LE(r.best_total, r.start_total);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < data.size(); ++i) total += ari_coded_size(r.best, data[i]);
    EXPECT_EQ(total, r.best_total);

    // Cancelled before the start: only the start is coded.
    const tune_result none = tune(inputs, o);
    EXPECT_EQ(none.evaluations, 1u);
    EXPECT_EQ(none.best, o.start);
    EXPECT_EQ(none.best_total, none.start_total);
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
    EXPECT_EQ(calls.load(), 12 * static_cast<int>(inputs.size()));
}

TEST_F(Tune, RefusesBadArguments) {
    tune_options o;
    o.start.order0_limit = 100;
    EXPECT_THROW(tune(inputs, o), std::invalid_argument);
    o.start = adaptive_settings;
    EXPECT_THROW(tune({}, o), std::invalid_argument);
    o.max_evals = 0;
    EXPECT_THROW(tune(inputs, o), std::invalid_argument);
}

}  // namespace
}  // namespace ari::research
