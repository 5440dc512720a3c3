// arilab merge FILE.json... [-o OUT] [-f]: the json documents of shards
// (compare --shard I/N, tune --evaluate ... --shard I/N) as the one document
// a run over all their files writes.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compare_merge.hpp"
#include "file_io.hpp"
#include "lab_error.hpp"
#include "messages.hpp"
#include "output_names.hpp"
#include "subcommand.hpp"
#include "cli_checks.hpp"
#include "tune_evaluate.hpp"

namespace arilab {

namespace {

struct merge_options {
    std::vector<std::string> inputs;
    std::string output = STDIO_NAME;
    bool force = false;
};

// Reads and parses every input before merging, so one bad file stops the command before any output
// is written. The merge functions' exceptions become lab_error under the name "merge", as the
// fault may lie in how the documents fit together and not in one file.
int run_merge(const merge_options& o, const common_options& common) {
    std::vector<nlohmann::ordered_json> docs;
    for (const auto& name : o.inputs) {
        // No size limit, and json may be typed at a terminal, since it is text and not coded data.
        const bytes data = read_input(name, {UINT64_MAX, false});
        try {
            docs.push_back(nlohmann::ordered_json::parse(data.begin(), data.end()));
        } catch (const nlohmann::json::exception& e) {
            throw lab_error(input_display_name(name), std::string("not json: ") + e.what());
        }
    }
    // front() needs at least one document, which the required FILE option ensures. A first
    // document that is not an object gives "" and goes to merge_compare_documents.
    const std::string tool = docs.front().is_object() ? docs.front().value("tool", "") : "";
    merged_report merged;
    try {
        if (tool == TUNE_EVALUATE_TOOL)
            merged = merge_evaluations(docs);
        else
            merged = merge_compare_documents(docs);
    } catch (const std::invalid_argument& e) {
        throw lab_error("merge", e.what());
    } catch (const nlohmann::json::exception& e) {
        throw lab_error("merge", std::string("a document lacks what its tool writes: ") + e.what());
    }
    if (!common.quiet)
        for (const auto& w : merged.warnings) note("arilab: merge: note: {}\n", w);
    const std::string text = merged.document.dump(2) + '\n';
    // The span only points into text, which therefore has to live until write_output returns.
    write_output(o.output, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, {o.force, false});
    return EXIT_OK;
}

}  // namespace

subcommand_run attach_merge(CLI::App& cmd, const common_options& common) {
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. The returned callable shares ownership, so they last until the command runs.
    const auto o = std::make_shared<merge_options>();
    cmd.add_option("FILE", o->inputs,
                   "json documents of compare --format json (every shard of one --shard split, or whole runs "
                   "over different files) or of tune --evaluate; - for standard input")
        ->required();
    cmd.add_option("-o,--output", o->output, "output file NAME.json; - (the default) for standard output")
        ->check(output_name_check({".json"}, true));
    cmd.add_flag("-f,--force", o->force, "overwrite an existing output file");
    cmd.footer("The per-file rows are copied; the totals are computed from them as one run computes them: sizes "
               "summed, speeds\nfrom the summed median (slowest, fastest) seconds of the files, whichever machine "
               "timed them.\nThe provenance is the first document's; \"merged\" lists every document's.");
    // common is held by reference, so the caller's object must outlive the callable and its flags
    // are read only when it runs.
    return [o, &common] { return run_merge(*o, common); };
}

}  // namespace arilab
