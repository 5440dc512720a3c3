// arilab compare [--bwt] [--variants LIST] [--peers LIST] [--format F]
// [--min-time S] [--runs N] [--jobs N] [--all-runs] [--plot OUT] FILE...:
// every coder (the ari variants, then the peer compressors) on every file,
// beside the files' static-model sizes.
//
// Two phases. First every (file, coder) pair is coded and decoded once, to
// check the round trip and take the size; those run on every core the
// process may use, since sizes do not depend on load. Then the pairs that passed are
// timed, one at a time unless --jobs asks for more: pairs running side by
// side share caches and memory bandwidth and slow each other down. Both
// phases start the longest pairs first, so the last to finish is a short one.
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tbb/task_group.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "bwt/block_sort.hpp"
#include "cli_checks.hpp"
#include "ari/ari_file.hpp"
#include "compare_plot.hpp"
#include "entropy.hpp"
#include "file_io.hpp"
#include "lab_error.hpp"
#include "machine_info.hpp"
#include "measure.hpp"
#include "messages.hpp"
#include "models/family.hpp"
#include "models/model_choice.hpp"
#include "output_names.hpp"
#include "peers.hpp"
#include "report.hpp"
#include "subcommand.hpp"
#include "support/job_arena.hpp"
#include "support/progress_line.hpp"
#include "variant_names.hpp"

namespace arilab {

namespace {

struct compare_options {
    std::vector<std::string> files;
    bool block_sort = false;
    std::string variants = ari::builtin_names(",");
    std::string peers = DEFAULT_PEERS;
    std::vector<std::string> models;  // model strings, rows after the variants
    std::string format = "table";
    double min_seconds = 1.0;
    unsigned min_runs = 5;
    unsigned jobs = 1;  // rows timed at once; 0: one per hardware thread
    bool all_runs = false;
    std::string plot;
    bool force = false;
};

struct loaded_file {
    std::string name;
    bytes data;
};

// Runs job(i) for i in `order` on `threads` threads, starting them in
// that order: each task takes the next pair of `order` when it begins, so
// whichever task the scheduler runs first, the first pair starts first. An
// exception from a job cancels the pairs not yet begun and reaches the
// caller. A progress line goes to standard error when asked.
template <class Job>
void run_all(const std::vector<std::size_t>& order, unsigned threads, const char* what, bool progress,
             Job&& job) {
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::mutex lock;
    // Every step shows: a row takes long enough to be worth a redraw.
    ari::support::progress_line line(progress, {}, {});
    line.draw(fmt::format("compare: {} 0/{}", what, order.size()));
    ari::support::job_arena jobs(threads);
    jobs.arena().execute([&] {
        tbb::task_group group;
        for (std::size_t n = 0; n < order.size(); ++n)
            group.run([&] {
                job(order[next.fetch_add(1)]);
                const std::lock_guard<std::mutex> hold(lock);
                ++done;
                line.draw(fmt::format("compare: {} {}/{}", what, done, order.size()));
            });
        group.wait();
    });
}

provenance this_run(const std::vector<coder>& peers) {
    provenance p{tool_version(),  build_commit(),  utc_now(),     cpu_model(), hardware_threads(),
                 allowed_cores(), compiler_name(), build_flags(), {}};
    for (const auto& info : known_peers()) {
        const bool used = std::any_of(peers.begin(), peers.end(), [&](const coder& c) { return c.codec == info.name; });
        if (!used) continue;
        const std::string v = info.library_version();  // "libbz2 1.0.8"
        const std::size_t space = v.find(' ');
        p.libraries.emplace_back(v.substr(0, space), space == std::string::npos ? "" : v.substr(space + 1));
    }
    return p;
}

// SVG as it stands, or PNG through rsvg-convert (librsvg2-bin).
void write_plot(const std::string& name, const std::string& svg, bool force) {
    if (!has_extension(name, ".png")) {
        write_output(name, {reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()}, {force, false});
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    std::string pattern = (dir / "arilab-plot-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw lab_error(pattern, errno_reason());
    ::close(fd);
    const std::string svg_name = pattern, png_name = pattern + ".png";
    struct cleanup {
        std::string a, b;
        ~cleanup() {
            std::error_code ignored;
            std::filesystem::remove(a, ignored);
            std::filesystem::remove(b, ignored);
        }
    } remove_later{svg_name, png_name};
    {
        std::ofstream out(svg_name, std::ios::binary);
        out << svg;
        if (!out.flush()) throw lab_error(svg_name, "cannot write the plot");
    }
    const char* argv[] = {"rsvg-convert", "-o", png_name.c_str(), svg_name.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        throw lab_error(name, "PNG needs rsvg-convert (Debian's librsvg2-bin), which did not start");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw lab_error(name, "rsvg-convert failed");
    write_output(name, read_input(png_name, {UINT64_MAX, false}), {force, false});
}

// A coder's figures summed over the files, for its total row.
struct sums {
    std::uint64_t input = 0, coded = 0;
    double compress[3] = {}, decompress[3] = {};  // seconds of the median, slowest and fastest runs
    bool ok = true;

    void add(std::uint64_t n, std::uint64_t coded_bytes, const report_row& row) {
        input += n;
        coded += coded_bytes;
        add_seconds(compress, n, row.compress);
        add_seconds(decompress, n, row.decompress);
    }
    static void add_seconds(double (&into)[3], std::uint64_t n, const std::optional<speed_summary>& s) {
        if (!s) return;
        const double mb = static_cast<double>(n) / 1e6;
        into[0] += mb / s->median;
        into[1] += mb / s->min;
        into[2] += mb / s->max;
    }
    static std::optional<speed_summary> speeds(std::uint64_t n, const double (&s)[3]) {
        if (n == 0 || s[0] <= 0 || s[1] <= 0 || s[2] <= 0) return std::nullopt;
        const double mb = static_cast<double>(n) / 1e6;
        return speed_summary{mb / s[0], mb / s[1], mb / s[2]};
    }
};

report_row static_row(row_kind kind, const std::string& file, int order, std::uint64_t input,
                      double entropy, double model) {
    report_row row{kind, file, order ? STATIC_ORDER1 : STATIC_ORDER0, "", "", input, entropy + model,
                   {}, {}, {}, {}, ""};
    row.entropy_bytes = entropy;
    row.model_bytes = model;
    return row;
}

// The report's rows: per file its coders' rows and the static rows, then
// with two files or more a total row for each. `status` becomes EXIT_FAILED
// when a round trip failed.
std::vector<report_row> report_rows(const std::vector<loaded_file>& files, const std::vector<coder>& coders,
                                    const std::vector<check_result>& checks, const std::vector<run_times>& times,
                                    bool block_sort, int& status) {
    std::vector<sums> totals(coders.size());
    double total_static[2][2] = {};  // [order][entropy, model]
    std::uint64_t total_input = 0;
    std::vector<report_row> rows;
    for (std::size_t f = 0; f < files.size(); ++f) {
        for (std::size_t k = 0; k < coders.size(); ++k) {
            const std::size_t i = f * coders.size() + k;
            const coder& c = coders[k];
            const check_result& r = checks[i];
            report_row row{row_kind::measured, files[f].name, c.codec, c.level, c.library, r.input_bytes,
                           static_cast<double>(r.coded.size()), {}, {}, times[i].compress_seconds,
                           times[i].decompress_seconds, r.round_trip_ok() ? "ok" : "FAILED: " + r.failure};
            row.model_path = c.model_path;
            row.compress = summarize_speed(r.input_bytes, row.compress_seconds);
            row.decompress = summarize_speed(r.input_bytes, row.decompress_seconds);
            totals[k].add(r.input_bytes, r.coded.size(), row);
            if (!r.round_trip_ok()) {
                totals[k].ok = false;
                status = EXIT_FAILED;
                note("arilab: {}: {} {}: round trip failed: {}\n", files[f].name, c.codec, c.level, r.failure);
            }
            rows.push_back(std::move(row));
        }
        // The static rows describe what the ari model sees.
        const bytes sorted = block_sort ? ari::bwt::forward_bwt(files[f].data).data : bytes();
        const bytes& modelled = block_sort ? sorted : files[f].data;
        const double parts[2][2] = {{order0_entropy_bytes(modelled), order0_model_bytes(modelled)},
                                    {order1_entropy_bytes(modelled), order1_model_bytes(modelled)}};
        for (int order = 0; order < 2; ++order) {
            rows.push_back(static_row(row_kind::reference, files[f].name, order, modelled.size(), parts[order][0],
                                      parts[order][1]));
            total_static[order][0] += parts[order][0];
            total_static[order][1] += parts[order][1];
        }
        total_input += files[f].data.size();
    }
    // With one file the totals would repeat its rows.
    if (files.size() < 2) return rows;
    for (std::size_t k = 0; k < coders.size(); ++k) {
        const sums& t = totals[k];
        report_row row{row_kind::total, TOTAL_FILE, coders[k].codec, coders[k].level, coders[k].library,
                       t.input, static_cast<double>(t.coded), {}, {}, {}, {}, t.ok ? "ok" : "FAILED"};
        row.model_path = coders[k].model_path;
        if (t.ok) {
            row.compress = sums::speeds(t.input, t.compress);
            row.decompress = sums::speeds(t.input, t.decompress);
        }
        rows.push_back(std::move(row));
    }
    for (int order = 0; order < 2; ++order)
        rows.push_back(static_row(row_kind::total, TOTAL_FILE, order, total_input, total_static[order][0],
                                  total_static[order][1]));
    return rows;
}

// One point per coder row: the total rows when there are several files.
std::vector<plot_point> plot_points(const std::vector<report_row>& rows, bool several_files) {
    std::vector<plot_point> points;
    for (const report_row& r : rows) {
        if (r.kind != (several_files ? row_kind::total : row_kind::measured) || !r.compress || !r.decompress)
            continue;
        points.push_back({r.codec + ":" + r.level, r.codec, r.coded_bytes * 8 / static_cast<double>(r.input_bytes),
                          r.compress->median, r.decompress->median});
    }
    return points;
}

int run_compare(const compare_options& o, const common_options& common) {
    std::vector<coder> coders;
    for (const auto& v : parse_optional_variant_list(o.variants))
        coders.push_back(ari_coder(v.name, v.settings, o.block_sort));
    for (const auto& model_text : o.models) coders.push_back(model_coder(ari::models::parse_model_choice(model_text), o.block_sort));
    const std::vector<coder> peers = parse_peer_list(o.peers);
    coders.insert(coders.end(), peers.begin(), peers.end());
    const report_format format = parse_report_format(o.format);

    // Before the long part, refuse a plot that could not be written after it.
    if (!o.plot.empty() && !o.force) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(o.plot, ignored))
            throw lab_error(o.plot, "already exists (use -f to overwrite)");
    }

    std::vector<loaded_file> files;
    for (const auto& name : o.files) {
        const std::uint64_t limit = o.block_sort ? ari::bwt::MAX_BWT_BYTES : ari::MAX_INPUT_BYTES;
        files.push_back({input_display_name(name), read_input(name, {limit, false})});
    }

    const std::size_t pairs = files.size() * coders.size();
    const auto pair_file = [&](std::size_t i) -> const loaded_file& { return files[i / coders.size()]; };
    const auto pair_coder = [&](std::size_t i) -> const coder& { return coders[i % coders.size()]; };
    const unsigned check_jobs =
        static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(allowed_cores(), pairs)));
    const unsigned timing_jobs = static_cast<unsigned>(std::max<std::size_t>(
        1, std::min<std::size_t>(o.jobs == 0 ? hardware_threads() : o.jobs, pairs)));
    if (!common.quiet)
        note("arilab: compare: {} (file, coder) pair{}: sizes and round trips on {} thread{}, then timing {}\n",
             pairs, pairs == 1 ? "" : "s", check_jobs, check_jobs == 1 ? "" : "s",
             timing_jobs == 1 ? std::string("one pair at a time")
                              : fmt::format("{} pairs at a time (--jobs {}: speeds disturbed)", timing_jobs,
                                            timing_jobs));
    const bool progress = !common.quiet && ::isatty(STDERR_FILENO);

    std::vector<check_result> checks(pairs);
    std::vector<double> hint(pairs);
    for (std::size_t i = 0; i < pairs; ++i)
        hint[i] = static_cast<double>(pair_file(i).data.size()) * pair_coder(i).cost_hint;
    run_all(largest_first(hint), check_jobs, "checked", progress, [&](std::size_t i) {
        try {
            checks[i] = check_coder(pair_coder(i), pair_file(i).data);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            checks[i].input_bytes = pair_file(i).data.size();
            checks[i].failure = e.what();
        }
    });

    std::vector<run_times> times(pairs);
    std::vector<std::size_t> timed;
    std::vector<double> checked_seconds;
    for (std::size_t i = 0; i < pairs; ++i)
        checked_seconds.push_back(checks[i].round_trip_ok() ? checks[i].seconds : -1);
    for (const std::size_t i : largest_first(checked_seconds))
        if (checks[i].round_trip_ok()) timed.push_back(i);
    const timing_options timing{o.min_seconds, o.min_runs};
    run_all(timed, timing_jobs, "timed", progress, [&](std::size_t i) {
        times[i] = time_coder(pair_coder(i), pair_file(i).data, checks[i], timing);
    });

    int status = EXIT_OK;
    const std::vector<report_row> rows = report_rows(files, coders, checks, times, o.block_sort, status);
    std::uint64_t total_input = 0;
    for (const auto& f : files) total_input += f.data.size();

    const report_context context{this_run(peers), check_jobs, timing_jobs, o.min_seconds,
                                 o.min_runs,      o.block_sort, o.all_runs};
    fmt::print("{}", format_report(rows, context, format));
    flush_stdout();

    if (!o.plot.empty()) {
        const std::string title =
            (files.size() > 1 ? fmt::format("{} files", files.size())
                              : std::filesystem::path(files[0].name).filename().string()) +
            fmt::format(": {} bytes{}", total_input, o.block_sort ? ", --bwt (ari rows include the transform)" : "");
        const std::string subtitle = fmt::format(
            "median of at least {} runs per direction, timed {}; {}", o.min_runs,
            timing_jobs == 1 ? std::string("one at a time") : fmt::format("{} at a time", timing_jobs),
            context.run.cpu);
        write_plot(o.plot, compare_svg(plot_points(rows, files.size() > 1), title, subtitle), o.force);
    }
    return status;
}

}  // namespace

subcommand_run attach_compare(CLI::App& cmd, const common_options& common) {
    const auto o = std::make_shared<compare_options>();
    cmd.add_option("FILE", o->files, "files to compare; - for standard input")->required();
    cmd.add_flag("--bwt", o->block_sort,
                 "the variants code the text: they block-sort it and write the ari file and the 4-byte "
                 "primary index, all counted in their time and size; the peers code the file itself");
    cmd.add_option("--variants,--set", o->variants,
                   "comma-separated variants, in report order; each base name starts a new one, "
                   "e.g. adaptive,adaptive,rate=3000,order0; none for only the peers")
        ->check(variant_check(variant_form::list_or_none))
        ->capture_default_str();
    std::string families;
    for (const auto* f : ari::models::families()) families += (families.empty() ? "" : ", ") + std::string(f->name());
    cmd.add_option("--models", o->models,
                   "model families to code with, one model string each, in report order after the variants: "
                   "FAMILY[:PRESET][,NAME=VALUE...] (" + families + "), e.g. --models mtf seed:blend,increment=128")
        ->check(accepted_by([](const std::string& v) { (void)ari::models::parse_model_choice(v); }, "MODEL"));
    std::string peer_help =
        "comma-separated peer compressors, NAME or NAME:LEVEL; none for only the variants. Levels:";
    for (const auto& p : known_peers())
        peer_help += fmt::format(" {} {} (default {});", p.name, p.levels, p.default_level);
    peer_help.back() = '.';
    cmd.add_option("--peers", o->peers, peer_help)
        ->check(accepted_by([](const std::string& v) { (void)parse_peer_list(v); }, "LIST"))
        ->capture_default_str();
    cmd.add_option("--format", o->format, "table, csv, json or markdown")
        ->check(CLI::IsMember({"table", "csv", "json", "markdown"}))
        ->capture_default_str();
    cmd.add_option("--min-time", o->min_seconds, "seconds of timed runs per direction and pair, at least")
        ->check(finite_number_check(0.0, 3600.0))
        ->capture_default_str();
    cmd.add_option("--runs", o->min_runs, "timed runs per direction and pair, at least")
        ->transform(whole_number_check(1, 1000000))
        ->capture_default_str();
    cmd.add_option("-j,--jobs", o->jobs,
                   "pairs timed at once; 0 for one per hardware thread. Pairs timed side by side slow "
                   "each other down; the report says how many ran at once")
        ->transform(whole_number_check(0, UINT_MAX))
        ->capture_default_str();
    cmd.add_flag("--all-runs", o->all_runs, "csv and json: every timed run's seconds");
    cmd.add_option("--plot", o->plot,
                   "also draw bits per byte against speed, with the Pareto front, into OUT.svg, or "
                   "OUT.png through rsvg-convert")
        ->check(output_name_check({".svg", ".png"}, false));
    cmd.add_flag("-f,--force", o->force, "replace an existing plot file");
    cmd.footer(settings_ranges() + ".");
    return [o, &common] { return run_compare(*o, common); };
}

}  // namespace arilab
