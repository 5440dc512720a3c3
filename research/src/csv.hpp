// CSV fields as every CSV output of the library writes them. Private to the library.
#pragma once

#include <cstdio>
#include <string>

namespace ari::research::csv {

// Quoted when it holds a comma, a quote or a line break; quotes doubled.
inline std::string field(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (const char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

inline std::string fixed(double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace ari::research::csv
