// In-memory compress and decompress throughput of each built-in setting on
// each model path this machine runs, then a table of MB/s (10^6 bytes of
// input per second) with the ratio of each fast path to the plain one.
//
//   ari_bench [benchmark flags] [FILE]      (FILE defaults to kjv768bwt)
//
// Timings are of ari_compress / ari_decompress over the whole file, after
// Google Benchmark's own warm-up and repetitions; other load on the machine
// shows up as noise, so compare paths within one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ari/ari_file.hpp"
#include "codec/model_path.hpp"
#include "ari/variant_settings.hpp"

namespace {

using namespace ari;
using bytes = std::vector<std::uint8_t>;

// Measures coding speed by registering one benchmark for each direction, built-in setting and
// model path that can run, then condensing the results into a table. The name
// direction/setting/path is the link: main registers under it, summary_reporter stores the rate
// under it, and the table looks it up again. The input buffer and the forced model path are shared
// by the whole process, so main fills the buffer before anything runs and each benchmark function
// forces its path before its timed loop.
const model_path all_paths[] = {model_path::plain, model_path::portable, model_path::avx2};

bytes input;

void run_compress(benchmark::State& state, variant_settings s, model_path path) {
    // Set on each entry, because the benchmark that ran before leaves its own path in force.
    force_model_path(path);
    std::size_t coded = 0;
    for (auto _ : state) {
        const bytes out = ari_compress(s, input);
        coded = out.size();
        // Keeps the compiler from treating the output as unused and dropping the work being timed.
        benchmark::DoNotOptimize(out.data());
    }
    // The library multiplies this value by the iteration count and divides by the measured time: a
    // 2,000,000-byte input over 10 iterations in 0.5 s gives 2 * 10 / 0.5 = 40 MB/s.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(input.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bits/byte"] = 8.0 * static_cast<double>(coded) / static_cast<double>(input.size());
}

void run_decompress(benchmark::State& state, variant_settings s, model_path path) {
    force_model_path(model_path::plain);
    // Coded once, outside the timed loop and on the plain path, so every path decodes the plain
    // path's output and must restore the input from it.
    const bytes coded = ari_compress(s, input);
    force_model_path(path);
    bytes out;
    for (auto _ : state) {
        if (ari_decompress(s, coded, out) != decode_status::ok || out != input) {
            state.SkipWithError("decoded data differs from the input");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(input.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps each run's MB/s (the median when repeated) for the summary.
class summary_reporter : public benchmark::ConsoleReporter {
public:
    // Keyed by benchmark name, such as compress/adaptive/avx2; a later report under the same name
    // overwrites the earlier one.
    std::map<std::string, double> mbps;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // Single runs pass too. With repetitions the aggregates are reported after them, so
            // the median replaces the last single run's rate.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const auto it = r.counters.find("MB/s");
            if (it != r.counters.end()) mbps[r.run_name.function_name] = it->second.value;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Must come before argv is read: it removes the library's own flags, leaving FILE as argv[1].
    benchmark::Initialize(&argc, argv);
    const std::string file = argc > 1 ? argv[1] : ARI_BENCH_INPUT;
    std::ifstream in(file, std::ios::binary);
    input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
        std::fprintf(stderr, "ari_bench: cannot read %s\n", file.c_str());
        return 1;
    }
    // Printed before any benchmark forces a path, so this is the path chosen by default.
    std::printf("input %s: %zu bytes; best path here: %s\n", file.c_str(), input.size(),
                model_path_name(current_model_path()));

    std::vector<std::string> names;
    for (const char* direction : {"compress", "decompress"})
        for (const auto& s : builtin_variants)
            for (const model_path p : all_paths) {
                // A path left out here has no entry in the reporter and shows as 0 in the table.
                if (!model_path_available(p)) continue;
                const std::string name = std::string(direction) + "/" + std::string(s.name) + "/" + model_path_name(p);
                if (direction[0] == 'c')
                    benchmark::RegisterBenchmark(name.c_str(), run_compress, s.settings, p)->Unit(benchmark::kMillisecond);
                else
                    benchmark::RegisterBenchmark(name.c_str(), run_decompress, s.settings, p)->Unit(benchmark::kMillisecond);
            }
    summary_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-10s %-8s %10s %10s %10s %8s %8s\n", "direction", "setting", "plain", "portable", "avx2",
                "port/pl", "avx2/pl");
    for (const char* direction : {"compress", "decompress"})
        for (const auto& s : builtin_variants) {
            // Must be built exactly as the registered names are, or the lookups find nothing.
            const std::string stem = std::string(direction) + "/" + std::string(s.name) + "/";
            const auto get = [&](model_path p) {
                const auto it = reporter.mbps.find(stem + model_path_name(p));
                return it == reporter.mbps.end() ? 0.0 : it->second;
            };
            const double plain = get(model_path::plain), portable = get(model_path::portable),
                         avx2 = get(model_path::avx2);
            // Plain is the divisor of both ratios, so a row without it, as when a filter leaves it
            // out, is dropped. With plain at 50 and avx2 at 120 the last column reads 2.40x.
            if (plain == 0.0) continue;
            std::printf("%-10s %-8s %10.2f %10.2f %10.2f %7.2fx %7.2fx\n", direction, std::string(s.name).c_str(),
                        plain, portable, avx2, portable / plain, avx2 / plain);
        }
    std::printf("(MB/s, MB = 10^6 bytes of uncompressed data; 0 = path not available or not run)\n");
    benchmark::Shutdown();
    return 0;
}
