/*
 * Measures how many bytes each of a fixed set of model strings needs for each input file, and
 * joins the reports of separate shards into one. An evaluation parses its candidates, reads its
 * share of the listed files into memory, encodes every file and candidate pair in parallel, then
 * builds the JSON report from the sizes. A merge checks that the reports fit together and puts
 * their per-file entries back in list order. Both paths end in add_totals, which works from the
 * per-file entries alone, so a merged report gets its totals and best by the same code as a single
 * run.
 */
#include "tune_evaluate.hpp"

#include <tbb/parallel_for.h>

#include <map>
#include <sstream>
#include <stdexcept>

#include "file_io.hpp"
#include "input_list.hpp"
#include "machine_info.hpp"
#include "models/model_choice.hpp"
#include "support/job_arena.hpp"

namespace arilab {

namespace {

using json = nlohmann::ordered_json;

// Strips blanks at both ends and keeps those inside. The '\r' lets lines with CRLF endings through
// getline come out right. With "  a b\t", a is 2 and the last kept position 4, so 3 characters
// remain: "a b".
std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The totals and the best from the per-file sizes.
void add_totals(json& doc) {
    // "candidates" and "files" must already be in the document, with each file's coded_bytes in
    // candidate order.
    const std::size_t n = doc.at("candidates").size();
    std::vector<std::uint64_t> input(n, 0), coded(n, 0);
    for (const json& f : doc.at("files"))
        for (std::size_t c = 0; c < n; ++c) {
            input[c] += f.at("input_bytes").get<std::uint64_t>();
            coded[c] += f.at("coded_bytes").at(c).get<std::uint64_t>();
        }
    json totals = json::array();
    std::size_t best = 0;
    for (std::size_t c = 0; c < n; ++c) {
        totals.push_back({{"candidate", doc.at("candidates").at(c)}, {"input_bytes", input[c]}, {"coded_bytes", coded[c]}});
        // Strict comparison keeps the earliest candidate on a tie: totals of 90, 80 and 80 leave
        // best at 1.
        if (coded[c] < coded[best]) best = c;
    }
    doc["totals"] = totals;
    // Without candidates coded is empty, so best is null and coded[best] is not evaluated.
    doc["best"] = n ? json({{"candidate", doc.at("candidates").at(best)}, {"coded_bytes", coded[best]}}) : json(nullptr);
}

}  // namespace

std::vector<std::string> parse_candidates(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    // The number counts skipped lines too, so an error names the line as an editor shows it.
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        const std::string s = trimmed(line);
        if (s.empty() || s.front() == '#') continue;
        try {
            // Parsing and formatting again checks the string and stores its canonical form.
            // Duplicates are kept, each as a candidate of its own.
            out.push_back(ari::models::format_model_choice(ari::models::parse_model_choice(s)));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("line " + std::to_string(number) + ": " + e.what());
        }
    }
    if (out.empty()) throw std::invalid_argument("no candidates (one model string a line)");
    return out;
}

json evaluate_candidates(const evaluation_request& q) {
    std::vector<ari::models::model_choice> models;
    // Parsed before any file is read, so a bad model string fails before the costly work.
    for (const auto& c : q.candidates) models.push_back(ari::models::parse_model_choice(c));
    const input_list listed = list_inputs(q.inputs);
    // Positions in the full list, not in this shard: data[k] holds the file
    // listed.files[members[k]]. A merge relies on them to restore the order.
    const std::vector<std::size_t> members = shard_members(listed.files.size(), q.part);
    std::vector<bytes> data;
    for (const std::size_t i : members) data.push_back(read_input(listed.files[i], {ari::models::MAX_BLOCK_BYTES, false}));

    // Sized in full beforehand, so each task writes a slot of its own and needs no lock, and the
    // report does not depend on the order in which tasks finish.
    std::vector<std::vector<std::uint64_t>> sizes(data.size(), std::vector<std::uint64_t>(models.size()));
    const std::size_t tasks = data.size() * models.size();
    ari::support::job_arena arena(q.jobs == 0 ? hardware_threads() : q.jobs);
    arena.arena().execute([&] {
        tbb::parallel_for(std::size_t{0}, tasks, [&](std::size_t t) {
            // Tasks run through all candidates of a file before the next file: with 3 models, task
            // 7 is file 2, candidate 1. With no models there are no tasks, so the division by zero
            // is never reached.
            const std::size_t f = t / models.size(), c = t % models.size();
            sizes[f][c] = models[c].fam->encode(data[f], models[c].settings).size();
        });
    });

    json doc;
    doc["tool"] = TUNE_EVALUATE_TOOL;
    doc["provenance"] = {{"version", tool_version()}, {"commit", build_commit()}};
    json candidates = json::array();
    for (const auto& m : models) candidates.push_back(ari::models::format_model_choice(m));
    doc["candidates"] = candidates;
    json files = json::array();
    for (std::size_t f = 0; f < data.size(); ++f)
        files.push_back({{"file", input_display_name(listed.files[members[f]])},
                         {"input_bytes", data[f].size()},
                         {"coded_bytes", sizes[f]}});
    doc["files"] = files;
    add_totals(doc);
    // An unsplit run has no "shard", and merge_evaluations refuses such a document.
    if (q.part.count > 1)
        doc["shard"] = {{"index", q.part.index},
                        {"count", q.part.count},
                        {"listed_files", listed.files.size()},
                        {"file_indices", members}};
    return doc;
}

merged_report merge_evaluations(const std::vector<json>& docs) {
    if (docs.empty()) throw std::invalid_argument("nothing to merge");
    merged_report out;
    const json& first = docs.front();
    // Keyed by position in the full list, so iteration gives list order whatever order the shards
    // come in. The pointers refer into docs, which must stay unchanged until the entries are
    // copied below.
    std::map<std::size_t, const json*> files;
    std::vector<bool> seen;
    for (std::size_t d = 0; d < docs.size(); ++d) {
        const json& doc = docs[d];
        const std::string name = "document " + std::to_string(d + 1);
        if (!doc.is_object() || doc.value("tool", "") != TUNE_EVALUATE_TOOL)
            throw std::invalid_argument(name + ": not the json of arilab tune --evaluate");
        if (doc.at("candidates") != first.at("candidates"))
            throw std::invalid_argument(name + ": other candidates than document 1's");
        if (!doc.contains("shard")) throw std::invalid_argument(name + ": not a shard (made without --shard)");
        // Differing provenance does not stop the merge; the caller gets a warning to show.
        if (doc.at("provenance") != first.at("provenance"))
            out.warnings.push_back(name + ": provenance " + doc.at("provenance").dump() + ", document 1: " +
                                   first.at("provenance").dump());
        const json& s = doc.at("shard");
        const json& s0 = first.at("shard");
        if (s.at("count") != s0.at("count") || s.at("listed_files") != s0.at("listed_files"))
            throw std::invalid_argument(name + ": a shard of another split or file list than document 1's");
        const std::size_t count = s.at("count").get<std::size_t>(), index = s.at("index").get<std::size_t>();
        // Every document's count has been compared with the first's, so this sizes the vector once
        // and later calls change nothing.
        seen.resize(count, false);
        // The range test must come first, as it guards the read of seen[index]. A count of 0 is
        // refused here too, since every index is then out of range.
        if (index >= count || seen[index])
            throw std::invalid_argument(name + ": shard " + std::to_string(index) + "/" + std::to_string(count) +
                                        (index >= count ? " is out of range" : " again"));
        seen[index] = true;
        const auto indices = s.at("file_indices").get<std::vector<std::size_t>>();
        if (indices.size() != doc.at("files").size())
            throw std::invalid_argument(name + ": its files and file indices differ in number");
        for (std::size_t i = 0; i < indices.size(); ++i)
            if (!files.emplace(indices[i], &doc.at("files").at(i)).second)
                throw std::invalid_argument(name + ": file index " + std::to_string(indices[i]) + " again");
    }
    // Duplicates were refused above, so a gap here means a shard that was not passed in.
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (!seen[i]) throw std::invalid_argument("shard " + std::to_string(i) + "/" + std::to_string(seen.size()) + " is missing");

    json doc;
    doc["tool"] = first.at("tool");
    doc["provenance"] = first.at("provenance");
    doc["candidates"] = first.at("candidates");
    json list = json::array();
    for (const auto& [index, f] : files) list.push_back(*f);
    doc["files"] = list;
    add_totals(doc);
    json merged = json::array();
    // Listed in the order the documents were given, unlike the files; shard 0 of 4 shows as "0/4".
    for (const json& d : docs)
        merged.push_back({{"shard", d.at("shard").at("index").dump() + "/" + d.at("shard").at("count").dump()},
                          {"provenance", d.at("provenance")}});
    doc["merged"] = merged;
    out.document = std::move(doc);
    return out;
}

}  // namespace arilab
