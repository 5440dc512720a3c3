// arilab tune FILE|DIR... [--base SETTINGS | --model MODEL] [--evals N]
// [--budget SECONDS] [--seed S] [--jobs N] [--holdout FILE...] [--log OUT.csv]
// [--plot OUT.svg] [-f]: research's parameter search over the files, coded
// in memory; or with --evaluate CANDIDATES [--shard I/N] no search, the
// candidates' sizes as json (tune_evaluate.hpp). The
// report goes to standard output; the progress line goes to standard error,
// and only when it is a terminal. Ctrl-C stops the search with the best
// settings found so far (a second Ctrl-C ends the tool at once); the log and
// the plot are written after the search, with the same rules as every other
// output of the tool, and refused before it when they exist without -f.
#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cli_checks.hpp"
#include "ari/ari_file.hpp"
#include "ari/settings_string.hpp"
#include "file_io.hpp"
#include "input_list.hpp"
#include "lab_error.hpp"
#include "machine_info.hpp"
#include "messages.hpp"
#include "models/model_choice.hpp"
#include "research/family_tune.hpp"
#include "research/tune.hpp"
#include "research/tune_output.hpp"
#include "shard.hpp"
#include "subcommand.hpp"
#include "support/csv.hpp"
#include "support/job_arena.hpp"
#include "support/progress_line.hpp"
#include "tune_evaluate.hpp"
#include "variant_names.hpp"

namespace arilab {

namespace {

// Runs one of three jobs chosen from the parsed options: coding fixed candidates, tuning a model
// family's parameters, or searching over variant settings. attach_tune binds the options to one
// shared tune_options and returns a closure that hands it to run_tune, which branches to
// run_evaluate or run_family_tune or carries on with the variant search itself. Both searches keep
// the same order: refuse outputs that exist, read all files into memory, clear the shared
// interrupted flag, search while an interrupt_flag lives, then report. Held-out files are never
// given to a search; they are coded only afterwards with the settings it found.
inline constexpr std::uint32_t DEFAULT_EVALS = 200;

struct tune_options {
    std::vector<std::string> files;
    std::string base = "adaptive";
    std::string model;        // a model string: tune that family's parameters instead
    // Zero can stand for "not given" here and in budget because the checks in attach_tune accept
    // only evals from 1 and budgets from 0.001.
    std::uint32_t evals = 0;  // 0: not given
    double budget = 0;        // 0: not given
    std::uint64_t seed = 1;
    unsigned jobs = 0;  // 0: one per hardware thread
    std::vector<std::string> holdout;
    std::string log, plot;  // empty: not written
    std::string evaluate;   // a candidates file: code those instead of searching
    std::string shard;      // "I/N" with evaluate
    bool force = false;
};

// Set by the SIGINT handler, read by the search between evaluations.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

// C linkage matches what sigaction expects. A handler may run in the middle of almost anything, so
// it does no more than store to the atomic; allocating, locking or printing here could deadlock or
// corrupt state.
extern "C" void on_interrupt(int) { interrupted.store(true); }

// Routes SIGINT to `interrupted` while it lives. SA_RESETHAND restores the
// default action after the first signal, so a second Ctrl-C ends the tool.
class interrupt_flag {
public:
    // Saves the action that was in place before, so that the destructor can put it back.
    interrupt_flag() {
        struct sigaction act {};
        act.sa_handler = on_interrupt;
        sigemptyset(&act.sa_mask);
        act.sa_flags = static_cast<int>(SA_RESETHAND);  // glibc defines it as 0x80000000u
        sigaction(SIGINT, &act, &previous_);
    }
    // A copy would restore the saved action a second time, possibly while another object still
    // relies on the handler.
    interrupt_flag(const interrupt_flag&) = delete;
    interrupt_flag& operator=(const interrupt_flag&) = delete;
    // Restores the saved action whether or not a signal came. After a Ctrl-C the action is already
    // the default one, so without this the caller's own handling of SIGINT would stay lost.
    ~interrupt_flag() { sigaction(SIGINT, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a stop reason is added. The empty string is reached only by a value outside the listed ones.
const char* family_stop_reason(ari::research::family_tune_stop stop) {
    switch (stop) {
        case ari::research::family_tune_stop::converged: return "steps of 1 without improvement";
        case ari::research::family_tune_stop::evaluations: return "evaluations";
        case ari::research::family_tune_stop::budget: return "budget";
        case ari::research::family_tune_stop::cancelled: return "Ctrl-C";
    }
    return "";
}

// The plots' titles: the files' own names, without directories.
std::string file_titles(const std::vector<std::string>& files) {
    // The display name is taken first, so that the standard-input operand gets its readable name,
    // and the directories are cut from that. The files "a/x.txt" and "b/y" give "x.txt, y".
    std::string title;
    for (std::size_t i = 0; i < files.size(); ++i)
        title += (i ? ", " : "") + std::filesystem::path(input_display_name(files[i])).filename().string();
    return title;
}

const char* stop_reason(ari::research::tune_stop stop) {
    switch (stop) {
        case ari::research::tune_stop::evaluations: return "evaluations";
        case ari::research::tune_stop::budget: return "budget";
        case ari::research::tune_stop::cancelled: return "Ctrl-C";
        case ari::research::tune_stop::exhausted: return "nothing left to try";
    }
    return "";
}

// Change from start to best in bytes and percent; negative means smaller. A best of 900 against a
// start of 1000 gives "-100, -10.00 %". A start of 0 reports 0 percent instead of dividing by
// zero.
std::string gain(std::uint64_t best, std::uint64_t start) {
    const double percent = start ? 100.0 * (static_cast<double>(best) - static_cast<double>(start)) /
                                       static_cast<double>(start)
                                 : 0.0;
    // Both sizes are made signed before subtracting; the unsigned difference would wrap around
    // whenever best is the smaller one.
    const std::int64_t change = static_cast<std::int64_t>(best) - static_cast<std::int64_t>(start);
    return fmt::format("{:+d}, {:+.2f} %", change, percent);
}

// Each built-in's size and the tuned settings' on the held-out files, coded
// on up to `jobs` threads. Row 0 is the tuned settings, rows 1.. the
// built-ins in builtin_variants' order; one column per file.
std::vector<std::vector<std::uint64_t>> holdout_sizes(const ari::variant_settings& tuned,
                                                      const std::vector<bytes>& files, unsigned jobs) {
    std::vector<ari::variant_settings> rows{tuned};
    for (const auto& b : ari::builtin_variants) rows.push_back(b.settings);
    // The whole table is sized before the threads start. Each task then writes one element of its
    // own, so no lock is needed, and nothing may resize the rows while the loop runs.
    std::vector<std::vector<std::uint64_t>> sizes(rows.size(), std::vector<std::uint64_t>(files.size()));
    const std::size_t tasks = rows.size() * files.size();
    // Uses no more threads than there are cells to fill. The caller passes a thread count in which
    // 0 has already been replaced by the hardware's.
    ari::support::job_arena arena(static_cast<unsigned>(std::min<std::size_t>(jobs, tasks)));
    arena.arena().execute([&] {
        tbb::parallel_for(std::size_t{0}, tasks, [&](std::size_t t) {
            // One flat index covers the table row by row: with 3 files, task 7 is row 2, file 1.
            // With no files there are no tasks, so the division is never reached.
            const std::size_t row = t / files.size(), file = t % files.size();
            sizes[row][file] = ari::ari_coded_size(rows[row], files[file]);
        });
    });
    return sizes;
}

// An output that exists is refused before the search, not after it.
void refuse_existing(const std::string& name, bool force) {
    // An empty name means that the output was not asked for.
    if (name.empty() || force) return;
    std::error_code ec;
    // The error_code overload does not throw: if the status cannot be read the test is false, and
    // the matter is left to the later write. Only regular files are refused here.
    if (std::filesystem::is_regular_file(name, ec)) throw lab_error(name, "already exists (use -f to overwrite)");
}

// Force is passed on again because refuse_existing saw only the state before the search, and a
// file of that name may have appeared since.
void write_text(const std::string& name, const std::string& text, bool force) {
    write_output(name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, {force, false});
}

// Below a minute with one decimal, from there on as minutes and two-digit seconds with the
// fraction dropped: 125.7 gives "2:05". There is no hours part, so 3725 gives "62:05".
std::string seconds_text(double s) {
    if (s < 60) return fmt::format("{:.1f} s", s);
    return fmt::format("{}:{:02}", static_cast<long>(s) / 60, static_cast<long>(s) % 60);
}

// tune --model: the family's declared parameters, from the model string's values.
int run_family_tune(const tune_options& o) {
    namespace research = ari::research;
    const ari::models::model_choice start = ari::models::parse_model_choice(o.model);
    // Both names are tested before any file is read, so a forgotten -f does not cost a whole
    // search.
    refuse_existing(o.log, o.force);
    refuse_existing(o.plot, o.force);
    std::vector<bytes> data;
    // Files are held to the model families' block limit here, not to ari::MAX_INPUT_BYTES as in
    // the variant search.
    for (const auto& name : o.files) data.push_back(read_input(name, {ari::models::MAX_BLOCK_BYTES, false}));
    std::vector<bytes> held;
    for (const auto& name : o.holdout) held.push_back(read_input(name, {ari::models::MAX_BLOCK_BYTES, false}));
    research::family_tune_options t;
    t.fam = start.fam;
    t.start = start.settings;
    // A given --evals wins; a budget alone leaves the count practically unbounded; with neither,
    // the default applies. For example, --budget 30 gives UINT32_MAX, and --evals 50 --budget 30
    // gives 50 with both limits active. The variant search expresses "no limit" as 0 instead, so
    // the two expressions are not interchangeable.
    t.max_evals = o.evals != 0 ? o.evals : o.budget > 0 ? UINT32_MAX : DEFAULT_EVALS;
    t.budget_seconds = o.budget;
    t.jobs = o.jobs == 0 ? hardware_threads() : o.jobs;
    // Cleared before the handler is installed. Clearing it afterwards could wipe out a Ctrl-C that
    // arrived in between.
    interrupted.store(false);
    t.cancel = &interrupted;
    research::family_tune_result r;
    {
        // Must be a named object: an unnamed temporary would be destroyed at the end of the
        // statement, and the search would run without the handler. The enclosing block ends its
        // life as soon as the search returns.
        const interrupt_flag on_ctrl_c;
        r = research::tune_family(data, t);
    }
    // Report, log and plot all take their settings text from here, so the same values are spelled
    // the same way everywhere.
    const auto model_text = [&](const ari::models::values& v) { return ari::models::format_model_choice({start.fam, v}); };
    const std::string from = model_text(start.settings);
    fmt::print("best:    --model {}\n", model_text(r.best));
    fmt::print("total:   {} bytes ({}; {} {} bytes)\n", r.best_total, gain(r.best_total, r.start_total), from,
               r.start_total);
    for (std::size_t i = 0; i < o.files.size(); ++i)
        fmt::print("  {}: {} bytes ({}; {} {} bytes)\n", input_display_name(o.files[i]), r.best_sizes[i],
                   gain(r.best_sizes[i], r.start_sizes[i]), from, r.start_sizes[i]);
    for (std::size_t i = 0; i < held.size(); ++i) {
        // Each held-out file is encoded twice, with the tuned and with the starting values, one
        // after the other on this thread; --jobs has no effect here. Only the sizes are kept.
        const std::uint64_t tuned = start.fam->encode(held[i], r.best).size();
        const std::uint64_t base = start.fam->encode(held[i], start.settings).size();
        fmt::print("holdout: {}: {} bytes ({}; {} {} bytes)\n", input_display_name(o.holdout[i]), tuned,
                   gain(tuned, base), from, base);
    }
    fmt::print("evals:   {}, stopped by {}\n", r.log.size(), family_stop_reason(r.stop));
    // The report goes out before the log and plot are written, so a failing write cannot take the
    // search's result with it.
    flush_stdout();
    if (!o.log.empty()) {
        std::string log = "model,total_bytes\n";
        // Model strings may contain commas between their NAME=VALUE parts, so the text has to pass
        // through csv_field to remain one column.
        for (const auto& e : r.log) log += ari::support::csv_field(model_text(e.settings)) + "," + std::to_string(e.total) + "\n";
        write_text(o.log, log, o.force);
    }
    if (!o.plot.empty()) {
        std::ostringstream svg;
        research::write_family_tune_svg(svg, r, from, file_titles(o.files));
        write_text(o.plot, std::move(svg).str(), o.force);
    }
    return EXIT_OK;
}

// tune --evaluate: the candidates on the files of the shard, as json.
int run_evaluate(const tune_options& o) {
    evaluation_request q;
    // The candidates file has its own limit of 1 << 26 = 67108864 bytes in the place where the
    // inputs have theirs.
    const bytes text = read_input(o.evaluate, {std::uint64_t{1} << 26, false});
    try {
        q.candidates = parse_candidates(std::string(text.begin(), text.end()));
    } catch (const std::invalid_argument& e) {
        // Rethrown under the file's name, so the message tells which file holds the bad candidate.
        throw lab_error(input_display_name(o.evaluate), e.what());
    }
    // The operands are passed as typed, not expanded: run_tune branches here before it calls
    // list_inputs.
    q.inputs = o.files;
    // Without --shard, q.part keeps its default. A given string has already passed parse_shard
    // once in the option's check.
    if (!o.shard.empty()) q.part = parse_shard(o.shard);
    // Passed on as given, 0 included, whereas the searches replace 0 by hardware_threads()
    // themselves.
    q.jobs = o.jobs;
    fmt::print("{}\n", evaluate_candidates(q).dump(2));
    flush_stdout();
    return EXIT_OK;
}

int run_tune(const tune_options& given, const common_options& common) {
    namespace research = ari::research;
    if (!given.evaluate.empty()) return run_evaluate(given);
    // Works on a copy because the operands are replaced by the expanded file lists. Later code
    // pairs o.files[i] with the i-th result, so order and length must not change after the files
    // are read.
    tune_options o = given;
    o.files = list_inputs(given.files).files;
    o.holdout = list_inputs(given.holdout).files;
    if (!o.model.empty()) return run_family_tune(o);
    const named_variant base = parse_variant(o.base);
    refuse_existing(o.log, o.force);
    refuse_existing(o.plot, o.force);
    std::vector<bytes> data;
    for (const auto& name : o.files) data.push_back(read_input(name, {ari::MAX_INPUT_BYTES, false}));
    // The spans only view the buffers in data, which must stay alive and unchanged until the
    // search has returned.
    const std::vector<std::span<const std::uint8_t>> inputs(data.begin(), data.end());
    std::vector<bytes> held;
    for (const auto& name : o.holdout) held.push_back(read_input(name, {ari::MAX_INPUT_BYTES, false}));

    research::tune_options t;
    t.start = base.settings;
    t.seed = o.seed;
    // As in the family search, except that a budget without --evals gives 0, which the progress
    // code below also reads as "no evaluation limit".
    t.max_evals = o.evals != 0 ? o.evals : o.budget > 0 ? 0 : DEFAULT_EVALS;
    t.budget_seconds = o.budget;
    t.jobs = o.jobs == 0 ? hardware_threads() : o.jobs;
    interrupted.store(false);
    t.cancel = &interrupted;
    std::string log = o.log.empty() ? "" : research::tune_log_header();
    std::vector<research::tune_point> points;
    // Runs during the search and appends to log and points by reference without a lock, so it
    // counts on calls that do not overlap. Each is filled only when its output was asked for.
    t.evaluated = [&](const research::tune_evaluation& e) {
        if (!o.log.empty()) log += research::tune_log_row(e);
        if (!o.plot.empty()) points.push_back({e.total, e.start});
    };
    const bool progress = !common.quiet && ::isatty(STDERR_FILENO);
    // Drawn as the search reports, which spaces its reports itself.
    ari::support::progress_line line(progress, {}, {});
    // Starting at -1 lets the first report through even at 0 seconds, since 0 - (-1) is above the
    // 0.1 second spacing.
    double shown_at = -1;
    if (progress)
        t.progress = [&](const research::tune_progress& p) {
            if (p.seconds - shown_at < 0.1) return;
            shown_at = p.seconds;
            // Time left: from the rate so far toward the evaluation limit,
            // or what is left of the budget, whichever is less.
            double left = -1;
            // After 50 of 200 evaluations in 10 s this gives 10 * 150 / 50 = 30 s. With a budget
            // of 25 s only 15 s remain, and the smaller value is shown. Before the first
            // evaluation there is no rate, so left stays at -1, meaning unknown.
            if (p.max_evals != 0 && p.evaluations > 0)
                left = p.seconds * (p.max_evals - p.evaluations) / p.evaluations;
            if (p.budget_seconds > 0) {
                // Clamped at zero because a report can come after the budget has run out.
                const double budget_left = std::max(0.0, p.budget_seconds - p.seconds);
                left = left < 0 ? budget_left : std::min(left, budget_left);
            }
            const std::string done = p.max_evals ? fmt::format("{}/{} evaluations", p.evaluations, p.max_evals)
                                                 : fmt::format("{} evaluations", p.evaluations);
            const std::string time = p.budget_seconds > 0
                                         ? fmt::format("{} of {}", seconds_text(p.seconds), seconds_text(p.budget_seconds))
                                         : seconds_text(p.seconds);
            const std::string eta = left >= 0 ? ", about " + seconds_text(left) + " left" : "";
            line.draw(fmt::format("tune: {}, {}{}, best {} bytes ({})", done, time, eta, p.best_total,
                                  gain(p.best_total, p.start_total)));
        };

    research::tune_result r;
    {
        const interrupt_flag on_ctrl_c;
        r = research::tune(inputs, t);
    }
    // Removes the progress line before anything else is printed, including the message of a write
    // that fails below.
    line.clear();
    // After the search: the output's own handlers clean up on Ctrl-C.
    if (!o.log.empty()) write_text(o.log, log, o.force);
    if (!o.plot.empty()) {
        std::ostringstream svg;
        research::write_tune_svg(svg, points, r, file_titles(o.files));
        write_text(o.plot, std::move(svg).str(), o.force);
    }

    const auto& builtins = ari::builtin_variants;
    // Relies on builtin_totals having the order of builtin_variants. The strict comparison keeps
    // the earlier built-in on a tie.
    std::size_t best_builtin = 0;
    for (std::size_t b = 1; b < builtins.size(); ++b)
        if (r.builtin_totals[b] < r.builtin_totals[best_builtin]) best_builtin = b;
    const research::tune_start& from = r.starts[r.best_start];
    fmt::print("best:    --set {}\n", ari::format_settings(r.best));
    // best_evaluation counts from 0, and the report counts from 1.
    fmt::print("found:   at evaluation {}, by the search from {}{}\n", r.best_evaluation + 1, from.name,
               from.kind == research::start_kind::builtin ? " (built-in)"
               : from.kind == research::start_kind::base  ? " (--base)"
                                                          : "");
    fmt::print("total:   {} bytes ({}; {} {} bytes)\n", r.best_total, gain(r.best_total, r.start_total),
               base.name, r.start_total);
    for (std::size_t i = 0; i < o.files.size(); ++i)
        fmt::print("  {}: {} bytes ({}; {} {} bytes)\n", input_display_name(o.files[i]), r.best_sizes[i],
                   gain(r.best_sizes[i], r.start_sizes[i]), base.name, r.start_sizes[i]);
    std::string listed;
    for (std::size_t b = 0; b < builtins.size(); ++b)
        listed += fmt::format("{}{} {}", b ? ", " : "", builtins[b].name, r.builtin_totals[b]);
    fmt::print("builtin: {} bytes; tuned against the best, {}: {}\n", listed, builtins[best_builtin].name,
               gain(r.best_total, r.builtin_totals[best_builtin]));

    // Each start's search: the base and built-ins by name, the rest summed up.
    std::string firsts;
    std::size_t others = 0, others_finished = 0, others_pruned = 0;
    const research::tune_start* best_other = nullptr;
    for (const auto& s : r.starts) {
        const bool named = s.kind == research::start_kind::base || s.kind == research::start_kind::builtin;
        // A best_total of 0 marks a start from which nothing was coded, so it must not be shown as
        // a size.
        const std::string reached = s.best_total ? std::to_string(s.best_total) : "not coded";
        if (named) {
            firsts += fmt::format("{}{} {}", firsts.empty() ? "" : ", ", s.name, reached);
            continue;
        }
        ++others;
        // A pruned start is never counted as finished, which keeps the two counts disjoint. With
        // 10 others, 4 finished and 3 pruned, the 3 that remain are reported as still searching;
        // overlapping counts could take that unsigned subtraction below zero.
        others_finished += s.finished && !s.pruned;
        others_pruned += s.pruned;
        // Starts without a result are skipped, as their 0 would beat every real size. The pointer
        // refers into r.starts, which must not change before the line is printed.
        if (s.best_total && (!best_other || s.best_total < best_other->best_total)) best_other = &s;
    }
    fmt::print("starts:  each search's best: {}\n", firsts);
    if (others > 0)
        fmt::print("         {} more (quasi-random over the full ranges, near the best): {}{} ran to steps of 1, "
                   "{} ended early well above the best, {} still searching\n",
                   others,
                   best_other ? fmt::format("best {} from {}; ", best_other->best_total, best_other->name) : "",
                   others_finished, others_pruned, others - others_finished - others_pruned);

    if (!held.empty()) {
        // Takes t.jobs, not o.jobs, because only the former has 0 replaced by the real thread
        // count.
        const auto sizes = holdout_sizes(r.best, held, t.jobs);
        // Builds the text for one held-out file, or for the sum over all of them when file is
        // SIZE_MAX, which cannot be a real index. In v, element 0 is the tuned size and element b
        // + 1 that of built-in b.
        const auto row = [&](std::size_t file) {
            std::vector<std::uint64_t> v;
            for (const auto& s : sizes) {
                std::uint64_t sum = 0;
                if (file == SIZE_MAX)
                    for (const std::uint64_t x : s) sum += x;
                else
                    sum = s[file];
                v.push_back(sum);
            }
            std::string text = fmt::format("tuned {}", v[0]);
            for (std::size_t b = 0; b < builtins.size(); ++b) text += fmt::format(", {} {}", builtins[b].name, v[b + 1]);
            // The best built-in is chosen anew for each line, so the name compared against can
            // differ from file to file. Sizes of 95 tuned, 100 and 98 pick the second built-in and
            // report "-3, -3.06 %".
            std::size_t hb = 0;
            for (std::size_t b = 1; b < builtins.size(); ++b)
                if (v[b + 1] < v[hb + 1]) hb = b;
            return text + fmt::format(" bytes (tuned {} against {})", gain(v[0], v[hb + 1]), builtins[hb].name);
        };
        fmt::print("holdout: {} file{} not tuned on: {}\n", held.size(), held.size() == 1 ? "" : "s", row(SIZE_MAX));
        for (std::size_t i = 0; i < held.size(); ++i)
            fmt::print("holdout: {}: {}\n", input_display_name(o.holdout[i]), row(i));
    }

    // Share of the available thread time that was spent working: 60 busy seconds in a 10 s search
    // on 8 threads is 75 %. The guards avoid dividing by zero.
    const double busy = r.seconds > 0 && r.jobs > 0 ? 100.0 * r.busy_seconds / (r.seconds * r.jobs) : 0.0;
    fmt::print("evals:   {} in {:.1f} s ({:.2f} per second, {} thread{}, {:.0f} % busy), seed {}, stopped by {}\n",
               r.evaluations, r.seconds, r.seconds > 0 ? r.evaluations / r.seconds : 0.0, r.jobs,
               r.jobs == 1 ? "" : "s", busy, o.seed, stop_reason(r.stop));
    flush_stdout();
    return EXIT_OK;
}

}  // namespace

subcommand_run attach_tune(CLI::App& cmd, const common_options& common) {
    // CLI11 writes parsed values through references into this object after attach_tune has
    // returned, so the callback and the returned closure share its ownership.
    const auto o = std::make_shared<tune_options>();
    cmd.add_option("FILE", o->files,
                   "files whose total size to minimise, and directories: every regular file below them, sorted by "
                   "path (symbolic links inside them are skipped); - for standard input")
        ->required();
    cmd.add_option("--base", o->base, "the settings to start from: a built-in name or a settings string")
        ->check(variant_check(variant_form::one))
        ->capture_default_str();
    // The check parses the string only to reject a bad one early and drops the result;
    // run_family_tune parses it again. --base must be registered before this, because get_option
    // throws for an unknown name.
    cmd.add_option("--model", o->model,
                   "tune a model family's declared parameters instead, from this model string (FAMILY[:PRESET][,NAME=VALUE...]): "
                   "a pattern search, the same for any --jobs; --evals and --budget bound it (checked between rounds), "
                   "--plot draws it; --seed does not apply")
        ->check(accepted_by([](const std::string& v) { (void)ari::models::parse_model_choice(v); }, "MODEL"))
        ->excludes(cmd.get_option("--base"));
    cmd.add_option("--evals", o->evals,
                   fmt::format("stop after this many distinct settings coded, the base's included "
                               "(default {} when no --budget is given)",
                               DEFAULT_EVALS))
        ->transform(whole_number_check(1, UINT32_MAX));
    cmd.add_option("--budget", o->budget, "stop after this many seconds (with --evals: whichever comes first)")
        ->check(finite_number_check(0.001, 1e9));
    cmd.add_option("--seed", o->seed, "seed of the random restarts")
        ->transform(whole_number_check(0, UINT64_MAX))
        ->capture_default_str();
    cmd.add_option("-j,--jobs", o->jobs, "threads coding candidates; 0 for one per hardware thread")
        ->transform(whole_number_check(0, UINT_MAX))
        ->capture_default_str();
    cmd.add_option("--holdout", o->holdout,
                   "files not tuned on: the report gives the tuned settings' size and each built-in's on them");
    cmd.add_option("--log", o->log, "write every evaluation to this CSV file (settings, total bytes, seconds)")
        ->check(output_name_check({".csv"}, false));  // standard output has the report
    cmd.add_option("--plot", o->plot, "write the best total against the evaluations to this SVG file")
        ->check(output_name_check({".svg"}, false));
    // The excluded options are looked up by name at this point, so all of them have to be
    // registered above.
    cmd.add_option("--evaluate", o->evaluate,
                   "no search: code each candidate of this file (one model string a line, # for comments) on the "
                   "files and print the sizes as json, per file and in total, with the best")
        ->excludes("--base", "--model", "--evals", "--budget", "--seed", "--holdout", "--log", "--plot");
    // needs looks up --evaluate by name, so this must come after it.
    cmd.add_option("--shard", o->shard,
                   "I/N with --evaluate: only the files whose index in the sorted list is I modulo N, for arilab "
                   "merge to add up (a search cannot be split: each candidate depends on the totals before it)")
        ->check(accepted_by([](const std::string& v) { (void)parse_shard(v); }, "I/N"))
        ->needs("--evaluate");
    cmd.add_flag("-f,--force", o->force, "overwrite an existing log or plot");
    // The seed has a default, so its value cannot show whether it was typed; the option's count
    // can. The captured pointer belongs to cmd and is valid as long as cmd is.
    cmd.callback([o, seed = cmd.get_option("--seed")] {
        if (!o->model.empty() && seed->count() > 0)
            throw CLI::ValidationError("--seed", "--model's pattern search has no random starts: it takes no seed");
    });
    cmd.footer("The search starts from the base, from every built-in and from quasi-random points over the\n"
               "full ranges, fixed and adaptive weights alike; the base and the built-ins are always coded\n"
               "(even past --evals), so the result is never larger than any of them. For a given base,\n"
               "files, seed and --evals the result, log and plot are the same for any --jobs (up to " +
               std::to_string(ari::research::TUNE_LAG) +
               "\ncandidates are coded at once); a --budget or Ctrl-C stops at a point that depends on timing,\n"
               "with the best found so far. Give the --holdout files after the tuned ones. The printed --set\n"
               "option reproduces the settings with compress or compare.\n" +
               settings_ranges() + ".");
    // Called after parsing, when *o holds the final values. common is captured by reference and
    // must outlive the closure.
    return [o, &common] { return run_tune(*o, common); };
}

}  // namespace arilab
