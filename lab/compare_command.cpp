// arilab compare [--bwt] [--variants LIST] [--peers LIST] [--models MODEL...]
// [--format F] [--min-time S] [--runs N] [--jobs N] [--all-runs]
// [--shard I/N] [--plot OUT] FILE|DIR...: the command line around
// run_compare (compare_run.hpp), the report in the chosen format, and the
// plot.
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "cli_checks.hpp"
#include "compare_plot.hpp"
#include "compare_run.hpp"
#include "file_io.hpp"
#include "lab_error.hpp"
#include "messages.hpp"
#include "models/family.hpp"
#include "models/model_choice.hpp"
#include "output_names.hpp"
#include "peers.hpp"
#include "report.hpp"
#include "shard.hpp"
#include "subcommand.hpp"
#include "variant_names.hpp"

namespace arilab {

namespace {

struct compare_options {
    // The command line writes straight into the request's fields, so their initial values are the
    // defaults that the help shows.
    compare_request request;
    std::string shard;  // "I/N", empty for all files
    std::string format = "table";
    std::string plot;
    bool force = false;
};

// SVG as it stands, or PNG through rsvg-convert (librsvg2-bin).
void write_plot(const std::string& name, const std::string& svg, bool force) {
    // Any name that does not end in .png gets SVG; the check on --plot has already limited names
    // to .svg and .png.
    if (!has_extension(name, ".png")) {
        write_output(name, {reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()}, {force, false});
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    std::string pattern = (dir / "arilab-plot-XXXXXX").string();
    // mkstemp creates the file and replaces the X's in pattern itself, so the unique name is known
    // only after this call. The descriptor is not needed, as the file is opened again by name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw lab_error(pattern, errno_reason());
    ::close(fd);
    const std::string svg_name = pattern, png_name = pattern + ".png";
    // Removes both temporary files on every way out from here, including the throws below. The
    // error_code overloads keep the destructor from throwing when a file is absent, as the PNG is
    // if the converter never wrote it.
    struct cleanup {
        std::string a, b;
        ~cleanup() {
            std::error_code ignored;
            std::filesystem::remove(a, ignored);
            std::filesystem::remove(b, ignored);
        }
    } remove_later{svg_name, png_name};
    {
        // The inner scope closes the stream before the converter opens the file. The explicit
        // flush brings a full disk to light here, while it can still be reported as a write error.
        std::ofstream out(svg_name, std::ios::binary);
        out << svg;
        if (!out.flush()) throw lab_error(svg_name, "cannot write the plot");
    }
    // The arguments go to the program directly, without a shell, so spaces or quotes in the
    // temporary path need no escaping. The list must end in a null pointer.
    const char* argv[] = {"rsvg-convert", "-o", png_name.c_str(), svg_name.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawnp looks the program up on PATH and returns an error number instead of setting
    // errno, hence the test against 0.
    if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        throw lab_error(name, "PNG needs rsvg-convert (Debian's librsvg2-bin), which did not start");
    int status = 0;
    waitpid(pid, &status, 0);
    // An end by signal counts as a failure too, and WEXITSTATUS has a meaning only after WIFEXITED
    // is true.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw lab_error(name, "rsvg-convert failed");
    // The PNG is made under the temporary name and then goes through write_output, so force
    // applies to it as it does to SVG.
    write_output(name, read_input(png_name, {UINT64_MAX, false}), {force, false});
}

// One point per coder row: the total rows when there are several files.
std::vector<plot_point> plot_points(const std::vector<report_row>& rows, bool several_files) {
    std::vector<plot_point> points;
    for (const report_row& r : rows) {
        // Total rows would repeat the point of a single file, and measured rows of several files
        // would crowd the plot, so just one kind is taken. Rows without both timings have no speed
        // to draw.
        if (r.kind != (several_files ? row_kind::total : row_kind::measured) || !r.compress || !r.decompress)
            continue;
        // Bits per byte: 250 coded bytes for 1000 input bytes give 250 * 8 / 1000 = 2.0. The cast
        // keeps the fraction.
        points.push_back({r.codec + ":" + r.level, r.codec, r.coded_bytes * 8 / static_cast<double>(r.input_bytes),
                          r.compress->median, r.decompress->median});
    }
    return points;
}

// Overloads the run_compare of compare_run.hpp, which the one-argument call below reaches. The
// request is copied first, so the shard and the output flags do not alter the parsed options.
int run_compare(const compare_options& o, const common_options& common) {
    compare_request q = o.request;
    if (!o.shard.empty()) q.part = parse_shard(o.shard);
    const report_format format = parse_report_format(o.format);

    // Before the long part, refuse a plot that could not be written after it.
    if (!o.plot.empty() && !o.force) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(o.plot, ignored))
            throw lab_error(o.plot, "already exists (use -f to overwrite)");
    }
    q.notes = !common.quiet;
    // Progress goes to standard error, so it is shown only when that is a terminal and not a log
    // file.
    q.progress = !common.quiet && ::isatty(STDERR_FILENO);
    const compare_result r = run_compare(q);

    if (format == report_format::json)
        fmt::print("{}\n", compare_document(r).dump(2));
    else
        fmt::print("{}", format_report(r.rows, r.context, format));
    // The report is flushed before the plot is drawn, so a failing converter cannot hold back
    // results that took long to measure.
    flush_stdout();

    if (!o.plot.empty()) {
        // One file gives its bare name, as in "a.txt: 1000 bytes"; three files give "3 files: 5000
        // bytes".
        const std::string title =
            (r.files.size() == 1 ? std::filesystem::path(r.files[0]).filename().string()
                                 : fmt::format("{} files", r.files.size())) +
            fmt::format(": {} bytes{}", r.input_bytes, q.block_sort ? ", --bwt (ari rows include the transform)" : "");
        const std::string subtitle = fmt::format(
            "median of at least {} runs per direction, timed {}; {}", q.min_runs,
            r.context.timing_jobs == 1 ? std::string("one at a time") : fmt::format("{} at a time", r.context.timing_jobs),
            r.context.run.cpu);
        write_plot(o.plot, compare_svg(plot_points(r.rows, r.files.size() > 1), title, subtitle), o.force);
    }
    // A failed round trip changes only the exit code; the report and the plot have been written by
    // then.
    return r.round_trips_ok ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

subcommand_run attach_compare(CLI::App& cmd, const common_options& common) {
    // CLI11 keeps references to these fields and fills them after this function has returned. The
    // returned lambda shares ownership, so they still exist when the command runs. common is held
    // by reference and must outlive the lambda.
    const auto o = std::make_shared<compare_options>();
    cmd.add_option("FILE", o->request.inputs,
                   "files to compare, and directories: every regular file below them, sorted by path "
                   "(symbolic links inside them are skipped); - for standard input")
        ->required();
    cmd.add_flag("--bwt", o->request.block_sort,
                 "the variants code the text: they block-sort it and write the ari file and the 4-byte "
                 "primary index, all counted in their time and size; the peers code the file itself");
    cmd.add_option("--variants,--set", o->request.variants,
                   "comma-separated variants, in report order; each base name starts a new one, "
                   "e.g. adaptive,adaptive,rate=3000,order0; none for only the peers")
        ->check(variant_check(variant_form::list_or_none))
        ->capture_default_str();
    std::string families;
    for (const auto* f : ari::models::families()) families += (families.empty() ? "" : ", ") + std::string(f->name());
    cmd.add_option("--models", o->request.models,
                   "model families to code with, one model string each, in report order after the variants: "
                   "FAMILY[:PRESET][,NAME=VALUE...] (" + families + "), e.g. --models mtf seed:blend,increment=128")
        ->check(accepted_by([](const std::string& v) { (void)ari::models::parse_model_choice(v); }, "MODEL"));
    std::string peer_help =
        "comma-separated peer compressors, NAME or NAME:LEVEL; none for only the variants. Levels:";
    for (const auto& p : known_peers())
        peer_help += fmt::format(" {} {} (default {});", p.name, p.levels, p.default_level);
    // Each peer's text ends in a semicolon; the last one becomes the full stop of the sentence.
    peer_help.back() = '.';
    cmd.add_option("--peers", o->request.peers, peer_help)
        ->check(accepted_by([](const std::string& v) { (void)parse_peer_list(v); }, "LIST"))
        ->capture_default_str();
    cmd.add_option("--format", o->format, "table, csv, json or markdown")
        ->check(CLI::IsMember({"table", "csv", "json", "markdown"}))
        ->capture_default_str();
    cmd.add_option("--min-time", o->request.min_seconds, "seconds of timed runs per direction and pair, at least")
        ->check(finite_number_check(0.0, 3600.0))
        ->capture_default_str();
    // transform passes on the rewritten text: "0064" arrives as "64", where CLI11 would read the
    // leading zero as octal, 52.
    cmd.add_option("--runs", o->request.min_runs, "timed runs per direction and pair, at least")
        ->transform(whole_number_check(1, 1000000))
        ->capture_default_str();
    cmd.add_option("-j,--jobs", o->request.jobs,
                   "pairs timed at once; 0 for one per hardware thread. Pairs timed side by side slow "
                   "each other down; the report says how many ran at once")
        ->transform(whole_number_check(0, UINT_MAX))
        ->capture_default_str();
    cmd.add_flag("--all-runs", o->request.all_runs, "csv and json: every timed run's seconds");
    // Standard output is refused as a plot name because the report is written there.
    cmd.add_option("--plot", o->plot,
                   "also draw bits per byte against speed, with the Pareto front, into OUT.svg, or "
                   "OUT.png through rsvg-convert")
        ->check(output_name_check({".svg", ".png"}, false));
    // With 1/3 the files at indices 1, 4, 7 and so on are taken. The check only tests the text;
    // run_compare parses it again for its value.
    cmd.add_option("--shard", o->shard,
                   "I/N: only the files whose index in the sorted list is I modulo N (0 <= I < N), for runs "
                   "spread over machines; json records the shard for arilab merge")
        ->check(accepted_by([](const std::string& v) { (void)parse_shard(v); }, "I/N"));
    cmd.add_flag("-f,--force", o->force, "replace an existing plot file");
    cmd.footer(settings_ranges() + ".");
    return [o, &common] { return run_compare(*o, common); };
}

}  // namespace arilab
