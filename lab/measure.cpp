/*
 * Runs a coder over an input held in memory, checks that decoding restores it, times both
 * directions on a steady clock and turns the times into speeds. The check has to come first,
 * because the timed decompression reads the coded bytes it kept.
 */
#include "measure.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>

namespace arilab {

namespace {

using clock_type = std::chrono::steady_clock;

template <class Run>
double seconds_of(Run&& run) {
    const auto start = clock_type::now();
    run();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

template <class Run>
std::vector<double> repeated(const timing_options& o, Run&& run) {
    run();  // warm-up
    std::vector<double> times;
    double spent = 0;
    // Both minimums must be met. With 3 runs and 1 second asked for, runs of 0.4 s stop after
    // three, while runs of 0.1 s go on for about ten.
    while (times.size() < o.min_runs || spent < o.min_seconds) {
        times.push_back(seconds_of(run));
        spent += times.back();
    }
    return times;
}

}  // namespace

std::optional<std::uint64_t> first_difference(std::span<const std::uint8_t> a,
                                              std::span<const std::uint8_t> b) {
    const std::size_t common = std::min(a.size(), b.size());
    const auto [pa, pb] = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common),
                                        b.begin());
    const auto at = static_cast<std::uint64_t>(pa - a.begin());
    // "abc" and "abd" give 2 from the mismatch; "ab" and "abc" match over the common length and
    // give 2 from the sizes.
    if (at < common || a.size() != b.size()) return at;
    return std::nullopt;
}

check_result check_coder(const coder& c, std::span<const std::uint8_t> input) {
    check_result r;
    r.input_bytes = input.size();
    std::vector<std::uint8_t> decoded;
    std::string problem;
    r.seconds = seconds_of([&] { r.coded = c.compress(input); });
    r.seconds += seconds_of([&] { problem = c.decompress(r.coded, input.size(), decoded); });
    if (!problem.empty())
        r.failure = problem;
    else if (const auto at = first_difference(input, decoded))
        r.failure = "differs at offset " + std::to_string(*at);
    return r;
}

run_times time_coder(const coder& c, std::span<const std::uint8_t> input, const check_result& checked,
                     const timing_options& options) {
    run_times t;
    std::vector<std::uint8_t> sink;
    t.compress_seconds = repeated(options, [&] { sink = c.compress(input); });
    // The returned text is dropped, since check_coder has already decoded these same bytes.
    t.decompress_seconds =
        repeated(options, [&] { (void)c.decompress(checked.coded, input.size(), sink); });
    return t;
}

std::vector<std::size_t> largest_first(const std::vector<double>& costs) {
    std::vector<std::size_t> order(costs.size());
    std::iota(order.begin(), order.end(), 0);
    // Costs 1, 5, 5 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return costs[a] > costs[b]; });
    return order;
}

std::optional<speed_summary> summarize_speed(std::uint64_t bytes_done, const std::vector<double>& seconds) {
    if (bytes_done == 0 || seconds.empty()) return std::nullopt;
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    if (s.front() <= 0) return std::nullopt;
    const std::size_t n = s.size();
    // Sorted times of 1, 2, 4 and 5 s have the median 3 s, so 6,000,000 bytes give 2 MB/s.
    const double median_seconds = n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    const double mb = static_cast<double>(bytes_done) / 1e6;
    // The longest time gives the lowest speed, so the back of the sorted times is the minimum.
    return speed_summary{mb / median_seconds, mb / s.back(), mb / s.front()};
}

}  // namespace arilab
