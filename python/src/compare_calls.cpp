// ari._ari.compare: arilab compare as a call, its json document as text;
// the file list it measures; shards' documents merged into one run's.
#include <pybind11/stl.h>

#include <optional>

#include "calls.hpp"
#include "compare_merge.hpp"
#include "compare_run.hpp"
#include "input_list.hpp"
#include "py_support.hpp"

namespace ari::python {

namespace {

// Checks the arguments that can be judged here, copies them into a compare_request and returns the
// report as json text. pybind11 makes the Python string from it after the return, when the GIL is
// held again.
std::string compare(const std::vector<std::string>& inputs, bool block_sort, const std::optional<std::string>& variants,
                    const std::optional<std::string>& peers, const std::vector<std::string>& models,
                    double min_seconds, unsigned min_runs, unsigned jobs, bool all_runs,
                    const std::optional<std::pair<std::size_t, std::size_t>>& shard) {
    if (inputs.empty()) throw py::value_error("compare needs at least one file");
    // Written as a negated comparison so that NaN is refused too; `min_seconds < 0` would be false
    // for it and let it through.
    if (!(min_seconds >= 0)) throw settings_problem("min_time must be 0 or more seconds");
    if (min_runs < 1) throw settings_problem("runs must be at least 1");
    arilab::compare_request r;
    r.inputs = inputs;
    r.block_sort = block_sort;
    // When variants or peers is None, the request keeps its own default for that field.
    if (variants) r.variants = *variants;
    if (peers) r.peers = *peers;
    r.models = models;
    r.min_seconds = min_seconds;
    r.min_runs = min_runs;
    r.jobs = jobs;
    r.all_runs = all_runs;
    if (shard) {
        // Shards count from 0: (0, 3) to (2, 3) are the three parts of a run, while (3, 3) and (0,
        // 0) are refused.
        if (shard->second < 1 || shard->first >= shard->second)
            throw settings_problem("shard (i, n) needs 0 <= i < n");
        r.part = {shard->first, shard->second};
    }
    const py::gil_scoped_release unlocked;
    try {
        // An std::invalid_argument from the run becomes a settings_problem below; other exceptions
        // pass unchanged.
        return arilab::compare_json(r).dump();
    } catch (const std::invalid_argument& e) {
        throw settings_problem(e.what());
    }
}

py::tuple merge(const std::vector<std::string>& documents) {
    std::vector<nlohmann::ordered_json> parsed;
    // ordered_json keeps the keys in the order of the text, so the merged document is not
    // re-sorted by key when dumped.
    for (const std::string& d : documents) parsed.push_back(nlohmann::ordered_json::parse(d));
    arilab::merged_report merged;
    try {
        merged = arilab::merge_compare_documents(parsed);
    } catch (const std::invalid_argument& e) {
        throw py::value_error(e.what());
    }
    // The warnings travel beside the document, not inside it, leaving the caller to decide whether
    // to show them.
    return py::make_tuple(merged.document.dump(), merged.warnings);
}

}  // namespace

void add_compare_calls(py::module_& m) {
    m.attr("COMPARE_DEFAULT_PEERS") = arilab::DEFAULT_PEERS;
    m.def("compare", &compare, py::arg("inputs"), py::arg("block_sort") = false, py::arg("variants") = std::nullopt,
          py::arg("peers") = std::nullopt, py::arg("models") = std::vector<std::string>{},
          py::arg("min_seconds") = 1.0, py::arg("min_runs") = 5, py::arg("jobs") = 1, py::arg("all_runs") = false,
          py::arg("shard") = std::nullopt);
    // Hands back only the files of the list that list_inputs builds from the operands.
    m.def(
        "list_inputs", [](const std::vector<std::string>& operands) { return arilab::list_inputs(operands).files; },
        py::arg("operands"));
    m.def("merge_compare_documents", &merge, py::arg("documents"),
          "Shards' json documents as one run's: (document, warnings about shards made elsewhere).");
}

}  // namespace ari::python
