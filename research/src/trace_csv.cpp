/*
 * Writes a trace as two CSV tables: one row per block, and one row per context region. In both,
 * the header and the rows loop over the variants and then the families in the same order, and a
 * change to one loop needs the same change in its partner or the columns shift.
 */
#include <cstdio>
#include <string>

#include "ari/settings_string.hpp"
#include "research/trace_output.hpp"
#include "support/csv.hpp"

namespace ari::research {
using support::csv_field;
using support::csv_fixed;

void write_trace_csv(std::ostream& out, const trace_result& t) {
    out << "offset,bytes";
    for (const auto& v : t.variants) out << ',' << csv_field(format_settings(v.settings) + " bpb");
    for (const auto& f : t.families) out << ',' << csv_field(f.label + " bpb");
    // Weight columns come after all the cost columns, and only for adaptive variants. The row loop
    // below skips the same variants.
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
        for (const auto& v : t.variants) out << ',' << csv_fixed(v.block_bits[i] / bytes, 4);
        for (const auto& f : t.families) out << ',' << csv_fixed(f.block_bits[i] / bytes, 4);
        for (const auto& v : t.variants) {
            if (!v.settings.adaptive) continue;
            const weight_span& w = v.weight[i];
            out << ',' << csv_fixed(w.min, 5) << ',' << csv_fixed(w.mean, 5) << ',' << csv_fixed(w.max, 5);
        }
        out << '\n';
    }
}

// Gives "A" for 0x41, "space" for 0x20 and "0x0a" for a line feed, so a name never holds a control
// character.
std::string context_name(std::uint8_t byte) {
    if (byte == ' ') return "space";
    if (byte > ' ' && byte < 0x7f) return std::string(1, static_cast<char>(byte));
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", byte);
    return buf;
}

void write_context_csv(std::ostream& out, const trace_result& t) {
    out << "context,byte,offset,bytes";
    for (const auto& v : t.variants) {
        const std::string label = format_settings(v.settings);
        out << ',' << csv_field(label + " bits") << ',' << csv_field(label + " bpb");
    }
    for (const auto& f : t.families) out << ',' << csv_field(f.label + " bits") << ',' << csv_field(f.label + " bpb");
    out << '\n';
    for (const auto& r : t.contexts) {
        // Never 0 for regions from context_regions, which leaves absent bytes out, so the
        // divisions below are defined.
        const std::uint64_t bytes = r.end - r.begin;
        // The name goes through csv_field because the byte may itself be a comma or a quote. int{}
        // makes the stream print the byte's number instead of a character.
        out << csv_field(context_name(r.byte)) << ',' << int{r.byte} << ',' << r.begin << ',' << bytes;
        for (const auto& v : t.variants) {
            const double bits = v.context_bits[r.byte];
            out << ',' << csv_fixed(bits, 3) << ',' << csv_fixed(bits / static_cast<double>(bytes), 4);
        }
        for (const auto& f : t.families) {
            const double bits = f.context_bits[r.byte];
            out << ',' << csv_fixed(bits, 3) << ',' << csv_fixed(bits / static_cast<double>(bytes), 4);
        }
        out << '\n';
    }
}

}  // namespace ari::research
