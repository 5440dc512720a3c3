// compare's report: one row per (file, coder), static-model rows per file,
// and total rows, in four formats, with where and how it was measured.
// Data only: progress and notes go elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "measure.hpp"

namespace arilab {

enum class row_kind { measured, reference, total };

struct report_row {
    row_kind kind;
    std::string file;  // TOTAL_FILE for total rows
    std::string codec;  // "ari", "bwt+ari", "bzip2", ...; STATIC_ORDER0 / STATIC_ORDER1
    std::string level;
    std::string library;  // empty for the static rows
    std::uint64_t input_bytes;
    double coded_bytes;  // whole for coders' rows, fractional for the static rows
    std::optional<speed_summary> compress, decompress;  // empty for the static rows
    std::vector<double> compress_seconds, decompress_seconds;  // every timed run
    std::string round_trip;  // "ok" or what failed; empty for the static rows
    // Static rows: coded_bytes is the entropy plus the model's description.
    double entropy_bytes = 0, model_bytes = 0;
    std::string model_path{};  // the ari model path the row ran (coder::model_path); empty without one
};

inline constexpr const char* TOTAL_FILE = "(total)";
inline constexpr const char* STATIC_ORDER0 = "static-order0";
inline constexpr const char* STATIC_ORDER1 = "static-order1";

// Where and with what a report was made.
struct provenance {
    std::string version, commit;  // "0.1.0", a git commit or "unknown"
    std::string date;             // UTC, ISO 8601
    std::string cpu;
    unsigned hardware_threads;  // that the machine has
    unsigned cores_allowed;     // that this process may run on
    std::string compiler, flags;
    std::vector<std::pair<std::string, std::string>> libraries;  // ("libbz2", "1.0.8"), ...
};

struct report_context {
    provenance run;
    unsigned check_jobs;   // threads that checked sizes and round trips
    unsigned timing_jobs;  // rows timed at once; 1 unless asked
    double min_seconds;    // per direction and row
    unsigned min_runs;
    bool block_sorted;  // --bwt
    bool every_run;     // csv and json list each timed run
};

enum class report_format { table, csv, json, markdown };

// "table", "csv", "json" or "markdown"; std::invalid_argument otherwise.
report_format parse_report_format(std::string_view name);

// The whole report, ending in a newline.
std::string format_report(const std::vector<report_row>& rows, const report_context& context,
                          report_format format);

// The json format's document (format_report writes it with an indent of 2
// and a newline), and one row of it. csv and json have the same columns.
nlohmann::ordered_json report_json(const std::vector<report_row>& rows, const report_context& context);
nlohmann::ordered_json row_json(const report_row& row, bool every_run);

// A row back from row_json's form: the same row but for the run seconds,
// which come back only when the row has them (every_run). Throws
// nlohmann::json's exceptions for a missing or mistyped field and
// std::invalid_argument for an unknown kind.
report_row row_from_json(const nlohmann::ordered_json& row);

// The ari model paths that rows ran, each once, in the rows' order.
std::vector<std::string> model_paths(const std::vector<report_row>& rows);

// The provenance and what holds for every row as one line: "arilab 0.1.0
// (commit 1234abc), ..., ari model path avx2; libbz2 1.0.8, ...". The path
// is the one every row with the ari model ran; rows that ran different
// paths give "ari model path per row (avx2, plain)", and with no such row
// the path is left out.
std::string provenance_line(const provenance& p, const std::vector<report_row>& rows);

}  // namespace arilab
