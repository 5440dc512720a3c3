// compare's measurements of one (file, coder) pair, all in memory: first a
// check (the coded size and a verified round trip), then the timed runs.
// Each direction runs once untimed as a warm-up, then repeatedly until at
// least min_runs runs and min_seconds of timed runs have passed; every
// run's time is kept, and reports give the median and the spread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "coder.hpp"

namespace arilab {

struct check_result {
    std::uint64_t input_bytes = 0;
    std::vector<std::uint8_t> coded;  // what the coder wrote, for the timed decompress runs
    std::string failure;              // "" when the round trip gave the input back
    double seconds = 0;               // of the checked compress and decompress, for scheduling

    bool round_trip_ok() const { return failure.empty(); }
};

check_result check_coder(const coder& c, std::span<const std::uint8_t> input);

struct timing_options {
    double min_seconds;  // >= 0
    unsigned min_runs;   // >= 1
};

struct run_times {
    std::vector<double> compress_seconds, decompress_seconds;  // one per timed run, in order
};

// Requires a check of the same input that succeeded.
run_times time_coder(const coder& c, std::span<const std::uint8_t> input, const check_result& checked,
                     const timing_options& options);

// Speeds in MB/s (10^6 bytes per second) of `bytes_done` bytes in each of
// the runs: the median run's (the mean of the middle two for an even
// count), the slowest and the fastest. Empty without runs, bytes or time.
struct speed_summary {
    double median, min, max;
};
std::optional<speed_summary> summarize_speed(std::uint64_t bytes_done, const std::vector<double>& seconds);

// The order in which to start jobs of these costs: indices 0..n-1, the
// largest cost first, so that the last job to finish is a short one. Equal
// costs keep their order.
std::vector<std::size_t> largest_first(const std::vector<double>& costs);

// The first offset at which two byte strings differ (the shorter length
// when one is a prefix of the other); empty when equal.
std::optional<std::uint64_t> first_difference(std::span<const std::uint8_t> a,
                                              std::span<const std::uint8_t> b);

}  // namespace arilab
