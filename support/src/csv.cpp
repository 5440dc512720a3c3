/*
 * Turns text and numbers into CSV fields, quoting text only where a comma, quote or line break
 * demands it.
 */
#include "support/csv.hpp"

#include <cstdio>

namespace ari::support {

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

std::string csv_fixed(double v, int decimals) {
    // The first call only measures; the extra byte is for the terminator, which pop_back drops.
    const int n = std::snprintf(nullptr, 0, "%.*f", decimals, v);
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%.*f", decimals, v);
    out.pop_back();
    return out;
}

}  // namespace ari::support
