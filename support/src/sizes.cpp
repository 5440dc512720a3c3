/*
 * Reads sizes and memory limits from text and formats byte counts for messages.
 * parse_memory_limit() handles "max" and the percent sign itself and leaves the number, or any
 * other text, to parse_size(), whose empty result marks malformed or overflowing input.
 */
#include "support/sizes.hpp"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <limits>

namespace ari::support {

std::optional<std::uint64_t> parse_size(const std::string& text) {
    std::size_t digits = 0;
    std::uint64_t value = 0;
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        const unsigned d = static_cast<unsigned>(text[digits] - '0');
        // Tested before multiplying, since unsigned overflow would wrap unnoticed: after
        // 1844674407370955161, a 5 gives exactly the maximum and passes, while a 6 is rejected.
        if (value > (MAX - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    if (digits == 0) return std::nullopt;
    const std::string unit = text.substr(digits);
    int shift = 0;
    if (unit.empty() || unit == "B") shift = 0;
    else if (unit == "K" || unit == "k" || unit == "KiB") shift = 10;
    else if (unit == "M" || unit == "MiB") shift = 20;
    else if (unit == "G" || unit == "GiB") shift = 30;
    else return std::nullopt;
    // For G the largest count is 17179869183; one more would shift a bit out of the top.
    if (shift != 0 && value > (MAX >> shift)) return std::nullopt;
    return value << shift;
}

std::uint64_t physical_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

std::optional<std::uint64_t> parse_memory_limit(const std::string& text) {
    if (text == "max") return std::numeric_limits<std::uint64_t>::max();
    if (!text.empty() && text.back() == '%') {
        const auto share = parse_size(text.substr(0, text.size() - 1));
        const std::uint64_t total = physical_memory();
        if (!share || *share == 0 || *share > 100 || text.size() > 4 || total == 0) return std::nullopt;
        // Dividing first keeps the product within 64 bits at the price of rounding down: 1050
        // bytes at 50% would give 500.
        return total / 100 * *share;
    }
    return parse_size(text);
}

std::string human_size(std::uint64_t bytes) {
    char buf[32];
    // Whole multiples are tried first and print without decimals, so 1 GiB reads "1024 MiB"; 1536
    // bytes, not a whole number of KiB, reads "1536 B".
    if (bytes >= 1024 && bytes % (1u << 20) == 0) std::snprintf(buf, sizeof buf, "%" PRIu64 " MiB", bytes >> 20);
    else if (bytes >= 1024 && bytes % 1024 == 0 && bytes < (10ull << 20)) std::snprintf(buf, sizeof buf, "%" PRIu64 " KiB", bytes >> 10);
    else if (bytes < 10240) std::snprintf(buf, sizeof buf, "%" PRIu64 " B", bytes);
    else if (bytes < (10ull << 20)) std::snprintf(buf, sizeof buf, "%.1f KiB", static_cast<double>(bytes) / 1024);
    else if (bytes < (10ull << 30)) std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    else std::snprintf(buf, sizeof buf, "%.2f GiB", static_cast<double>(bytes) / (1 << 30));
    return buf;
}

}  // namespace ari::support
