// compare's work as one call, for the command and for other callers (the
// Python package): the request in, the report's rows and the json document
// that `arilab compare --format json` writes out.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ari/settings_string.hpp"
#include "peers.hpp"
#include "report.hpp"
#include "shard.hpp"

namespace arilab {

// What `arilab compare` takes, with its defaults.
struct compare_request {
    std::vector<std::string> inputs;  // files and directories (list_inputs); "-" for standard input
    bool block_sort = false;          // --bwt
    std::string variants = ari::builtin_names(",");  // a variant list, or "none"
    std::string peers = DEFAULT_PEERS;               // a peer list, or "none"
    std::vector<std::string> models;                 // model strings, rows after the variants
    double min_seconds = 1.0;                        // >= 0
    unsigned min_runs = 5;                           // >= 1
    unsigned jobs = 1;                               // pairs timed at once; 0: one per hardware thread
    bool all_runs = false;
    arilab::shard part{};  // the files of this shard of the sorted list only
    bool notes = false;     // the plan and skipped links as notes on standard error
    bool progress = false;  // a progress line on standard error
};

struct compare_result {
    std::vector<report_row> rows;  // per file its rows, then total rows with two files or more
    report_context context;
    std::vector<std::string> files;  // the files measured, as the rows name them
    std::uint64_t input_bytes = 0;   // their sum
    arilab::shard part{};
    std::size_t listed_files = 0;             // files the inputs list, over all shards
    std::vector<std::size_t> file_indices;    // each measured file's index in that list
    bool round_trips_ok = true;
};

// Measures every coder on every file of the request's shard. Throws
// lab_error for a file that cannot be read and std::invalid_argument for a
// bad variant, peer or model string; a failed round trip is a row (and
// round_trips_ok false), not an exception.
compare_result run_compare(const compare_request& request);

// The json document of a result: report_json's, and when the run was one
// shard of several, a "shard" member: index, count, the number of files
// listed over all shards and this shard's file indices in that list.
nlohmann::ordered_json compare_document(const compare_result& result);

// compare_document(run_compare(request)).
nlohmann::ordered_json compare_json(const compare_request& request);

}  // namespace arilab
