// ari._ari's traces and searches, over research/.
#include <pybind11/stl.h>

#include <optional>

#include "ari/settings_string.hpp"
#include "calls.hpp"
#include "codec/mix_model.hpp"
#include "py_support.hpp"
#include "research/family_tune.hpp"
#include "research/trace.hpp"
#include "research/tune.hpp"

namespace ari::python {

namespace {

bool is_seed(const models::model_choice& m) { return m.fam->name() == "seed"; }

// Each position's context byte: the sorted first column (context_regions).
std::vector<std::uint8_t> context_bytes(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> out(input.size());
    // The regions cover the file without gaps, so every position is filled: the bytes of "banana"
    // give a, a, a, b, n, n.
    for (const research::context_region& r : research::context_regions(input))
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(r.begin), out.begin() + static_cast<std::ptrdiff_t>(r.end),
                  r.byte);
    return out;
}

py::dict trace(const py::buffer& data, std::string_view settings) {
    const models::model_choice m = parse_choice(settings);
    // Declared outside the unlocked block, so the buffer stays held while the coder reads it and
    // is released only once the GIL is back.
    const byte_view in(data);
    std::vector<double> bits, weight;
    std::vector<std::uint8_t> context;
    double ideal = 0, coder = 0;
    // Stays empty for families other than seed, whose code lengths come without a range coder run;
    // coder_bits and shifts then become None.
    std::optional<std::uint64_t> shifts;
    {
        const py::gil_scoped_release unlocked;
        if (is_seed(m)) {
            // Blocks of one byte: each block's bits and weight are the byte's own.
            const variant_settings s = models::seed_settings(m);
            research::variant_trace t = research::trace_variant_with<mix_model>(s, in.bytes(), 1);
            bits = std::move(t.block_bits);
            if (s.adaptive) {
                weight.reserve(t.weight.size());
                // With one byte per block the least, mean and greatest weight are the same number,
                // so the mean is the exact weight used for that byte.
                for (const research::weight_span& w : t.weight) weight.push_back(w.mean);
            } else {
                // A fixed weight leaves the trace's weight list empty, so the constant is repeated
                // per byte to keep this array as long as bits.
                weight.assign(bits.size(), static_cast<double>(s.initial_weight) / WEIGHT_ONE);
            }
            ideal = t.ideal_bits;
            coder = t.coder_bits;
            shifts = t.shifts;
        } else {
            // Only the ideal cost is known here: weight stays empty and the total is summed from
            // the per-byte lengths.
            bits = m.fam->code_lengths(in.bytes(), m.settings);
            for (const double b : bits) ideal += b;
        }
        context = context_bytes(in.bytes());
    }
    // Python objects are created from here on, which needs the GIL that the end of the block above
    // took back.
    py::dict r;
    r["model"] = models::format_model_choice(m);
    r["bits"] = to_array(std::move(bits));
    r["weight"] = to_array(std::move(weight));
    r["context"] = to_array(std::move(context));
    r["ideal_bits"] = ideal;
    r["coder_bits"] = shifts ? py::cast(coder) : py::none();
    r["shifts"] = shifts ? py::cast(*shifts) : py::none();
    return r;
}

const char* stop_name(research::tune_stop s) {
    switch (s) {
    case research::tune_stop::evaluations: return "evaluations";
    case research::tune_stop::budget: return "budget";
    case research::tune_stop::cancelled: return "cancelled";
    case research::tune_stop::exhausted: return "exhausted";
    }
    // Reached only by a value outside the four enumerators.
    return "unknown";
}

// Searches from a settings string. The spans point into Python buffers that tune keeps open, so
// the files are read in place. Budget and cancel flag keep their defaults, which leaves the
// evaluation limit or an exhausted search to end it. The base and the built-ins are coded even
// when evals is smaller, so the reported evaluations can exceed evals.
py::dict tune_settings(std::span<const std::span<const std::uint8_t>> files, const variant_settings& start,
                       std::uint32_t evals, std::uint64_t seed, unsigned jobs) {
    research::tune_options o;
    o.start = start;
    o.max_evals = evals;
    o.seed = seed;
    o.jobs = jobs;
    research::tune_result t;
    {
        const py::gil_scoped_release unlocked;
        t = research::tune(files, o);
    }
    py::dict builtins;
    // builtin_totals follows the order of builtin_variants, so one index pairs each name with its
    // total.
    for (std::size_t i = 0; i < builtin_variants.size(); ++i)
        builtins[py::str(std::string(builtin_variants[i].name))] = t.builtin_totals[i];
    py::dict r;
    r["best"] = format_settings(t.best);
    r["start"] = format_settings(start);
    r["best_total"] = t.best_total;
    r["start_total"] = t.start_total;
    r["best_sizes"] = t.best_sizes;
    r["start_sizes"] = t.start_sizes;
    r["builtin_totals"] = builtins;
    r["evaluations"] = t.evaluations;
    r["stop"] = stop_name(t.stop);
    return r;
}

// Searches a family's declared parameters from a model string. Its result has no builtin_totals
// and no stop entry, unlike that of tune_settings.
py::dict tune_model(std::span<const std::span<const std::uint8_t>> files, const models::model_choice& start,
                    std::uint32_t evals, unsigned jobs) {
    std::vector<std::vector<std::uint8_t>> copies;
    // tune_family takes vectors rather than spans, so every input is held a second time during the
    // search.
    for (const std::span<const std::uint8_t> f : files) copies.emplace_back(f.begin(), f.end());
    research::family_tune_options o;
    o.fam = start.fam;
    o.start = start.settings;
    o.max_evals = evals;
    o.jobs = jobs;
    research::family_tune_result t;
    {
        const py::gil_scoped_release unlocked;
        t = research::tune_family(copies, o);
    }
    py::dict r;
    r["best"] = models::format_model_choice({start.fam, t.best});
    r["start"] = models::format_model_choice(start);
    r["best_total"] = t.best_total;
    r["start_total"] = t.start_total;
    r["best_sizes"] = t.best_sizes;
    r["start_sizes"] = t.start_sizes;
    // The log holds one entry per evaluation, the start included.
    r["evaluations"] = t.log.size();
    return r;
}

py::dict tune(const py::sequence& buffers, std::string_view base, std::uint32_t evals,
              std::optional<std::uint64_t> seed, unsigned jobs) {
    if (buffers.size() == 0) throw py::value_error("tune needs at least one buffer");
    // In tune_options a max_evals of 0 means no limit, and with neither budget nor cancel flag
    // research::tune would refuse it with std::invalid_argument.
    if (evals == 0) throw settings_problem("evals must be at least 1");
    const models::model_choice start = parse_choice(base);
    // byte_view can be neither copied nor moved, so the vector holds pointers. The views must
    // outlive the spans in files, which own nothing.
    std::vector<std::unique_ptr<byte_view>> views;
    std::vector<std::span<const std::uint8_t>> files;
    for (const py::handle b : buffers) {
        views.push_back(std::make_unique<byte_view>(b));
        files.push_back(views.back()->bytes());
    }
    // A settings string searches the whole space of the codec's settings
    // (research/tune.hpp); a model string the family's declared parameters,
    // a search with no random starts.
    const std::string_view head = base.substr(0, base.find_first_of(":,"));
    // The same test as in parse_choice, so both agree on the kind of string: "adaptive" goes to
    // tune_settings, while "seed:blend" goes to tune_model although its family is seed too.
    if (models::find_family(head) == nullptr)
        return tune_settings(files, models::seed_settings(start), evals, seed.value_or(1), jobs);
    // The optional tells an omitted seed from an explicit 1, the value tune_settings gets by
    // default; any given seed is refused here.
    if (seed) throw settings_problem("a model string's search has no random starts: give no seed");
    return tune_model(files, start, evals, jobs);
}

}  // namespace

// Leaving jobs at 0 lets either search pick its thread count from the machine. The seed defaults
// to None so that tune can see whether the caller gave one.
void add_research_calls(py::module_& m) {
    m.def("trace", &trace, py::arg("data"), py::arg("settings") = "adaptive");
    m.def("tune", &tune, py::arg("buffers"), py::arg("base") = "adaptive", py::arg("evals") = 200,
          py::arg("seed") = std::nullopt, py::arg("jobs") = 0);
}

}  // namespace ari::python
