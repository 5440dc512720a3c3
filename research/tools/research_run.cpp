// Stand-in driver for the research library until arilab carries it:
//   research_run trace FILE [--variants LIST] [--block BYTES] [-o OUT.svg|OUT.csv]
//   research_run tune FILE... [--base SETTINGS] [--evals N] [--budget SECONDS]
//                             [--seed S] [--jobs N]
// Prints to stdout; exit status 0 on success, 1 on a bad option or file.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "research/coded_size.hpp"
#include "research/settings_string.hpp"
#include "research/trace.hpp"
#include "research/trace_output.hpp"
#include "research/tune.hpp"

namespace {

using namespace ari::research;

// Carries Ctrl-C to the search: on_sigint stores true here, and run_tune passes the address to
// tune as o.cancel. Nothing sets it back to false, so it serves a single search per process.
std::atomic<bool> interrupted{false};
extern "C" void on_sigint(int) { interrupted = true; }

// Loads the whole file in binary mode, so no byte is translated. A failed open throws with the
// path in the text, which main prints before returning 1.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run_trace(const std::vector<std::string>& args) {
    std::string file, out, variants = "adaptive,blend,order1,order0";
    std::uint32_t block = DEFAULT_TRACE_BLOCK;
    // An option name counts only when a value follows it, and ++i steps over that value. Anything
    // else becomes the file name, a later one replacing an earlier one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--variants" && i + 1 < args.size()) variants = args[++i];
        else if (args[i] == "--block" && i + 1 < args.size()) block = static_cast<std::uint32_t>(std::stoul(args[++i]));
        else if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
        else file = args[i];
    }
    const auto data = read_file(file);
    const auto settings = parse_settings_list(variants);
    const auto t = trace(data, settings, block);
    std::ofstream f;
    // Opened only after reading, parsing and tracing have succeeded, because opening truncates: a
    // bad option or input leaves an existing output file as it was.
    if (!out.empty()) f.open(out, std::ios::binary);
    std::ostream& o = out.empty() ? std::cout : f;
    // The length test comes first because substr would throw for a name shorter than four
    // characters. "t.svg" selects SVG; an empty name means CSV on stdout.
    if (out.size() > 4 && out.substr(out.size() - 4) == ".svg") write_trace_svg(o, t, base_name(file));
    else write_trace_csv(o, t);
    // The summary goes to stderr so that CSV sent to stdout can be piped unmixed. The 9 is the
    // four length bytes plus the five bytes the coder writes beyond one per shift.
    for (const auto& v : t.variants)
        std::fprintf(stderr, "%s: %llu ari bytes, ideal %.3f bits, coder %.3f bits, loss %.4f bits\n",
                     format_settings(v.settings).c_str(), static_cast<unsigned long long>(9 + v.shifts),
                     v.ideal_bits, v.coder_bits, v.coder_bits - v.ideal_bits);
    return 0;
}

int run_tune(const std::vector<std::string>& args) {
    tune_options o;
    std::vector<std::string> files;
    // Signed and wider than the option's 32 bits, so -1 can mean "not given" while an explicit 0
    // stays distinct.
    std::int64_t evals = -1;  // default: 200, or no limit under a budget
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool more = i + 1 < args.size();
        if (args[i] == "--base" && more) o.start = parse_settings(args[++i]);
        else if (args[i] == "--evals" && more) evals = static_cast<std::uint32_t>(std::stoul(args[++i]));
        else if (args[i] == "--budget" && more) o.budget_seconds = std::stod(args[++i]);
        else if (args[i] == "--seed" && more) o.seed = std::stoull(args[++i]);
        else if (args[i] == "--jobs" && more) o.jobs = static_cast<unsigned>(std::stoul(args[++i]));
        else files.push_back(args[i]);
    }
    // With neither option this gives 200; with only --budget 60 it gives 0; with --evals 50
    // --budget 60 it gives 50, and the budget stays set too.
    o.max_evals = evals >= 0 ? static_cast<std::uint32_t>(evals) : o.budget_seconds > 0 ? 0 : 200;
    std::vector<std::vector<std::uint8_t>> data;
    for (const auto& f : files) data.push_back(read_file(f));
    // These are views into data, which must therefore stay alive and unchanged until tune returns.
    const std::vector<std::span<const std::uint8_t>> spans(data.begin(), data.end());
    // Installed after the files are read, so until then Ctrl-C keeps its usual effect.
    std::signal(SIGINT, on_sigint);
    o.cancel = &interrupted;
    // The carriage return redraws one line, and the trailing spaces cover remains of a longer one.
    // The newline after tune ends it.
    o.progress = [](const tune_progress& p) {
        std::fprintf(stderr, "\r%u evals, %.0f s, best %llu (start %llu)  ", p.evaluations, p.seconds,
                     static_cast<unsigned long long>(p.best_total), static_cast<unsigned long long>(p.start_total));
    };
    const auto r = tune(spans, o);
    std::fprintf(stderr, "\n");
    std::printf("best:    --set %s\n", format_settings(r.best).c_str());
    // Both totals become signed before subtracting, since an unsigned difference would wrap: 900
    // against 1000 prints -100.
    std::printf("total:   %llu bytes (start %llu, %+lld)\n", static_cast<unsigned long long>(r.best_total),
                static_cast<unsigned long long>(r.start_total),
                static_cast<long long>(r.best_total) - static_cast<long long>(r.start_total));
    for (std::size_t i = 0; i < files.size(); ++i)
        std::printf("  %s: %llu (start %llu)\n", files[i].c_str(), static_cast<unsigned long long>(r.best_sizes[i]),
                    static_cast<unsigned long long>(r.start_sizes[i]));
    // Indexed by the numeric value of r.stop, so the order here must follow its enumerators.
    const char* why[] = {"evaluations", "budget", "cancelled", "exhausted"};
    std::printf("evals:   %u in %.1f s (%.2f per second), stopped by %s\n", r.evaluations, r.seconds,
                r.evaluations / r.seconds, why[static_cast<int>(r.stop)]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With no command, min(argc, 2) is argc and the range is empty; otherwise it skips the program
    // name and the command.
    const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    const std::string_view cmd = argc > 1 ? argv[1] : "";
    try {
        if (cmd == "trace") return run_trace(args);
        if (cmd == "tune") return run_tune(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "research_run: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: research_run trace FILE [--variants LIST] [--block N] [-o OUT]\n"
                         "       research_run tune FILE... [--base S] [--evals N] [--budget S] [--seed S] [--jobs N]\n");
    return 1;
}
