#include <cstdio>
#include <string>

#include "research/settings_string.hpp"
#include "research/trace_output.hpp"

namespace ari::research {
namespace {

std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (const char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

void write_trace_csv(std::ostream& out, const trace_result& t) {
    out << "offset,bytes";
    for (const auto& v : t.variants) out << ',' << csv_field(format_settings(v.settings) + " bpb");
    for (const auto& v : t.variants) {
        if (!v.settings.adaptive) continue;
        const std::string label = format_settings(v.settings);
        for (const char* part : {" weight_min", " weight_mean", " weight_max"})
            out << ',' << csv_field(label + part);
    }
    out << '\n';
    for (std::size_t i = 0; i < t.block_count(); ++i) {
        const std::uint32_t bytes = t.block_bytes(i);
        out << std::uint64_t{i} * t.block_size << ',' << bytes;
        for (const auto& v : t.variants) out << ',' << fixed(v.block_bits[i] / bytes, 4);
        for (const auto& v : t.variants) {
            if (!v.settings.adaptive) continue;
            const weight_span& w = v.weight[i];
            out << ',' << fixed(w.min, 5) << ',' << fixed(w.mean, 5) << ',' << fixed(w.max, 5);
        }
        out << '\n';
    }
}

}  // namespace ari::research
