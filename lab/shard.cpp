/*
 * Turns an I/N argument into a shard and lists the item indices that shard owns. Parsing splits at
 * the slash, reads both numbers, then checks their ranges, and each failure quotes the text given.
 * The listing steps by the shard's count, so it relies on that being at least 1.
 */
#include "shard.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

namespace arilab {

namespace {

constexpr std::size_t MAX_SHARDS = 1000000;

// Decimal digits alone, at most MAX_SHARDS.
std::size_t digits_value(std::string_view text) {
    // Seven digits are enough for MAX_SHARDS and keep v from overflowing. The empty message is
    // never shown, as parse_shard replaces it.
    if (text.empty() || text.size() > 7) throw std::invalid_argument("");
    std::size_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') throw std::invalid_argument("");
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    return v;
}

}  // namespace

shard parse_shard(std::string_view text) {
    const std::size_t slash = text.find('/');
    const std::string shown = fmt::format("'{}'", text);
    if (slash == std::string_view::npos) throw std::invalid_argument(shown + " is not I/N (e.g. 0/4)");
    shard s;
    try {
        s.index = digits_value(text.substr(0, slash));
        // A second slash stays in this part and fails as a non-digit, as in "1/2/3".
        s.count = digits_value(text.substr(slash + 1));
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(shown + " is not I/N in decimal digits (e.g. 0/4)");
    }
    if (s.count < 1 || s.count > MAX_SHARDS)
        throw std::invalid_argument(shown + ": N must be in 1.." + std::to_string(MAX_SHARDS));
    if (s.index >= s.count) throw std::invalid_argument(shown + ": I must be in 0..N-1");
    return s;
}

std::vector<std::size_t> shard_members(std::size_t total, const shard& s) {
    std::vector<std::size_t> out;
    // With 10 items, 1/4 gives 1, 5, 9; an index at or past total gives an empty list.
    for (std::size_t i = s.index; i < total; i += s.count) out.push_back(i);
    return out;
}

}  // namespace arilab
