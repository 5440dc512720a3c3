#include "measure.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include "codec/ari_file.hpp"

namespace arilab {

namespace {

using clock_type = std::chrono::steady_clock;

// Best time of `run` over repeated calls lasting at least min_seconds in all.
template <class Run>
double best_seconds(double min_seconds, Run&& run) {
    double best = std::numeric_limits<double>::infinity();
    double spent = 0;
    do {
        const auto start = clock_type::now();
        run();
        const double s = std::chrono::duration<double>(clock_type::now() - start).count();
        best = std::min(best, s);
        spent += s;
    } while (spent < min_seconds);
    return best;
}

}  // namespace

std::optional<std::uint64_t> first_difference(std::span<const std::uint8_t> a,
                                              std::span<const std::uint8_t> b) {
    const std::size_t common = std::min(a.size(), b.size());
    const auto [pa, pb] = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common),
                                        b.begin());
    const auto at = static_cast<std::uint64_t>(pa - a.begin());
    if (at < common || a.size() != b.size()) return at;
    return std::nullopt;
}

measurement measure(const ari::variant_settings& settings, std::span<const std::uint8_t> input,
                    double min_seconds) {
    const std::vector<std::uint8_t> coded = ari::ari_compress(settings, input);
    std::vector<std::uint8_t> decoded;
    measurement m{input.size(), coded.size(), 0, 0, ari::ari_decompress(settings, coded, decoded), {}};
    m.first_difference = first_difference(input, decoded);

    std::vector<std::uint8_t> sink;
    m.compress_seconds = best_seconds(min_seconds, [&] { sink = ari::ari_compress(settings, input); });
    m.decompress_seconds =
        best_seconds(min_seconds, [&] { (void)ari::ari_decompress(settings, coded, sink); });
    return m;
}

}  // namespace arilab
