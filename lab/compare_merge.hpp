// compare's shards made one report: the json documents of `compare --shard
// I/N` runs (compare_document) merged into the document one run over all
// the files would have written.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace arilab {

struct merged_report {
    nlohmann::ordered_json document;
    std::vector<std::string> warnings;  // shards made with other commits, libraries or machines
};

// `shards` holds either every shard of one run (each with a "shard" member,
// the same count and listed files, every index once, in any order) or
// documents without one, taken as disjoint file lists in the given order.
// The per-file rows are copied as they are, in the order of the listed
// files; the total rows are recomputed from them as one run computes them
// (total_rows), so the totals of times are sums of each file's median,
// slowest and fastest seconds, whichever machine measured them. The other
// members are the first document's (the provenance's model_path that of the
// merged rows), without "shard", plus "merged": per
// document its shard, provenance, check_threads and timing_jobs.
// Throws std::invalid_argument naming the document (by its position, from
// 1) for documents that do not belong together: other block sort, timing
// options, columns or coders, a missing or repeated shard.
merged_report merge_compare_documents(const std::vector<nlohmann::ordered_json>& shards);

}  // namespace arilab
