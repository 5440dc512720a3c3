#include "report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace arilab {

report_format parse_report_format(std::string_view name) {
    if (name == "table") return report_format::table;
    if (name == "csv") return report_format::csv;
    if (name == "json") return report_format::json;
    if (name == "markdown") return report_format::markdown;
    throw std::invalid_argument("unknown format '" + std::string(name) +
                                "' (expected table, csv, json or markdown)");
}

namespace {

const char* const columns[] = {"file",          "variant",         "input_bytes",
                               "coded_bytes",   "bits_per_byte",   "compress_MB_per_s",
                               "decompress_MB_per_s", "round_trip"};
const char* const headings[] = {"file",       "variant",       "input bytes",
                                "coded bytes", "bits/byte",     "compress MB/s",
                                "decompress MB/s", "round trip"};
constexpr bool right_aligned[] = {false, false, true, true, true, true, true, false};

std::optional<double> bits_per_byte(const report_row& r) {
    if (r.input_bytes == 0) return std::nullopt;
    return r.coded_bytes * 8 / static_cast<double>(r.input_bytes);
}

// Entropy rows, their totals among them, have fractional sizes.
bool is_entropy(const report_row& r) {
    return r.variant == ORDER0_ENTROPY || r.variant == ORDER1_ENTROPY;
}

const char* kind_name(row_kind k) {
    switch (k) {
        case row_kind::measured: return "measured";
        case row_kind::reference: return "reference";
        case row_kind::total: return "total";
    }
    return "";
}

// The row's cells as text, in the order of `columns`.
std::vector<std::string> cells(const report_row& r) {
    const auto opt = [](const std::optional<double>& v, int digits) {
        return v ? fmt::format("{:.{}f}", *v, digits) : std::string("-");
    };
    const std::string coded = is_entropy(r) ? fmt::format("{:.1f}", r.coded_bytes)
                                                            : fmt::format("{:.0f}", r.coded_bytes);
    return {r.file,
            r.variant,
            std::to_string(r.input_bytes),
            coded,
            opt(bits_per_byte(r), 4),
            opt(r.compress_mb_per_s, 2),
            opt(r.decompress_mb_per_s, 2),
            r.round_trip.empty() ? "-" : r.round_trip};
}

std::string footer(const report_context& c) {
    return fmt::format(
        "MB = 10^6 bytes. Speeds: in memory, best of runs lasting at least {} s per direction "
        "after a warm-up;\n{} job{} at a time on {} hardware thread{}{}.\n"
        "Entropy rows: what a static order-0 or order-1 model fitted to the file could reach at "
        "best.{}\n",
        c.min_seconds, c.jobs, c.jobs == 1 ? "" : "s", c.hardware_threads,
        c.hardware_threads == 1 ? "" : "s",
        c.jobs > 1 ? " (jobs at once disturb each other's speeds: --jobs 1 gives the cleanest)" : "",
        c.block_sorted ? "\nInputs were block-sorted first." : "");
}

std::string as_table(const std::vector<report_row>& rows, const report_context& c) {
    std::vector<std::vector<std::string>> grid;
    grid.emplace_back(std::begin(headings), std::end(headings));
    for (const auto& r : rows) grid.push_back(cells(r));
    std::vector<std::size_t> width(std::size(columns), 0);
    for (const auto& line : grid)
        for (std::size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], line[i].size());
    std::string out;
    for (const auto& line : grid) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i) text += "  ";
            text += right_aligned[i] ? fmt::format("{:>{}}", line[i], width[i])
                                     : fmt::format("{:<{}}", line[i], width[i]);
        }
        text.erase(text.find_last_not_of(' ') + 1);
        out += text + '\n';
    }
    return out + '\n' + footer(c);
}

std::string as_markdown(const std::vector<report_row>& rows, const report_context& c) {
    std::string out = "|";
    for (const char* h : headings) out += fmt::format(" {} |", h);
    out += "\n|";
    for (const bool right : right_aligned) out += right ? "---:|" : "---|";
    out += '\n';
    for (const auto& r : rows) {
        out += '|';
        for (const auto& cell : cells(r)) out += fmt::format(" {} |", cell);
        out += '\n';
    }
    return out + '\n' + footer(c);
}

// Fields never hold a comma, quote or newline except file names; quote those.
std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (const char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + '"';
}

std::string as_csv(const std::vector<report_row>& rows) {
    std::string out = "kind";
    for (const char* col : columns) out += fmt::format(",{}", col);
    out += '\n';
    for (const auto& r : rows) {
        const auto cell = cells(r);
        out += kind_name(r.kind);
        for (std::size_t i = 0; i < cell.size(); ++i)
            out += ',' + csv_field(cell[i] == "-" ? std::string() : cell[i]);
        out += '\n';
    }
    return out;
}

std::string as_json(const std::vector<report_row>& rows, const report_context& c) {
    using json = nlohmann::ordered_json;
    json doc;
    doc["tool"] = "arilab compare";
    doc["version"] = c.version;
    doc["compiler"] = c.compiler;
    doc["cpu"] = c.cpu;
    doc["threads"] = c.jobs;
    doc["hardware_threads"] = c.hardware_threads;
    doc["min_time_s"] = c.min_seconds;
    doc["block_sorted"] = c.block_sorted;
    doc["units"] = {{"input_bytes", "bytes"},
                    {"coded_bytes", "bytes (the whole ari file; entropies may be fractional)"},
                    {"bits_per_byte", "bits per input byte"},
                    {"compress_MB_per_s", "10^6 input bytes per second"},
                    {"decompress_MB_per_s", "10^6 input bytes per second"}};
    json cols = json::array({"kind"});
    for (const char* col : columns) cols.push_back(col);
    doc["columns"] = cols;
    const auto opt = [](const std::optional<double>& v) { return v ? json(*v) : json(nullptr); };
    json list = json::array();
    for (const auto& r : rows) {
        json row;
        row["kind"] = kind_name(r.kind);
        row["file"] = r.file;
        row["variant"] = r.variant;
        row["input_bytes"] = r.input_bytes;
        if (is_entropy(r))
            row["coded_bytes"] = r.coded_bytes;
        else
            row["coded_bytes"] = static_cast<std::uint64_t>(r.coded_bytes);
        row["bits_per_byte"] = opt(bits_per_byte(r));
        row["compress_MB_per_s"] = opt(r.compress_mb_per_s);
        row["decompress_MB_per_s"] = opt(r.decompress_mb_per_s);
        row["round_trip"] = r.round_trip.empty() ? json(nullptr) : json(r.round_trip);
        list.push_back(row);
    }
    doc["rows"] = list;
    return doc.dump(2) + '\n';
}

}  // namespace

std::string format_report(const std::vector<report_row>& rows, const report_context& context,
                          report_format format) {
    switch (format) {
        case report_format::table: return as_table(rows, context);
        case report_format::csv: return as_csv(rows);
        case report_format::json: return as_json(rows, context);
        case report_format::markdown: return as_markdown(rows, context);
    }
    return {};
}

}  // namespace arilab
