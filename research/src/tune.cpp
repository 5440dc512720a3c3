#include "research/tune.hpp"

#include <tbb/task_group.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "ari/ari_file.hpp"
#include "ari/settings_string.hpp"
#include "support/job_arena.hpp"

namespace ari::research {
namespace {

using clock_type = std::chrono::steady_clock;
using key = std::array<std::int64_t, 8>;

// A fixed weight never reads the weight step's fields, so they are not part
// of what tells two fixed-weight settings apart.
key key_of(const variant_settings& s) {
    if (!s.adaptive) return {s.initial_weight, 0, s.order0_limit, s.order1_limit, s.increment, 0, 0, 0};
    return {s.initial_weight, 1, s.order0_limit, s.order1_limit, s.increment,
            s.adapt.target_prob, s.adapt.adapt_rate, s.adapt.dead_zone};
}

// A searched field: its range (the rate's upper end is checked through
// settings_exact), the first step of the pattern search and the largest.
struct axis {
    std::int64_t lo, hi, first_step;
    std::int64_t (*get)(const variant_settings&);
    void (*set)(variant_settings&, std::int64_t);  // value within lo..hi
    // A quarter of the range limits how far repeated success can double a step, but the limit is
    // never below the first step.
    std::int64_t largest_step() const { return std::max(first_step, (hi - lo) / 4); }
};

constexpr axis axes[] = {
    {0, WEIGHT_ONE, 4096, [](const variant_settings& s) -> std::int64_t { return s.initial_weight; },
     [](variant_settings& s, std::int64_t v) { s.initial_weight = static_cast<std::uint16_t>(v); }},
    {MIN_LIMIT, MAX_LIMIT, 1024, [](const variant_settings& s) -> std::int64_t { return s.order0_limit; },
     [](variant_settings& s, std::int64_t v) { s.order0_limit = static_cast<std::uint32_t>(v); }},
    {MIN_LIMIT, MAX_LIMIT, 1024, [](const variant_settings& s) -> std::int64_t { return s.order1_limit; },
     [](variant_settings& s, std::int64_t v) { s.order1_limit = static_cast<std::uint32_t>(v); }},
    // The increment's upper end, like the rate's, is checked through settings_exact.
    {1, max_increment(MIN_LIMIT, MIN_LIMIT), 16, [](const variant_settings& s) -> std::int64_t { return s.increment; },
     [](variant_settings& s, std::int64_t v) { s.increment = static_cast<std::uint32_t>(v); }},
    {0, MAX_TARGET, 2048, [](const variant_settings& s) -> std::int64_t { return s.adapt.target_prob; },
     [](variant_settings& s, std::int64_t v) { s.adapt.target_prob = static_cast<std::int32_t>(v); }},
    {0, max_rate(MAX_DEAD_ZONE), 512, [](const variant_settings& s) -> std::int64_t { return s.adapt.adapt_rate; },
     [](variant_settings& s, std::int64_t v) { s.adapt.adapt_rate = static_cast<std::int32_t>(v); }},
    {0, MAX_DEAD_ZONE, 512, [](const variant_settings& s) -> std::int64_t { return s.adapt.dead_zone; },
     [](variant_settings& s, std::int64_t v) { s.adapt.dead_zone = static_cast<std::int32_t>(v); }},
};
constexpr std::size_t AXIS_COUNT = std::size(axes);
constexpr std::size_t FIXED_AXES = 4;  // the weight-step axes follow
constexpr std::size_t FLIP = AXIS_COUNT;  // the poll entry that switches adaptation
constexpr int IDLE_STARTS = 1000;        // new starts in a row that give nothing new: exhausted
// A search whose steps have been halved PRUNE_SHRINKS times ends when its
// centre is more than 1 / PRUNE_MARGIN above the best so far.
constexpr int PRUNE_SHRINKS = 4;
constexpr std::uint64_t PRUNE_MARGIN = 200;

std::size_t axes_of(const variant_settings& s) { return s.adaptive ? AXIS_COUNT : FIXED_AXES; }

// The Halton sequence's coordinate in one prime base: IEEE divisions and
// additions only, so the same on every machine.
double radical_inverse(std::uint64_t i, unsigned base) {
    // Mirrors the digits of i behind the point, lowest digit first: 5 in base 3 is written 12,
    // which gives 2/3 + 1/9 = 7/9.
    double f = 1, r = 0;
    while (i > 0) {
        f /= static_cast<double>(base);
        r += f * static_cast<double>(i % base);
        i /= base;
    }
    return r;
}

// u in [0, 1) spread over lo * 2^0 .. lo * 2^octaves, uniform within each
// octave: a log scale without library functions.
std::int64_t octaves(double u, std::int64_t lo, int count) {
    // With lo = 1, count = 15 and u = 0.5, x is 7.5, so the octave is 7 and the result 128 * 1.5 =
    // 192. The min keeps e in range should the product round up to count.
    const double x = u * count;
    const int e = std::min(count - 1, static_cast<int>(x));
    const double m = x - e;
    return static_cast<std::int64_t>(static_cast<double>(lo << e) * (1 + m));
}

struct candidate {
    variant_settings settings;
    std::size_t start;
};

// A pattern search from one start: it compares the centre's neighbours, moves to the best of them
// or, if none is better, halves its steps. Totals are kept in cache_ and not here, so a point
// coded for another search counts for this one too.
struct local_search {
    std::size_t start;
    variant_settings centre;
    std::array<std::int64_t, AXIS_COUNT> steps;
    std::vector<variant_settings> poll;  // the centre itself first in the first poll
    std::vector<std::size_t> poll_axis;  // per poll entry: the axis moved, FLIP, or AXIS_COUNT + 1 (the centre)
    int shrinks = 0;  // times the steps were halved
    bool finished = false;
};

// The result for one key: sizes in the order of the inputs, and their sum, which the search
// minimises.
struct cached {
    std::vector<std::uint64_t> sizes;
    std::uint64_t total;
};

// One candidate on its way: proposed, then coded by a task, then taken.
struct slot {
    candidate c;
    // Empty until a worker has succeeded, and emptied again once taken.
    std::optional<std::vector<std::uint64_t>> sizes;
    double done_seconds = 0;
    bool skipped = false;  // not coded: the search was stopping
};

class search {
public:
    search(std::span<const std::span<const std::uint8_t>> inputs, const tune_options& o)
        : inputs_(inputs), o_(o), size_(o.coded_size ? o.coded_size : size_function(ari_coded_size)),
          jobs_(o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency())), rng_(o.seed),
          started_(clock_type::now()) {
        // 53 random bits each: the same on every standard library, unlike
        // uniform_real_distribution.
        for (double& s : shifts_) s = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
        // The base must come first, as starts_[0] is taken for it below.
        add_start(o.start, "base", start_kind::base);
        // A built-in equal to an earlier start is not queued twice. run() still finds its total,
        // since cache_ goes by key.
        for (const auto& b : builtin_variants)
            if (std::none_of(starts_.begin(), starts_.end(),
                             [&](const tune_start& s) { return key_of(s.settings) == key_of(b.settings); }))
                add_start(b.settings, std::string(b.name), start_kind::builtin);
        // A base equal to a built-in goes by the built-in's name.
        for (const auto& b : builtin_variants)
            if (key_of(b.settings) == key_of(o.start)) {
                starts_[0].name = b.name;
                starts_[0].kind = start_kind::builtin;
            }
        for (std::size_t i = 0; i < starts_.size(); ++i) {
            proposed_.insert(key_of(starts_[i].settings));
            slots_.push_back({{starts_[i].settings, i}, {}, 0, false});
        }
        // These slots are coded even when the budget is spent or the run cancelled, because run()
        // needs their results. A smaller max_evals is therefore raised to their number: with five
        // of them, a limit of 2 acts as 5.
        forced_ = slots_.size();
        limit_ = o.max_evals == 0 ? SIZE_MAX : std::max<std::size_t>(o.max_evals, forced_);
    }

    // The calling thread coordinates and waits; the arena's threads code,
    // one task per slot.
    tune_result run() {
        const unsigned threads = std::min(jobs_, TUNE_LAG);
        support::job_arena jobs(threads, false);
        tbb::task_group coding;
        {
            const std::lock_guard lock(m_);
            arena_ = &jobs.arena();
            coding_ = &coding;
            fill();
            launch();
        }
        std::exception_ptr error;
        try {
            coordinate();
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(m_);
            closing_ = true;
            stopping_ = true;
        }
        jobs.arena().execute([&] { coding.wait(); });
        if (!error) error = coding_error_;
        if (error) std::rethrow_exception(error);

        for (auto& s : searches_) advance(s);
        tune_result r;
        r.best = best_;
        r.best_total = best_total_;
        r.best_sizes = cache_.at(key_of(best_)).sizes;
        r.start_sizes = cache_.at(key_of(o_.start)).sizes;
        r.start_total = cache_.at(key_of(o_.start)).total;
        for (std::size_t b = 0; b < builtin_variants.size(); ++b) {
            const cached& c = cache_.at(key_of(builtin_variants[b].settings));
            r.builtin_totals[b] = c.total;
            r.builtin_sizes[b] = c.sizes;
        }
        r.starts = starts_;
        r.best_start = best_start_;
        r.best_evaluation = best_evaluation_;
        r.evaluations = static_cast<std::uint32_t>(taken_);
        r.seconds = elapsed();
        r.busy_seconds = busy_seconds_;
        r.jobs = threads;
        r.stop = stop_;
        return r;
    }

private:
    void add_start(const variant_settings& s, std::string name, start_kind kind) {
        starts_.push_back({std::move(name), kind, s, 0, false, false});
        local_search l{starts_.size() - 1, s, {}, {}, {}, 0, false};
        for (std::size_t a = 0; a < AXIS_COUNT; ++a) l.steps[a] = axes[a].first_step;
        build_poll(l);
        // The centre joins the first poll because its total may not be known yet and advance needs
        // it. Later centres come from a coded poll, so build_poll leaves them out.
        l.poll.insert(l.poll.begin(), s);
        l.poll_axis.insert(l.poll_axis.begin(), AXIS_COUNT + 1);
        searches_.push_back(std::move(l));
    }

    // The centre's neighbours, each once and each within the exact ranges.
    static void build_poll(local_search& l) {
        l.poll.clear();
        l.poll_axis.clear();
        // Seeding the set with the centre drops moves that clamping turns back into it: at an
        // axis's upper end only the step down remains.
        std::set<key> seen{key_of(l.centre)};
        const auto add = [&](const variant_settings& c, std::size_t a) {
            if (!settings_exact(c) || !seen.insert(key_of(c)).second) return;
            l.poll.push_back(c);
            l.poll_axis.push_back(a);
        };
        for (std::size_t a = 0; a < axes_of(l.centre); ++a)
            for (const std::int64_t sign : {1, -1}) {
                const std::int64_t v =
                    std::clamp(axes[a].get(l.centre) + sign * l.steps[a], axes[a].lo, axes[a].hi);
                variant_settings c = l.centre;
                axes[a].set(c, v);
                // A moved dead zone or rate can leave the rate above its cap; lowering it keeps a
                // neighbour that settings_exact could otherwise reject.
                c.adapt.adapt_rate = std::min(c.adapt.adapt_rate, max_rate(c.adapt.dead_zone));
                add(c, a);
            }
        variant_settings flipped = l.centre;
        flipped.adaptive = !flipped.adaptive;
        // key_of ignores these fields for a fixed weight, so they are reset; switching adaptation
        // on again later then starts from the defaults and not from leftovers.
        if (!flipped.adaptive) flipped.adapt = weight_params{};
        add(flipped, FLIP);
    }

    bool known(const variant_settings& s) const { return cache_.count(key_of(s)) != 0; }
    std::uint64_t total(const variant_settings& s) const { return cache_.at(key_of(s)).total; }

    // Moves the search on as far as the results taken allow.
    void advance(local_search& l) {
        // The whole poll must be known, so the move does not depend on which neighbour was coded
        // first. Several rounds can pass in one call when the new poll's points are already in
        // cache_.
        while (!l.finished &&
               std::all_of(l.poll.begin(), l.poll.end(), [&](const variant_settings& p) { return known(p); })) {
            const std::uint64_t here = total(l.centre);
            std::optional<std::size_t> pick;
            // Strictly less, so a tie keeps the centre or the earlier entry. Each move therefore
            // lowers the total, and the search cannot circle among equal points.
            for (std::size_t i = 0; i < l.poll.size(); ++i)
                if (total(l.poll[i]) < (pick ? total(l.poll[*pick]) : here)) pick = i;
            if (pick) {
                l.centre = l.poll[*pick];
                const std::size_t a = l.poll_axis[*pick];
                // An axis that paid off gets double the step next time; a switch of adaptation has
                // no step to grow.
                if (a < AXIS_COUNT) l.steps[a] = std::min(2 * l.steps[a], axes[a].largest_step());
            } else if (std::any_of(l.steps.begin(), l.steps.begin() + static_cast<std::ptrdiff_t>(axes_of(l.centre)),
                                   [](std::int64_t s) { return s > 1; })) {
                // Steps of unused axes are halved too, but only the axes in use decide when the
                // search ends. Without any success, a step of 4096 reaches 1 after 12 halvings.
                for (auto& s : l.steps) s = std::max<std::int64_t>(1, s / 2);
                ++l.shrinks;
            } else {
                l.finished = true;
            }
            tune_start& st = starts_[l.start];
            st.best_total = total(l.centre);
            // Fine steps are spent only where the best may be.
            if (!l.finished && l.shrinks >= PRUNE_SHRINKS && st.best_total > best_total_ + best_total_ / PRUNE_MARGIN) {
                l.finished = true;
                st.pruned = true;
            }
            st.finished = l.finished;
            if (!l.finished) build_poll(l);
        }
    }

    // The next start after the base and the built-ins: quasi-random over the
    // full ranges and near the best, in turn.
    void add_next_start() {
        ++extra_starts_;
        if (extra_starts_ % 2 == 1) {
            const std::uint64_t q = ++quasi_;
            static constexpr unsigned primes[] = {3, 5, 7, 11, 13, 17};  // base 2 picks the family
            double u[6];
            for (std::size_t d = 0; d < 6; ++d) {
                u[d] = radical_inverse(q, primes[d]) + shifts_[d];
                if (u[d] >= 1) u[d] -= 1;
            }
            variant_settings s = adaptive_settings;
            s.adaptive = q % 2 == 1;
            s.initial_weight = static_cast<std::uint16_t>(u[0] * (WEIGHT_ONE + 1));
            s.order0_limit = static_cast<std::uint32_t>(std::min<std::int64_t>(octaves(u[1], MIN_LIMIT, 8), MAX_LIMIT));
            s.order1_limit = static_cast<std::uint32_t>(std::min<std::int64_t>(octaves(u[2], MIN_LIMIT, 8), MAX_LIMIT));
            if (s.adaptive) {
                s.adapt.target_prob = static_cast<std::int32_t>(u[3] * (MAX_TARGET + 1));
                s.adapt.dead_zone = static_cast<std::int32_t>(octaves(u[4], 1, 15) - 1);
                s.adapt.adapt_rate = static_cast<std::int32_t>(u[5] * (max_rate(s.adapt.dead_zone) + 1));
            }
            add_start(s, "quasi-random " + std::to_string(q), start_kind::quasi_random);
        } else {
            const std::uint64_t n = ++near_;
            const std::int64_t scale = std::int64_t{2} << ((n - 1) % 4);
            const variant_settings around = taken_ > 0 ? best_ : o_.start;
            variant_settings s = around;
            for (std::size_t a = 0; a < axes_of(s); ++a) {
                const std::int64_t reach = scale * axes[a].first_step;
                const std::int64_t d =
                    static_cast<std::int64_t>(rng_() % static_cast<std::uint64_t>(2 * reach + 1)) - reach;
                axes[a].set(s, std::clamp(axes[a].get(around) + d, axes[a].lo, axes[a].hi));
            }
            // The rate's and the increment's ranges depend on the fields moved with them.
            s.adapt.adapt_rate = std::min(s.adapt.adapt_rate, max_rate(s.adapt.dead_zone));
            s.increment = std::min(s.increment, max_increment(s.order0_limit, s.order1_limit));
            add_start(s, "near the best " + std::to_string(n), start_kind::near_best);
        }
    }

    // The next candidate: the oldest unfinished search's first point not yet
    // proposed; when every search waits for results, a new start.
    std::optional<candidate> propose() {
        // Only starts whose settings were proposed before count as idle. Such a start still adds
        // its search, so the next round can offer its neighbours.
        for (int idle = 0; idle < IDLE_STARTS;) {
            for (auto& l : searches_) {
                if (l.finished) continue;
                // Comes before the poll is read, as it may replace the poll or finish the search.
                advance(l);
                for (const auto& p : l.poll)
                    if (!l.finished && proposed_.insert(key_of(p)).second) return candidate{p, l.start};
            }
            std::erase_if(searches_, [](const local_search& l) { return l.finished; });
            add_next_start();
            const variant_settings& s = starts_.back().settings;
            if (proposed_.insert(key_of(s)).second) return candidate{s, starts_.size() - 1};
            ++idle;
        }
        return std::nullopt;
    }

    // Proposes until TUNE_LAG candidates are ahead of the results taken, or
    // the limit is reached. Under the lock; launch() then codes them.
    void fill() {
        // Slots are never removed, so the size counts all candidates so far: after 10 results the
        // queue may grow to 10 + TUNE_LAG.
        while (!exhausted_ && slots_.size() < std::min(limit_, taken_ + TUNE_LAG)) {
            const auto c = propose();
            if (!c) {
                exhausted_ = true;
                break;
            }
            slots_.push_back({*c, {}, 0, false});
        }
    }

    double elapsed() const { return std::chrono::duration<double>(clock_type::now() - started_).count(); }
    bool cancelled() const { return o_.cancel && o_.cancel->load(); }
    // A budget of 0 or less means no time limit, and a null cancel pointer means no flag.
    bool should_stop() const {
        return cancelled() || (o_.budget_seconds > 0 && elapsed() >= o_.budget_seconds);
    }

    // One task for each slot proposed since the last call. Under the lock.
    void launch() {
        for (; launched_ < slots_.size(); ++launched_) arena_->enqueue(coding_->defer([this] { code_next(); }));
    }

    // A task: codes the first slot no task has taken yet. The task that
    // starts first takes the oldest slot whatever order the scheduler runs
    // the tasks in, so candidates are coded in the order proposed.
    void code_next() {
        std::unique_lock lock(m_);
        if (closing_) return;
        const std::size_t i = next_++;
        if (i >= forced_ && (stopping_ || should_stop())) {
            slots_[i].skipped = true;
            done_cv_.notify_one();
            return;
        }
        const variant_settings s = slots_[i].c.settings;
        ++in_flight_;
        lock.unlock();
        const auto t0 = clock_type::now();
        std::optional<std::vector<std::uint64_t>> sizes;
        std::exception_ptr error;
        try {
            std::vector<std::uint64_t> per_input;
            for (const auto& in : inputs_) per_input.push_back(size_(s, in));
            sizes = std::move(per_input);
        } catch (...) {
            error = std::current_exception();
        }
        const auto t1 = clock_type::now();
        lock.lock();
        --in_flight_;
        busy_seconds_ += std::chrono::duration<double>(t1 - t0).count();
        if (error) {
            if (!coding_error_) coding_error_ = error;
            stopping_ = true;
            slots_[i].skipped = true;
        } else {
            slots_[i].sizes = std::move(sizes);
            slots_[i].done_seconds = std::chrono::duration<double>(t1 - started_).count();
        }
        done_cv_.notify_one();
    }

    // Takes the results in candidate order, proposes the next candidates and
    // reports; runs on the calling thread.
    void coordinate() {
        std::unique_lock lock(m_);
        for (;;) {
            const auto ready = [&] {
                return taken_ < slots_.size() && (slots_[taken_].sizes || slots_[taken_].skipped);
            };
            done_cv_.wait_for(lock, std::chrono::milliseconds(20), ready);
            if (coding_error_) return;
            std::vector<tune_evaluation> batch;
            while (ready() && slots_[taken_].sizes) {
                batch.push_back(take(slots_[taken_]));
                if (!stopping_) fill();
            }
            launch();
            if (!batch.empty() && (o_.evaluated || o_.progress)) {
                lock.unlock();
                if (o_.evaluated)
                    for (const auto& e : batch) o_.evaluated(e);
                if (o_.progress)
                    o_.progress({batch.back().index + 1, limit_ == SIZE_MAX ? 0 : static_cast<std::uint32_t>(limit_),
                                 o_.budget_seconds, elapsed(), best_total_, start_total(), best_});
                lock.lock();
            }
            if (taken_ == slots_.size() && !stopping_) {
                stop_ = exhausted_ ? tune_stop::exhausted : tune_stop::evaluations;
                return;
            }
            if (!stopping_ && should_stop()) stopping_ = true;
            // Stopping: what is in flight finishes, the base and built-ins are
            // coded, and the run ends at the first candidate not coded.
            if (stopping_ && in_flight_ == 0 && taken_ >= forced_ &&
                !(taken_ < slots_.size() && slots_[taken_].sizes)) {
                stop_ = cancelled() ? tune_stop::cancelled : tune_stop::budget;
                return;
            }
        }
    }

    // Under the lock.
    tune_evaluation take(slot& s) {
        const key k = key_of(s.c.settings);
        std::uint64_t sum = 0;
        for (const std::uint64_t v : *s.sizes) sum += v;
        // The key is new to cache_, because proposed_ lets each one into the queue only once.
        cache_.emplace(k, cached{std::move(*s.sizes), sum});
        s.sizes.reset();
        const auto index = static_cast<std::uint32_t>(taken_++);
        // The first result becomes the best whatever its size. Later ones must be strictly
        // smaller, so among equals the earliest stays.
        if (index == 0 || sum < best_total_) {
            best_ = s.c.settings;
            best_total_ = sum;
            best_start_ = s.c.start;
            best_evaluation_ = index;
        }
        return {index, s.c.settings, sum, s.done_seconds, s.c.start, starts_[s.c.start].name};
    }

    std::uint64_t start_total() const {
        const auto it = cache_.find(key_of(o_.start));
        return it == cache_.end() ? 0 : it->second.total;
    }

    std::span<const std::span<const std::uint8_t>> inputs_;
    // A reference, so the options must outlive the search, as those passed to tune do.
    const tune_options& o_;
    size_function size_;
    unsigned jobs_;
    std::mt19937_64 rng_;
    std::array<double, 6> shifts_{};
    clock_type::time_point started_;

    // The search, touched by the coordinator only (under the lock while tasks run).
    std::vector<tune_start> starts_;
    std::vector<local_search> searches_;  // unfinished, in the order they began
    std::set<key> proposed_;
    std::map<key, cached> cache_;
    std::uint64_t extra_starts_ = 0, quasi_ = 0, near_ = 0;
    variant_settings best_{};
    std::uint64_t best_total_ = 0;
    std::size_t best_start_ = 0;
    std::uint32_t best_evaluation_ = 0;
    bool exhausted_ = false;
    std::size_t forced_ = 0, limit_ = 0;
    tune_stop stop_ = tune_stop::evaluations;

    // Shared with the tasks, under m_.
    std::mutex m_;
    std::condition_variable done_cv_;
    std::deque<slot> slots_;
    tbb::task_arena* arena_ = nullptr;
    tbb::task_group* coding_ = nullptr;
    std::size_t launched_ = 0, next_ = 0, taken_ = 0, in_flight_ = 0;
    bool closing_ = false, stopping_ = false;
    double busy_seconds_ = 0;
    std::exception_ptr coding_error_;
};

}  // namespace

// Blocks until the search ends; an exception from a worker or a callback reaches the caller after
// the threads are joined.
tune_result tune(std::span<const std::span<const std::uint8_t>> inputs, const tune_options& options) {
    if (inputs.empty()) throw std::invalid_argument("tune needs at least one input");
    if (const std::string problem = settings_problem(options.start); !problem.empty())
        throw std::invalid_argument("tune's start is out of range: " + problem);
    // With none of the three, the run could end only when no new candidate is found.
    if (options.max_evals == 0 && options.budget_seconds <= 0 && options.cancel == nullptr)
        throw std::invalid_argument("tune needs a limit on evaluations, a time budget or a cancel flag");
    return search(inputs, options).run();
}

}  // namespace ari::research
