#include <string>

#include "research/settings_string.hpp"
#include "research/trace_output.hpp"
#include "csv.hpp"

namespace ari::research {
using csv::field;
using csv::fixed;

void write_trace_csv(std::ostream& out, const trace_result& t) {
    out << "offset,bytes";
    for (const auto& v : t.variants) out << ',' << field(format_settings(v.settings) + " bpb");
    for (const auto& v : t.variants) {
        if (!v.settings.adaptive) continue;
        const std::string label = format_settings(v.settings);
        for (const char* part : {" weight_min", " weight_mean", " weight_max"})
            out << ',' << field(label + part);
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
