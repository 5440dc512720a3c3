// compare's report: one row per (file, variant), reference rows with the
// file's empirical entropies, and total rows, in four formats. Data only:
// progress and notes go elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arilab {

enum class row_kind { measured, reference, total };

struct report_row {
    row_kind kind;
    std::string file;     // TOTAL_FILE for total rows
    std::string variant;  // a variant's name, or ORDER0_ENTROPY / ORDER1_ENTROPY
    std::uint64_t input_bytes;
    double coded_bytes;  // whole for variants' rows, fractional for entropies
    std::optional<double> compress_mb_per_s;  // MB = 10^6 bytes; empty for entropies
    std::optional<double> decompress_mb_per_s;
    std::string round_trip;  // "ok" or what failed; empty for entropies
};

inline constexpr const char* TOTAL_FILE = "(total)";
inline constexpr const char* ORDER0_ENTROPY = "order0-entropy";
inline constexpr const char* ORDER1_ENTROPY = "order1-entropy";

struct report_context {
    std::string version, compiler, cpu;
    unsigned jobs;              // threads that ran the measurements
    unsigned hardware_threads;  // that the machine offers
    double min_seconds;         // timed runs per direction last at least this long
    bool block_sorted;          // inputs were block-sorted first (--bwt)
};

enum class report_format { table, csv, json, markdown };

// "table", "csv", "json" or "markdown"; std::invalid_argument otherwise.
report_format parse_report_format(std::string_view name);

// The whole report, ending in a newline.
std::string format_report(const std::vector<report_row>& rows, const report_context& context,
                          report_format format);

}  // namespace arilab
