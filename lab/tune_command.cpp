// arilab tune FILE... [--base SETTINGS] [--evals N] [--budget SECONDS]
// [--seed S] [--jobs N]: research's parameter search over the files, coded in
// memory. The report goes to standard output; the progress line goes to
// standard error, and only when it is a terminal. Ctrl-C stops the search
// with the best settings found so far (a second Ctrl-C ends the tool at once).
#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli_checks.hpp"
#include "codec/ari_file.hpp"
#include "file_io.hpp"
#include "machine_info.hpp"
#include "messages.hpp"
#include "research/settings_string.hpp"
#include "research/tune.hpp"
#include "subcommand.hpp"
#include "variant_names.hpp"

namespace arilab {

namespace {

inline constexpr std::uint32_t DEFAULT_EVALS = 200;

struct tune_options {
    std::vector<std::string> files;
    std::string base = "adaptive";
    std::uint32_t evals = 0;  // 0: not given
    double budget = 0;        // 0: not given
    std::uint64_t seed = 1;
    unsigned jobs = 0;  // 0: one per hardware thread
};

// Set by the SIGINT handler, read by the search between evaluations.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

extern "C" void on_interrupt(int) { interrupted.store(true); }

// Routes SIGINT to `interrupted` while it lives. SA_RESETHAND restores the
// default action after the first signal, so a second Ctrl-C ends the tool.
class interrupt_flag {
public:
    interrupt_flag() {
        struct sigaction act {};
        act.sa_handler = on_interrupt;
        sigemptyset(&act.sa_mask);
        act.sa_flags = static_cast<int>(SA_RESETHAND);  // glibc defines it as 0x80000000u
        sigaction(SIGINT, &act, &previous_);
    }
    interrupt_flag(const interrupt_flag&) = delete;
    interrupt_flag& operator=(const interrupt_flag&) = delete;
    ~interrupt_flag() { sigaction(SIGINT, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

const char* stop_reason(ari::research::tune_stop stop) {
    switch (stop) {
        case ari::research::tune_stop::evaluations: return "evaluations";
        case ari::research::tune_stop::budget: return "budget";
        case ari::research::tune_stop::cancelled: return "Ctrl-C";
        case ari::research::tune_stop::exhausted: return "nothing left to try";
    }
    return "";
}

std::string gain(std::uint64_t best, std::uint64_t start) {
    const double percent = start ? 100.0 * (static_cast<double>(best) - static_cast<double>(start)) /
                                       static_cast<double>(start)
                                 : 0.0;
    const std::int64_t change = static_cast<std::int64_t>(best) - static_cast<std::int64_t>(start);
    return fmt::format("{:+d}, {:+.2f} %", change, percent);
}

int run_tune(const tune_options& o, const common_options& common) {
    const named_variant base = parse_variant(o.base);
    std::vector<bytes> data;
    for (const auto& name : o.files) data.push_back(read_input(name, {ari::MAX_INPUT_BYTES, false}));
    const std::vector<std::span<const std::uint8_t>> inputs(data.begin(), data.end());

    ari::research::tune_options t;
    t.start = base.settings;
    t.seed = o.seed;
    t.max_evals = o.evals != 0 ? o.evals : o.budget > 0 ? 0 : DEFAULT_EVALS;
    t.budget_seconds = o.budget;
    t.jobs = o.jobs == 0 ? hardware_threads() : o.jobs;
    interrupted.store(false);
    t.cancel = &interrupted;
    const bool progress = !common.quiet && ::isatty(STDERR_FILENO);
    if (progress)
        t.progress = [&](const ari::research::tune_progress& p) {
            const std::string limit = p.max_evals ? fmt::format("/{}", p.max_evals) : "";
            note("\rtune: {}{} evaluations, {:.1f} s, best {} bytes ({})\033[K",
                 p.evaluations, limit, p.seconds, p.best_total, gain(p.best_total, p.start_total));
        };

    const interrupt_flag on_ctrl_c;
    const ari::research::tune_result r = ari::research::tune(inputs, t);
    if (progress) note("\r\033[K");

    fmt::print("best:    --set {}\n", ari::research::format_settings(r.best));
    fmt::print("total:   {} bytes ({}; {} {} bytes)\n", r.best_total, gain(r.best_total, r.start_total),
               base.name, r.start_total);
    for (std::size_t i = 0; i < o.files.size(); ++i)
        fmt::print("  {}: {} bytes ({}; {} {} bytes)\n", input_display_name(o.files[i]), r.best_sizes[i],
                   gain(r.best_sizes[i], r.start_sizes[i]), base.name, r.start_sizes[i]);
    fmt::print("evals:   {} in {:.1f} s ({:.2f} per second, {} thread{}), seed {}, stopped by {}\n",
               r.evaluations, r.seconds, r.seconds > 0 ? r.evaluations / r.seconds : 0.0, t.jobs,
               t.jobs == 1 ? "" : "s", o.seed, stop_reason(r.stop));
    flush_stdout();
    return EXIT_OK;
}

}  // namespace

subcommand_run attach_tune(CLI::App& cmd, const common_options& common) {
    const auto o = std::make_shared<tune_options>();
    cmd.add_option("FILE", o->files, "files whose total ari size to minimise; - for standard input")
        ->required();
    cmd.add_option("--base", o->base, "the settings to start from: a built-in name or a settings string")
        ->check(variant_name_check())
        ->capture_default_str();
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
    cmd.footer("For a given base, files, seed and --evals the result is the same for any --jobs; a\n"
               "--budget or Ctrl-C stops at a point that depends on timing, with the best found so far.\n"
               "The printed --set option reproduces the settings with compress or compare.\n" +
               settings_ranges() + ".");
    return [o, &common] { return run_tune(*o, common); };
}

}  // namespace arilab
