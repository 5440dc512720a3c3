// arilab compare [--bwt] [--variants|--set LIST] [--format F] [--min-time S]
// [--jobs N] FILE...: every variant on every file, side by side with the
// files' empirical entropies. The (file, variant) pairs run on a pool of
// threads; each pair's timings come from one thread, so a pair is never
// split, but pairs running at once share caches and memory bandwidth.
#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "block_sort.hpp"
#include "cli_checks.hpp"
#include "codec/ari_file.hpp"
#include "entropy.hpp"
#include "file_io.hpp"
#include "lab_error.hpp"
#include "machine_info.hpp"
#include "measure.hpp"
#include "messages.hpp"
#include "report.hpp"
#include "subcommand.hpp"
#include "variant_names.hpp"

namespace arilab {

namespace {

struct compare_options {
    std::vector<std::string> files;
    bool block_sort = false;
    std::string variants = "adaptive,blend,order1,order0";
    std::string format = "table";
    double min_seconds = 1.0;
    unsigned jobs = 0;  // 0: one per hardware thread
};

struct loaded_file {
    std::string name;
    bytes data;  // block-sorted when --bwt
};

std::optional<double> mb_per_s(std::uint64_t bytes_done, double seconds) {
    if (bytes_done == 0 || seconds <= 0) return std::nullopt;
    return static_cast<double>(bytes_done) / 1e6 / seconds;
}

std::string round_trip_cell(const measurement& m) {
    if (m.status != ari::decode_status::ok) return std::string("FAILED: ") + ari::describe(m.status);
    if (m.first_difference) return fmt::format("FAILED: differs at offset {}", *m.first_difference);
    return "ok";
}

// Runs measure() over every (file, variant) pair on `jobs` threads; results
// are indexed file-major. A progress line goes to standard error when asked.
std::vector<measurement> run_pairs(const std::vector<loaded_file>& files,
                                   const std::vector<named_variant>& variants, double min_seconds,
                                   unsigned jobs, bool progress) {
    const std::size_t pairs = files.size() * variants.size();
    std::vector<measurement> results(pairs);
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::mutex lock;
    std::exception_ptr failure;
    const auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < pairs;) {
            try {
                results[i] = measure(variants[i % variants.size()].settings,
                                     files[i / variants.size()].data, min_seconds);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock);
                if (!failure) failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> hold(lock);
            ++done;
            if (progress) note("\rcompare: {}/{} measured", done, pairs);
        }
    };
    if (progress) note("\rcompare: 0/{} measured", pairs);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < jobs; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    if (progress) note("\r\033[K");
    if (failure) std::rethrow_exception(failure);
    return results;
}

report_row reference_row(const loaded_file& f, const char* name, double coded) {
    return {row_kind::reference, f.name, name, f.data.size(), coded, {}, {}, {}};
}

int run_compare(const compare_options& o, const common_options& common) {
    const std::vector<named_variant> variants = parse_variant_list(o.variants);
    const report_format format = parse_report_format(o.format);

    std::vector<loaded_file> files;
    for (const auto& name : o.files) {
        const std::uint64_t limit = o.block_sort ? MAX_BWT_BYTES : ari::MAX_INPUT_BYTES;
        bytes data = read_input(name, {limit, false});
        if (o.block_sort) data = forward_bwt(data).data;
        files.push_back({input_display_name(name), std::move(data)});
    }

    const std::size_t pairs = files.size() * variants.size();
    const unsigned jobs = static_cast<unsigned>(
        std::min<std::size_t>(o.jobs == 0 ? hardware_threads() : o.jobs, pairs));
    if (!common.quiet)
        note("arilab: compare: {} (file, variant) pair{} on {} thread{} (of {})\n",
             pairs, pairs == 1 ? "" : "s", jobs, jobs == 1 ? "" : "s", hardware_threads());
    const bool progress = !common.quiet && ::isatty(STDERR_FILENO);
    const std::vector<measurement> results =
        run_pairs(files, variants, o.min_seconds, jobs, progress);

    std::vector<report_row> rows;
    struct sums {
        std::uint64_t input = 0, coded = 0;
        double compress_s = 0, decompress_s = 0;
        bool ok = true;
    };
    std::vector<sums> totals(variants.size());
    double total_h0 = 0, total_h1 = 0;
    std::uint64_t total_input = 0;
    int status = EXIT_OK;
    for (std::size_t f = 0; f < files.size(); ++f) {
        for (std::size_t v = 0; v < variants.size(); ++v) {
            const measurement& m = results[f * variants.size() + v];
            rows.push_back({row_kind::measured, files[f].name, variants[v].name, m.input_bytes,
                            static_cast<double>(m.coded_bytes),
                            mb_per_s(m.input_bytes, m.compress_seconds),
                            mb_per_s(m.input_bytes, m.decompress_seconds), round_trip_cell(m)});
            sums& t = totals[v];
            t.input += m.input_bytes;
            t.coded += m.coded_bytes;
            t.compress_s += m.compress_seconds;
            t.decompress_s += m.decompress_seconds;
            if (!m.round_trip_ok()) {
                t.ok = false;
                status = EXIT_FAILED;
                note("arilab: {}: variant {}: round trip {}\n", files[f].name,
                     variants[v].name, round_trip_cell(m));
            }
        }
        const double h0 = order0_entropy_bytes(files[f].data);
        const double h1 = order1_entropy_bytes(files[f].data);
        rows.push_back(reference_row(files[f], ORDER0_ENTROPY, h0));
        rows.push_back(reference_row(files[f], ORDER1_ENTROPY, h1));
        total_h0 += h0;
        total_h1 += h1;
        total_input += files[f].data.size();
    }
    // With one file the totals would repeat its rows.
    if (files.size() > 1) {
        for (std::size_t v = 0; v < variants.size(); ++v) {
            const sums& t = totals[v];
            rows.push_back({row_kind::total, TOTAL_FILE, variants[v].name, t.input,
                            static_cast<double>(t.coded), mb_per_s(t.input, t.compress_s),
                            mb_per_s(t.input, t.decompress_s), t.ok ? "ok" : "FAILED"});
        }
        rows.push_back({row_kind::total, TOTAL_FILE, ORDER0_ENTROPY, total_input, total_h0, {}, {}, {}});
        rows.push_back({row_kind::total, TOTAL_FILE, ORDER1_ENTROPY, total_input, total_h1, {}, {}, {}});
    }

    const report_context context{tool_version(), compiler_name(),    cpu_model(), jobs,
                                 hardware_threads(), o.min_seconds, o.block_sort};
    fmt::print("{}", format_report(rows, context, format));
    flush_stdout();
    return status;
}

}  // namespace

subcommand_run attach_compare(CLI::App& cmd, const common_options& common) {
    const auto o = std::make_shared<compare_options>();
    cmd.add_option("FILE", o->files, "files to compare; - for standard input")->required();
    cmd.add_flag("--bwt", o->block_sort, "block-sort each file first, as bwt does");
    cmd.add_option("--variants,--set", o->variants,
                   "comma-separated variants, in report order; each base name starts a new one, "
                   "e.g. adaptive,adaptive,rate=3000,order0")
        ->check(variant_list_check())
        ->capture_default_str();
    cmd.add_option("--format", o->format, "table, csv, json or markdown")
        ->check(CLI::IsMember({"table", "csv", "json", "markdown"}))
        ->capture_default_str();
    cmd.add_option("--min-time", o->min_seconds,
                   "seconds of timed runs per direction and pair, at least one run")
        ->check(finite_number_check(0.0, 3600.0))
        ->capture_default_str();
    cmd.add_option("-j,--jobs", o->jobs,
                   "threads over the (file, variant) pairs; 0 for one per hardware thread. "
                   "Parallel pairs slow each other down: --jobs 1 gives the cleanest speeds")
        ->transform(whole_number_check(0, UINT_MAX))
        ->capture_default_str();
    cmd.footer(settings_ranges() + ".");
    return [o, &common] { return run_compare(*o, common); };
}

}  // namespace arilab
