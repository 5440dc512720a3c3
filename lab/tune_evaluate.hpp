// A fixed list of candidates coded on a corpus too large for one machine.
// The searches of `tune` cannot be split over machines: each candidate is
// chosen from the totals of the ones before it. What can be split is the
// evaluation of candidates fixed in advance (a search's best few on a
// sample, say): each total is a sum over the files, so each shard codes
// every candidate on its files, and a merge adds the sizes up.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compare_merge.hpp"
#include "shard.hpp"

namespace arilab {

inline constexpr const char* TUNE_EVALUATE_TOOL = "arilab tune --evaluate";

struct evaluation_request {
    std::vector<std::string> candidates;  // model strings (parse_model_choice)
    std::vector<std::string> inputs;      // files and directories (list_inputs)
    arilab::shard part{};
    unsigned jobs = 0;  // threads; 0: one per hardware thread
};

// Model strings from a candidates file: one a line; blank lines and lines
// starting with '#' skipped, spaces around a string dropped.
// std::invalid_argument for a line parse_model_choice refuses (naming the
// line) or for a file without any.
std::vector<std::string> parse_candidates(const std::string& text);

// Codes every candidate on every file of the shard (the family's coded
// bytes, as tune --model counts them). The document: "tool", "provenance"
// (version, commit), "candidates", "files" (per file its name, input_bytes
// and coded_bytes per candidate, in list order), "totals" (per candidate its
// input_bytes and coded_bytes over the files), "best" (the first candidate
// of least total), and with a split, "shard" as compare's. Deterministic:
// the same for any jobs. Throws lab_error for a file that cannot be read.
nlohmann::ordered_json evaluate_candidates(const evaluation_request& request);

// Every shard's document (each with "shard", in any order) as the document
// one run over all the files gives, plus "merged" (each shard's shard and
// provenance); std::invalid_argument for shards that do not belong together.
merged_report merge_evaluations(const std::vector<nlohmann::ordered_json>& shards);

}  // namespace arilab
