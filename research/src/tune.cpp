#include "research/tune.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "codec/ari_file.hpp"
#include "research/settings_string.hpp"

namespace ari::research {
namespace {

using clock_type = std::chrono::steady_clock;
using key = std::array<std::int64_t, 7>;

key key_of(const variant_settings& s) {
    return {s.initial_weight, s.adaptive ? 1 : 0, s.order0_limit, s.order1_limit,
            s.adapt.target_prob, s.adapt.adapt_rate, s.adapt.dead_zone};
}

// A searched field: its range (the rate's upper end is checked through
// settings_exact) and the first step of the pattern search.
struct axis {
    std::int64_t lo, hi, first_step;
    std::int64_t (*get)(const variant_settings&);
    void (*set)(variant_settings&, std::int64_t);  // value within lo..hi
};

constexpr axis axes[] = {
    {0, WEIGHT_ONE, 4096, [](const variant_settings& s) -> std::int64_t { return s.initial_weight; },
     [](variant_settings& s, std::int64_t v) { s.initial_weight = static_cast<std::uint16_t>(v); }},
    {MIN_LIMIT, MAX_LIMIT, 1024, [](const variant_settings& s) -> std::int64_t { return s.order0_limit; },
     [](variant_settings& s, std::int64_t v) { s.order0_limit = static_cast<std::uint32_t>(v); }},
    {MIN_LIMIT, MAX_LIMIT, 1024, [](const variant_settings& s) -> std::int64_t { return s.order1_limit; },
     [](variant_settings& s, std::int64_t v) { s.order1_limit = static_cast<std::uint32_t>(v); }},
    {0, MAX_TARGET, 2048, [](const variant_settings& s) -> std::int64_t { return s.adapt.target_prob; },
     [](variant_settings& s, std::int64_t v) { s.adapt.target_prob = static_cast<std::int32_t>(v); }},
    {0, max_rate(MAX_DEAD_ZONE), 512, [](const variant_settings& s) -> std::int64_t { return s.adapt.adapt_rate; },
     [](variant_settings& s, std::int64_t v) { s.adapt.adapt_rate = static_cast<std::int32_t>(v); }},
    {0, MAX_DEAD_ZONE, 512, [](const variant_settings& s) -> std::int64_t { return s.adapt.dead_zone; },
     [](variant_settings& s, std::int64_t v) { s.adapt.dead_zone = static_cast<std::int32_t>(v); }},
};
constexpr std::size_t FIXED_AXES = 3;  // the weight-step axes follow
constexpr int RESTART_POINTS = 8;
constexpr int IDLE_ROUNDS = 1000;

class search {
public:
    search(std::span<const std::span<const std::uint8_t>> inputs, const tune_options& o)
        : inputs_(inputs), o_(o), size_(o.coded_size ? o.coded_size : size_function(ari_coded_size)),
          jobs_(o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency())),
          axis_count_(o.start.adaptive ? std::size(axes) : FIXED_AXES), rng_(o.seed),
          started_(clock_type::now()) {}

    tune_result run() {
        tune_result r;
        const variant_settings start = o_.start;
        evaluate({start}, true);
        r.start_sizes = cache_.at(key_of(start));
        r.start_total = total(start);
        best_ = cur_ = start;
        cur_total_ = best_total_ = r.start_total;
        std::array<std::int64_t, std::size(axes)> steps{};
        reset_steps(steps);
        std::optional<variant_settings> combo;
        int idle = 0;

        while (!stop_) {
            if (should_stop()) {
                stop_ = true;
                break;
            }
            if (o_.max_evals != 0 && evaluations_ >= o_.max_evals) {
                r.stop = tune_stop::evaluations;
                break;
            }
            // One round: the neighbours of the current point.
            std::vector<variant_settings> cands;
            std::vector<std::pair<std::size_t, std::int64_t>> moves;  // (axis, delta) per neighbour
            if (combo) cands.push_back(*combo), moves.push_back({axis_count_, 0});
            combo.reset();
            for (std::size_t a = 0; a < axis_count_; ++a)
                for (const std::int64_t sign : {1, -1}) {
                    const std::int64_t v = std::clamp(axes[a].get(cur_) + sign * steps[a], axes[a].lo, axes[a].hi);
                    if (v == axes[a].get(cur_)) continue;
                    variant_settings c = cur_;
                    axes[a].set(c, v);
                    if (!settings_exact(c) || contains(cands, c)) continue;
                    cands.push_back(c);
                    moves.push_back({a, v - axes[a].get(cur_)});
                }
            const std::uint32_t before = evaluations_;
            evaluate(cands, false);
            idle = evaluations_ == before ? idle + 1 : 0;

            std::optional<std::size_t> pick;
            for (std::size_t i = 0; i < cands.size(); ++i)
                if (known(cands[i]) && total(cands[i]) < cur_total_ &&
                    (!pick || total(cands[i]) < total(cands[*pick])))
                    pick = i;
            if (pick) {
                // Also try all improving single-field steps at once next round,
                // the better direction of each field.
                variant_settings sum = cur_;
                int improving = 0;
                for (std::size_t a = 0; a < axis_count_; ++a) {
                    std::optional<std::size_t> best_move;
                    for (std::size_t i = 0; i < cands.size(); ++i)
                        if (moves[i].first == a && known(cands[i]) && total(cands[i]) < cur_total_ &&
                            (!best_move || total(cands[i]) < total(cands[*best_move])))
                            best_move = i;
                    if (best_move) {
                        axes[a].set(sum, axes[a].get(cur_) + moves[*best_move].second);
                        ++improving;
                    }
                }
                if (improving >= 2 && settings_exact(sum)) combo = sum;
                cur_ = cands[*pick];
                cur_total_ = total(cur_);
            } else if (std::any_of(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(axis_count_),
                                   [](std::int64_t s) { return s > 1; })) {
                for (auto& s : steps) s = std::max<std::int64_t>(1, s / 2);
            } else {
                restart();
                reset_steps(steps);
            }
            note_best();
            report();
            if (idle >= IDLE_ROUNDS) {
                r.stop = tune_stop::exhausted;
                break;
            }
        }
        if (stop_) r.stop = cancelled() ? tune_stop::cancelled : tune_stop::budget;
        note_best();
        r.best = best_;
        r.best_total = best_total_;
        r.best_sizes = cache_.at(key_of(best_));
        r.evaluations = evaluations_;
        r.seconds = elapsed();
        return r;
    }

private:
    void reset_steps(std::array<std::int64_t, std::size(axes)>& steps) const {
        for (std::size_t a = 0; a < std::size(axes); ++a) steps[a] = axes[a].first_step;
    }

    std::int64_t draw(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(rng_() % static_cast<std::uint64_t>(hi - lo + 1));
    }

    // RESTART_POINTS random points around the best, within 2, 4, 8 or 16
    // times the first steps (growing with each restart that found nothing
    // better, then starting over); the search goes on from the best of them,
    // even when it is worse than the best so far.
    void restart() {
        if (best_total_ < best_at_restart_) {
            best_at_restart_ = best_total_;
            idle_restarts_ = 0;
        }
        const std::int64_t scale = std::int64_t{2} << (idle_restarts_++ % 4);
        std::vector<variant_settings> points;
        for (int p = 0; p < RESTART_POINTS; ++p) {
            variant_settings s = best_;
            for (std::size_t a = 0; a < axis_count_; ++a) {
                const std::int64_t reach = scale * axes[a].first_step;
                axes[a].set(s, std::clamp(axes[a].get(best_) + draw(-reach, reach), axes[a].lo, axes[a].hi));
            }
            s.adapt.adapt_rate = std::min(s.adapt.adapt_rate, max_rate(s.adapt.dead_zone));
            points.push_back(s);
        }
        evaluate(points, false);
        std::optional<std::size_t> pick;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (known(points[i]) && (!pick || total(points[i]) < total(points[*pick]))) pick = i;
        if (pick) {
            cur_ = points[*pick];
            cur_total_ = total(cur_);
        }
    }

    void note_best() {
        if (cur_total_ < best_total_) {
            best_ = cur_;
            best_total_ = cur_total_;
        }
    }

    void report() const {
        if (o_.progress)
            o_.progress({evaluations_, o_.max_evals, elapsed(), best_total_, total(o_.start), best_});
    }

    static bool contains(const std::vector<variant_settings>& v, const variant_settings& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    bool known(const variant_settings& s) const { return cache_.count(key_of(s)) != 0; }
    std::uint64_t total(const variant_settings& s) const {
        std::uint64_t sum = 0;
        for (const std::uint64_t v : cache_.at(key_of(s))) sum += v;
        return sum;
    }

    double elapsed() const { return std::chrono::duration<double>(clock_type::now() - started_).count(); }
    bool cancelled() const { return o_.cancel && o_.cancel->load(); }
    bool should_stop() const {
        return cancelled() || (o_.budget_seconds > 0 && elapsed() >= o_.budget_seconds);
    }

    // Codes the settings not yet known, at most as many as the evaluation
    // limit leaves, in parallel. Workers check the stop conditions before
    // each evaluation (`force` skips that check).
    void evaluate(const std::vector<variant_settings>& cands, bool force) {
        std::vector<variant_settings> todo;
        for (const auto& c : cands)
            if (!known(c) && !contains(todo, c)) todo.push_back(c);
        if (o_.max_evals != 0)
            todo.resize(std::min<std::size_t>(todo.size(), o_.max_evals - evaluations_));
        std::vector<std::optional<std::vector<std::uint64_t>>> sizes(todo.size());
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stopped{false};
        std::exception_ptr error;
        std::mutex error_lock;
        const auto work = [&] {
            for (;;) {
                const std::size_t i = next++;
                if (i >= todo.size()) return;
                if (!force && should_stop()) {
                    stopped = true;
                    return;
                }
                try {
                    std::vector<std::uint64_t> per_input;
                    for (const auto& in : inputs_) per_input.push_back(size_(todo[i], in));
                    sizes[i] = std::move(per_input);
                } catch (...) {
                    const std::lock_guard lock(error_lock);
                    if (!error) error = std::current_exception();
                    return;
                }
            }
        };
        std::vector<std::thread> threads;
        const std::size_t n = std::min<std::size_t>(jobs_, todo.size());
        for (std::size_t t = 1; t < n; ++t) threads.emplace_back(work);
        if (n > 0) work();
        for (auto& t : threads) t.join();
        if (error) std::rethrow_exception(error);
        for (std::size_t i = 0; i < todo.size(); ++i)
            if (sizes[i]) {
                cache_.emplace(key_of(todo[i]), std::move(*sizes[i]));
                ++evaluations_;
            }
        if (stopped) stop_ = true;
    }

    std::span<const std::span<const std::uint8_t>> inputs_;
    const tune_options& o_;
    size_function size_;
    unsigned jobs_;
    std::size_t axis_count_;
    std::mt19937_64 rng_;
    clock_type::time_point started_;
    std::map<key, std::vector<std::uint64_t>> cache_;
    std::uint32_t evaluations_ = 0;
    bool stop_ = false;
    variant_settings best_{}, cur_{};
    std::uint64_t best_total_ = 0, cur_total_ = 0;
    std::uint64_t best_at_restart_ = UINT64_MAX;
    unsigned idle_restarts_ = 0;
};

}  // namespace

tune_result tune(std::span<const std::span<const std::uint8_t>> inputs, const tune_options& options) {
    if (inputs.empty()) throw std::invalid_argument("tune needs at least one input");
    if (const std::string problem = settings_problem(options.start); !problem.empty())
        throw std::invalid_argument("tune's start is out of range: " + problem);
    if (options.max_evals == 0 && options.budget_seconds <= 0 && options.cancel == nullptr)
        throw std::invalid_argument("tune needs a limit on evaluations, a time budget or a cancel flag");
    return search(inputs, options).run();
}

}  // namespace ari::research
