/*
 * Turns a list of comparison rows and the context of their run into one string in one of four
 * formats, and reads single rows back from JSON. format_report picks the writer: the table and
 * markdown writers share their cells and closing notes, while the csv and json writers share
 * column names and keep missing values empty or null. The static rows are a special case
 * throughout, since their size is a computed sum that may be fractional and they have no runs to
 * count. Column order is held in parallel arrays and cell lists, so a new column has to be added
 * at the same position in each of them.
 */
#include "report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "support/csv.hpp"

namespace arilab {

// The match is exact and case-sensitive, so "CSV" or an empty name throws std::invalid_argument.
report_format parse_report_format(std::string_view name) {
    if (name == "table") return report_format::table;
    if (name == "csv") return report_format::csv;
    if (name == "json") return report_format::json;
    if (name == "markdown") return report_format::markdown;
    throw std::invalid_argument("unknown format '" + std::string(name) +
                                "' (expected table, csv, json or markdown)");
}

// Distinct paths in order of first appearance, skipping rows that have none: "", "b", "a", "b"
// gives "b", "a". Callers branch on the size of the result to tell no path, one common path and
// several apart.
std::vector<std::string> model_paths(const std::vector<report_row>& rows) {
    std::vector<std::string> paths;
    for (const auto& r : rows)
        if (!r.model_path.empty() && std::find(paths.begin(), paths.end(), r.model_path) == paths.end())
            paths.push_back(r.model_path);
    return paths;
}

// One line without a line break, which as_csv needs because it puts the text behind a single "# ".
// The parts for model path and libraries bring their own separators, so either can drop out
// without leaving a stray comma or semicolon.
std::string provenance_line(const provenance& p, const std::vector<report_row>& rows) {
    std::string libraries;
    for (const auto& [name, version] : p.libraries)
    {
        if (!libraries.empty()) libraries += ", ";
        libraries += name + " " + version;
    }
    const std::vector<std::string> paths = model_paths(rows);
    std::string path;
    for (std::size_t i = 0; i < paths.size(); ++i) path += (i ? ", " : "") + paths[i];
    // With one path the text is that path; with "a" and "b" it becomes "per row (a, b)". With none
    // it stays empty and the whole clause is left out.
    if (paths.size() > 1) path = "per row (" + path + ")";
    if (!path.empty()) path = ", ari model path " + path;
    return fmt::format("arilab {} (commit {}), {}, {}, {} of {} hardware threads allowed, {} {}{}{}{}", p.version,
                       p.commit, p.date, p.cpu, p.cores_allowed, p.hardware_threads, p.compiler, p.flags, path,
                       libraries.empty() ? "" : "; ", libraries);
}

namespace {

// Decides by codec name alone. The writers use it to choose between a fractional and a whole size,
// and to blank the fields that do not apply to the other sort of row.
bool is_static(const report_row& r) { return r.codec == STATIC_ORDER0 || r.codec == STATIC_ORDER1; }

// row_from_json maps these same strings back and throws on others, so a new kind needs an entry in
// both places.
const char* kind_name(row_kind k) {
    switch (k) {
        case row_kind::measured: return "measured";
        case row_kind::reference: return "reference";
        case row_kind::total: return "total";
    }
    return "";
}

// An empty input has no ratio, so the result is nullopt rather than a division by zero. 250 coded
// bytes for 1000 input bytes give 250 * 8 / 1000 = 2 bits.
std::optional<double> bits_per_byte(const report_row& r) {
    if (r.input_bytes == 0) return std::nullopt;
    return r.coded_bytes * 8 / static_cast<double>(r.input_bytes);
}

// The inner braces take the precision from digits: 2 with 4 digits gives "2.0000". No value gives
// an empty string, which csv keeps and text_cells shows as a dash.
std::string fixed(const std::optional<double>& v, int digits) {
    return v ? fmt::format("{:.{}f}", *v, digits) : std::string();
}

// The size is held as a double; a static row shows one decimal, the others print as whole numbers
// without a point.
std::string coded_cell(const report_row& r) {
    return is_static(r) ? fmt::format("{:.1f}", r.coded_bytes) : fmt::format("{:.0f}", r.coded_bytes);
}

std::string spread_cell(const std::optional<speed_summary>& s) {
    return s ? fmt::format("{:.2f}-{:.2f}", s->min, s->max) : std::string();
}

// Lifts the median out while keeping "not timed" as nullopt, so that the result can go straight
// into fixed.
std::optional<double> median_of(const std::optional<speed_summary>& s) {
    return s ? std::optional<double>(s->median) : std::nullopt;
}

// For the static rows the library column tells what the size is made of.
std::string library_cell(const report_row& r) {
    // Only the table and markdown use this cell; csv and json give the two parts in the columns
    // entropy_bytes and model_bytes.
    if (!is_static(r)) return r.library;
    return fmt::format("entropy {:.1f} + model {:.1f}", r.entropy_bytes, r.model_bytes);
}

// Headings, right_aligned and text_cells run in parallel: entry i of each describes the same
// column, and as_table indexes by that position without a check.
const char* const headings[] = {"file",          "codec",   "level",           "library",
                                "input bytes",   "coded bytes", "bits/byte",   "compress MB/s",
                                "(min-max)",     "decompress MB/s", "(min-max)", "round trip"};
constexpr bool right_aligned[] = {false, false, false, false, true, true,
                                  true,  true,  true,  true,  true, false};

// The one source of cells for table and markdown. An empty optional value becomes "-", so that a
// gap in a row is visible; file and codec are passed as they are.
std::vector<std::string> text_cells(const report_row& r) {
    const auto dash = [](std::string s) { return s.empty() ? std::string("-") : s; };
    return {r.file,
            r.codec,
            dash(r.level),
            dash(library_cell(r)),
            std::to_string(r.input_bytes),
            coded_cell(r),
            dash(fixed(bits_per_byte(r), 4)),
            dash(fixed(median_of(r.compress), 2)),
            dash(spread_cell(r.compress)),
            dash(fixed(median_of(r.decompress), 2)),
            dash(spread_cell(r.decompress)),
            dash(r.round_trip)};
}

// The notes under a table, one paragraph each.
std::vector<std::string> notes(const std::vector<report_row>& rows, const report_context& c) {
    std::vector<std::string> out;
    out.push_back(fmt::format(
        "MB = 10^6 bytes of input. Speeds: in memory; the median and (slowest-fastest) of at least {} timed "
        "run{} lasting at least {} s in all per direction, after a warm-up.",
        c.min_runs, c.min_runs == 1 ? "" : "s", c.min_seconds));
    if (c.timing_jobs == 1)
        out.push_back(fmt::format("Timed one row at a time; sizes and round trips checked on {} thread{}.",
                                  c.check_jobs, c.check_jobs == 1 ? "" : "s"));
    else
        out.push_back(fmt::format(
            "Timed {} rows at a time (--jobs {}): rows running at once disturb each other's speeds; sizes "
            "and round trips checked on {} thread{}.",
            c.timing_jobs, c.timing_jobs, c.check_jobs, c.check_jobs == 1 ? "" : "s"));
    if (c.block_sorted)
        out.push_back(
            "--bwt: every row codes the file itself. bwt+ari rows count the block sort in compress time, the "
            "inverse in decompress time and the 4-byte primary index in coded bytes; the static rows are of "
            "the block-sorted file, which the ari model sees.");
    else
        out.push_back("Every row codes the file as it is: the ari rows with no block sort.");
    // C(n+255,255) is the number of ways to share n occurrences among 256 byte values, so its log2
    // is the cost of naming one such set of counts. For n = 1 that is C(256,255) = 256 ways, or 8
    // bits.
    out.push_back(
        "static-order0/1: a static model fitted to the file, not a coder: its empirical entropy plus the "
        "model's description (the counts, log2 C(n+255,255) bits for a context seen n times); the entropy "
        "alone leaves that cost out.");
    out.push_back(provenance_line(c.run, rows));
    return out;
}

// Works in two passes, because a column's width is known only once every cell has been built: the
// first takes the longest cell of each column, the second pads to it.
std::string as_table(const std::vector<report_row>& rows, const report_context& c) {
    std::vector<std::vector<std::string>> grid;
    // The headings enter the grid as its first line, so they count towards the widths and are
    // aligned like the cells below them.
    grid.emplace_back(std::begin(headings), std::end(headings));
    for (const auto& r : rows) grid.push_back(text_cells(r));
    std::vector<std::size_t> width(std::size(headings), 0);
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
        // The last column is left-aligned and so padded on the right; this trims it. Were a line
        // all blanks, npos + 1 would wrap to 0 and the erase would empty it.
        text.erase(text.find_last_not_of(' ') + 1);
        out += text + '\n';
    }
    out += '\n';
    for (const auto& note : notes(rows, c)) out += note + '\n';
    return out;
}

std::string as_markdown(const std::vector<report_row>& rows, const report_context& c) {
    std::string out = "|";
    for (const char* h : headings) out += fmt::format(" {} |", h);
    out += "\n|";
    // The colon in "---:" is what right-aligns a column in markdown tables.
    for (const bool right : right_aligned) out += right ? "---:|" : "---|";
    out += '\n';
    for (const auto& r : rows) {
        out += '|';
        for (const auto& cell : text_cells(r)) out += fmt::format(" {} |", cell);
        out += '\n';
    }
    // The blank line before each note ends the table and keeps the notes apart as paragraphs;
    // without it they would run into the rows.
    for (const auto& note : notes(rows, c)) out += '\n' + note + '\n';
    return out;
}

// The machine-readable columns, in order; csv and json share them.
const char* const columns[] = {"kind",
                               "file",
                               "codec",
                               "level",
                               "library",
                               "model_path",
                               "input_bytes",
                               "coded_bytes",
                               "bits_per_byte",
                               "compress_MB_per_s",
                               "compress_min_MB_per_s",
                               "compress_max_MB_per_s",
                               "decompress_MB_per_s",
                               "decompress_min_MB_per_s",
                               "decompress_max_MB_per_s",
                               "compress_runs",
                               "decompress_runs",
                               "round_trip",
                               "entropy_bytes",
                               "model_bytes"};
// Added after the shared columns only when every_run is set, so the positions of the other columns
// stay the same either way.
const char* const run_columns[] = {"compress_run_seconds", "decompress_run_seconds"};

// Separates by spaces, not commas, so all runs fit in one csv field: 0.5 and 0.25 give "0.5 0.25".
// Values are cut to six significant digits; an empty list gives an empty field.
std::string runs_text(const std::vector<double>& seconds) {
    std::string out;
    for (const double s : seconds) out += fmt::format("{}{:.6g}", out.empty() ? "" : " ", s);
    return out;
}

// The first line is a "#" comment with the provenance, the second the header, then one line for
// each row. A reader has to skip the first line.
std::string as_csv(const std::vector<report_row>& rows, const report_context& c) {
    std::string out = "# " + provenance_line(c.run, rows) + "; " +
                      (c.block_sorted ? "--bwt (bwt+ari rows include the transform and its index)"
                                      : "no block sort") +
                      fmt::format("; timed {} row{} at a time", c.timing_jobs, c.timing_jobs == 1 ? "" : "s") +
                      "; speeds are medians, MB = 10^6 bytes; static rows = entropy + model\n";
    std::string head;
    for (const char* col : columns) {
        if (!head.empty()) head += ',';
        head += col;
    }
    if (c.every_run)
        for (const char* col : run_columns) head += std::string(",") + col;
    out += head + '\n';
    for (const auto& r : rows) {
        // A static row leaves the count empty, while another row without recorded runs shows 0.
        const auto opt_count = [&](const std::vector<double>& v) {
            return is_static(r) ? std::string() : std::to_string(v.size());
        };
        // The order must be that of columns, as nothing ties a cell to its name but its position.
        // The library goes out as stored, not through library_cell.
        const std::vector<std::string> cells = {
            kind_name(r.kind),
            r.file,
            r.codec,
            r.level,
            r.library,
            r.model_path,
            std::to_string(r.input_bytes),
            coded_cell(r),
            fixed(bits_per_byte(r), 4),
            fixed(median_of(r.compress), 2),
            r.compress ? fmt::format("{:.2f}", r.compress->min) : "",
            r.compress ? fmt::format("{:.2f}", r.compress->max) : "",
            fixed(median_of(r.decompress), 2),
            r.decompress ? fmt::format("{:.2f}", r.decompress->min) : "",
            r.decompress ? fmt::format("{:.2f}", r.decompress->max) : "",
            opt_count(r.compress_seconds),
            opt_count(r.decompress_seconds),
            r.round_trip,
            is_static(r) ? fmt::format("{:.1f}", r.entropy_bytes) : "",
            is_static(r) ? fmt::format("{:.1f}", r.model_bytes) : ""};
        std::string line;
        for (const auto& cell : cells) {
            // Testing the line instead of an index works because the kind comes first and is
            // non-empty for each named row_kind; later empty cells still get their comma.
            if (!line.empty()) line += ',';
            // A file name, a library such as arz's "arz 0.1.0 (format 1, avx2,
            // 1 thread)" or a failure may need quotes.
            line += ari::support::csv_field(cell);
        }
        if (c.every_run) line += ',' + runs_text(r.compress_seconds) + ',' + runs_text(r.decompress_seconds);
        out += line + '\n';
    }
    return out;
}

}  // namespace

// The ordered json type keeps keys in the order they are assigned, so the order of the statements
// here is the order in the output.
nlohmann::ordered_json report_json(const std::vector<report_row>& rows, const report_context& c) {
    using json = nlohmann::ordered_json;
    json doc;
    doc["tool"] = "arilab compare";
    const provenance& p = c.run;
    const std::vector<std::string> paths = model_paths(rows);
    // Starting from an object makes an empty library list come out as {} instead of null; the
    // arrays below do the same for [].
    json libraries = json::object();
    for (const auto& [name, version] : p.libraries) libraries[name] = version;
    // The path appears here only if all rows that name one agree. With none or several it is null,
    // and each row's own model_path tells.
    doc["provenance"] = {{"version", p.version},
                         {"commit", p.commit},
                         {"date", p.date},
                         {"cpu", p.cpu},
                         {"hardware_threads", p.hardware_threads},
                         {"cores_allowed", p.cores_allowed},
                         {"compiler", p.compiler},
                         {"flags", p.flags},
                         {"model_path", paths.size() == 1 ? json(paths[0]) : json(nullptr)},
                         {"libraries", libraries}};
    doc["check_threads"] = c.check_jobs;
    doc["timing_jobs"] = c.timing_jobs;
    doc["min_time_s"] = c.min_seconds;
    doc["min_runs"] = c.min_runs;
    doc["block_sorted"] = c.block_sorted;
    doc["accounting"] =
        c.block_sorted ? "every row codes the file; bwt+ari rows count the block sort in compress time, "
                         "the inverse in decompress time and the 4-byte primary index in coded_bytes; "
                         "static rows are of the block-sorted file"
                       : "every row codes the file as it is";
    doc["units"] = {
        {"input_bytes", "bytes"},
        {"coded_bytes", "bytes of the whole coded file; for static rows entropy_bytes + model_bytes"},
        {"bits_per_byte", "coded bits per input byte"},
        {"MB_per_s", "10^6 input bytes per second; the median run's, the slowest's (min) and the fastest's (max)"},
        {"run_seconds", "seconds of each timed run, in order"}};
    json cols = json::array();
    for (const char* col : columns) cols.push_back(col);
    if (c.every_run)
        for (const char* col : run_columns) cols.push_back(col);
    doc["columns"] = cols;
    json list = json::array();
    for (const auto& r : rows) list.push_back(row_json(r, c.every_run));
    doc["rows"] = list;
    return doc;
}

// Missing values are written as null, not left out, because row_from_json looks its keys up with
// at(). Only the two lists of run seconds may be absent.
nlohmann::ordered_json row_json(const report_row& r, bool every_run) {
    using json = nlohmann::ordered_json;
    const auto opt = [](const std::optional<double>& v) { return v ? json(*v) : json(nullptr); };
    // The member pointer selects median, min or max, so one lambda serves all six speed fields.
    const auto speed = [](const std::optional<speed_summary>& s, double speed_summary::*field) {
        return s ? json((*s).*field) : json(nullptr);
    };
    const bool st = is_static(r);
    json row;
    row["kind"] = kind_name(r.kind);
    row["file"] = r.file;
    row["codec"] = r.codec;
    row["level"] = r.level;
    row["library"] = st ? json(nullptr) : json(r.library);
    row["model_path"] = r.model_path.empty() ? json(nullptr) : json(r.model_path);
    row["input_bytes"] = r.input_bytes;
    // The cast makes a coded file's size an integer in the output, 1234 instead of 1234.0; a
    // static size keeps its fraction.
    if (st)
        row["coded_bytes"] = r.coded_bytes;
    else
        row["coded_bytes"] = static_cast<std::uint64_t>(r.coded_bytes);
    row["bits_per_byte"] = opt(bits_per_byte(r));
    row["compress_MB_per_s"] = speed(r.compress, &speed_summary::median);
    row["compress_min_MB_per_s"] = speed(r.compress, &speed_summary::min);
    row["compress_max_MB_per_s"] = speed(r.compress, &speed_summary::max);
    row["decompress_MB_per_s"] = speed(r.decompress, &speed_summary::median);
    row["decompress_min_MB_per_s"] = speed(r.decompress, &speed_summary::min);
    row["decompress_max_MB_per_s"] = speed(r.decompress, &speed_summary::max);
    row["compress_runs"] = st ? json(nullptr) : json(r.compress_seconds.size());
    row["decompress_runs"] = st ? json(nullptr) : json(r.decompress_seconds.size());
    row["round_trip"] = r.round_trip.empty() ? json(nullptr) : json(r.round_trip);
    row["entropy_bytes"] = st ? json(r.entropy_bytes) : json(nullptr);
    row["model_bytes"] = st ? json(r.model_bytes) : json(nullptr);
    // These are the raw doubles in run order, not rounded as in csv.
    if (every_run) {
        row["compress_run_seconds"] = r.compress_seconds;
        row["decompress_run_seconds"] = r.decompress_seconds;
    }
    return row;
}

// The inverse of row_json. A missing required key or a wrong type throws from the json library, an
// unknown kind std::invalid_argument. Derived fields such as bits_per_byte and the run counts are
// not read, since they are worked out again from the row.
report_row row_from_json(const nlohmann::ordered_json& row) {
    const auto text = [&](const char* key) {
        const auto& v = row.at(key);
        return v.is_null() ? std::string() : v.get<std::string>();
    };
    // The median alone decides whether there are speeds, as row_json writes all three from the
    // same optional. The values are given in the order median, min, max.
    const auto speeds = [&](const char* median, const char* min, const char* max) -> std::optional<speed_summary> {
        if (row.at(median).is_null()) return std::nullopt;
        return speed_summary{row.at(median).get<double>(), row.at(min).get<double>(), row.at(max).get<double>()};
    };
    const std::string kind = row.at("kind").get<std::string>();
    // The initialisers are positional and have to follow the member order of report_row. The two
    // empty braces are the run lists, filled below if the row has them.
    report_row r{kind == "measured"    ? row_kind::measured
                 : kind == "reference" ? row_kind::reference
                 : kind == "total"     ? row_kind::total
                                       : throw std::invalid_argument("unknown row kind '" + kind + "'"),
                 row.at("file").get<std::string>(),
                 row.at("codec").get<std::string>(),
                 text("level"),
                 text("library"),
                 row.at("input_bytes").get<std::uint64_t>(),
                 row.at("coded_bytes").get<double>(),
                 speeds("compress_MB_per_s", "compress_min_MB_per_s", "compress_max_MB_per_s"),
                 speeds("decompress_MB_per_s", "decompress_min_MB_per_s", "decompress_max_MB_per_s"),
                 {},
                 {},
                 text("round_trip")};
    r.model_path = text("model_path");
    // Null, as written for rows that are not static, leaves the member at its initial value.
    if (!row.at("entropy_bytes").is_null()) r.entropy_bytes = row.at("entropy_bytes").get<double>();
    if (!row.at("model_bytes").is_null()) r.model_bytes = row.at("model_bytes").get<double>();
    // One test covers both lists, because row_json writes them together or not at all.
    if (row.contains("compress_run_seconds")) {
        r.compress_seconds = row.at("compress_run_seconds").get<std::vector<double>>();
        r.decompress_seconds = row.at("decompress_run_seconds").get<std::vector<double>>();
    }
    return r;
}

// Each format's text ends in a newline; json needs it added, since dump(2) gives the indented
// document without one.
std::string format_report(const std::vector<report_row>& rows, const report_context& context,
                          report_format format) {
    switch (format) {
        case report_format::table: return as_table(rows, context);
        case report_format::csv: return as_csv(rows, context);
        case report_format::json: return report_json(rows, context).dump(2) + '\n';
        case report_format::markdown: return as_markdown(rows, context);
    }
    return {};
}

}  // namespace arilab
