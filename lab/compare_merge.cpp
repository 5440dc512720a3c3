/*
 * Joins several JSON reports of compare into one, as if a single run had covered all their files.
 * The documents are first checked against the first one, then each is cut into blocks of rows per
 * file, and the blocks are ordered by file index. Total rows are dropped on reading and computed
 * anew over the joined rows. Conflicts that would make the result wrong throw
 * std::invalid_argument, while differing provenance only adds a warning.
 */
#include "compare_merge.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "report.hpp"
#include "report_totals.hpp"

namespace arilab {

namespace {

using json = nlohmann::ordered_json;

// Counts from 1 for messages: index 0 is "document 1".
std::string which(std::size_t i) { return "document " + std::to_string(i + 1); }

// Each file's rows: its measured rows and its two static rows, which end it.
std::vector<std::vector<const json*>> file_blocks(const json& doc, std::size_t d) {
    // There is always one open block at the back, and a STATIC_ORDER1 row closes it by opening the
    // next. So that row must be the last of its file, and the back block must be empty at the end,
    // when it is dropped. The pointers refer into doc, which must outlive the blocks.
    std::vector<std::vector<const json*>> blocks(1);
    for (const json& row : doc.at("rows")) {
        // A total covers only its own document's files, so it cannot be carried over.
        if (row.at("kind") == "total") continue;
        blocks.back().push_back(&row);
        if (row.at("codec") == STATIC_ORDER1) blocks.emplace_back();
    }
    if (!blocks.back().empty()) throw std::invalid_argument(which(d) + ": a file's rows end without its static rows");
    blocks.pop_back();
    return blocks;
}

}  // namespace

merged_report merge_compare_documents(const std::vector<json>& docs) {
    if (docs.empty()) throw std::invalid_argument("nothing to merge");
    merged_report out;
    const json& first = docs.front();
    for (std::size_t d = 0; d < docs.size(); ++d) {
        const json& doc = docs[d];
        if (!doc.is_object() || doc.value("tool", "") != "arilab compare")
            throw std::invalid_argument(which(d) + ": not the json of arilab compare");
        // Rows measured under other settings or with other columns do not belong in one table, so
        // these must match exactly.
        for (const char* key : {"block_sorted", "min_time_s", "min_runs", "columns"})
            if (doc.at(key) != first.at(key))
                throw std::invalid_argument(which(d) + ": its " + key + " differs from document 1's");
        // Shards bring their own file indices and whole runs are numbered in document order; the
        // two numberings would collide.
        if (doc.contains("shard") != first.contains("shard"))
            throw std::invalid_argument(which(d) + ": shards and whole runs cannot be merged together");
        const json& p = doc.at("provenance");
        const json& p0 = first.at("provenance");
        // The model path is the rows' (recomputed below), not the machine's.
        for (const char* key : {"version", "commit", "compiler", "flags", "libraries", "cpu"})
            if (p.at(key) != p0.at(key))
                out.warnings.push_back(which(d) + ": " + key + " " + p.at(key).dump() + ", document 1: " +
                                       p0.at(key).dump());
    }

    // Every file's rows, at its index in the listed files.
    std::map<std::size_t, std::vector<const json*>> files;
    // Two whole runs of 2 and 3 files take the indices 0 to 1 and 2 to 4.
    std::size_t next = 0;  // without shards: the files in document order
    // count stays 0 without shards, which switches off the range test on file indices below.
    std::size_t listed = 0, count = 0;
    std::vector<bool> seen;
    for (std::size_t d = 0; d < docs.size(); ++d) {
        const auto blocks = file_blocks(docs[d], d);
        std::vector<std::size_t> indices;
        if (docs[d].contains("shard")) {
            const json& s = docs[d].at("shard");
            if (d == 0) {
                count = s.at("count").get<std::size_t>();
                listed = s.at("listed_files").get<std::size_t>();
                seen.assign(count, false);
            }
            if (s.at("count").get<std::size_t>() != count || s.at("listed_files").get<std::size_t>() != listed)
                throw std::invalid_argument(which(d) + ": a shard of another split or file list than document 1's");
            const std::size_t index = s.at("index").get<std::size_t>();
            // The range test comes first, as seen[index] may be read only for an index below
            // count.
            if (index >= count || seen[index])
                throw std::invalid_argument(which(d) + ": shard " + std::to_string(index) + "/" +
                                            std::to_string(count) + (index >= count ? " is out of range" : " again"));
            seen[index] = true;
            indices = s.at("file_indices").get<std::vector<std::size_t>>();
        } else {
            for (std::size_t i = 0; i < blocks.size(); ++i) indices.push_back(next++);
        }
        // The indices pair with the blocks by position, so both lists must have the same length.
        if (indices.size() != blocks.size())
            throw std::invalid_argument(which(d) + ": " + std::to_string(blocks.size()) + " files' rows for " +
                                        std::to_string(indices.size()) + " file indices");
        // emplace refuses an index that is already present, so a file claimed twice is an error
        // and not silently replaced.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (!files.emplace(indices[i], blocks[i]).second || (count > 0 && indices[i] >= listed))
                throw std::invalid_argument(which(d) + ": file index " + std::to_string(indices[i]) +
                                            " out of range or again");
    }
    // seen is empty without shards, so this loop then does nothing.
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (!seen[i])
            throw std::invalid_argument("shard " + std::to_string(i) + "/" + std::to_string(count) + " is missing");

    json rows = json::array();
    std::vector<report_row> parsed;
    // The map runs in index order whatever the order of the documents: shards with files 0, 2 and
    // 1, 3 come out as 0, 1, 2, 3.
    for (const auto& [index, block] : files)
        for (const json* row : block) {
            rows.push_back(*row);
            parsed.push_back(row_from_json(*row));
        }
    // The new totals must have the same columns as the copied rows. The first document can answer
    // for all, as their columns were found equal.
    const bool every_run = std::find(first.at("columns").begin(), first.at("columns").end(),
                                     "compress_run_seconds") != first.at("columns").end();
    for (const report_row& total : total_rows(parsed)) rows.push_back(row_json(total, every_run));

    json doc;
    // The shard is left out because the result covers the whole list. Other fields are taken from
    // document 1.
    for (const auto& [key, value] : first.items())
        if (key != "shard" && key != "rows") doc[key] = value;
    doc["rows"] = rows;
    const std::vector<std::string> paths = model_paths(parsed);
    // One path is named only if the rows agree on it; with none or several the field is null.
    doc["provenance"]["model_path"] = paths.size() == 1 ? json(paths[0]) : json(nullptr);
    // Keeps what may differ between the documents, one entry each in the order given. Shard 1 of 4
    // is recorded as "1/4", a whole run as null.
    json merged = json::array();
    for (const json& d : docs)
        merged.push_back({{"shard", d.contains("shard") ? json(d.at("shard").at("index").dump() + "/" +
                                                               d.at("shard").at("count").dump())
                                                        : json(nullptr)},
                          {"provenance", d.at("provenance")},
                          {"check_threads", d.at("check_threads")},
                          {"timing_jobs", d.at("timing_jobs")}});
    doc["merged"] = merged;
    out.document = std::move(doc);
    return out;
}

}  // namespace arilab
