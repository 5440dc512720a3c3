// ari.compress, ari.decompress, ari.bwt and ari.unbwt.
#include <algorithm>
#include <chrono>

#include "bwt/block_sort.hpp"
#include "calls.hpp"
#include "model_files.hpp"
#include "py_support.hpp"

namespace ari::python {

namespace {

// The settings are parsed before the buffer is viewed, so a string that names no model is refused
// without looking at the data. The coding itself runs on plain C++ memory, which is what allows it
// to go on without the GIL.
py::bytes compress(const py::buffer& data, std::string_view settings) {
    const models::model_choice m = parse_choice(settings);
    const byte_view in(data);
    std::vector<std::uint8_t> file;
    {
        const py::gil_scoped_release unlocked;
        // The comparison is strict: an input of exactly MAX_BLOCK_BYTES is still coded. When this
        // throws, unwinding takes the GIL back before pybind11 turns the exception into a Python
        // one.
        if (in.bytes().size() > models::MAX_BLOCK_BYTES)
            throw std::length_error("input of more than 2^30 bytes: cut it into blocks, or use ari.arz");
        file = arilab::encode_model_file(m, in.bytes(), "input");
    }
    // Builds a Python object, so it must stay outside the block above, where the GIL is not held.
    return to_bytes(file);
}

py::bytes decompress(const py::buffer& data, std::string_view settings) {
    const models::model_choice m = parse_choice(settings);
    const byte_view in(data);
    std::vector<std::uint8_t> out;
    std::string problem;
    {
        const py::gil_scoped_release unlocked;
        // The decoder reports damage as text and leaves an empty string for success. The text is
        // kept until the GIL is back and is thrown then; whatever was decoded before the damage is
        // dropped with `out`.
        problem = arilab::decode_model_file(m, in.bytes(), out);
    }
    if (!problem.empty()) throw damaged_data(problem);
    return to_bytes(out);
}

py::tuple forward(const py::buffer& data) {
    const byte_view in(data);
    // Declared outside the unlocked block because the result is turned into Python objects after
    // it.
    bwt::bwt_result r;
    {
        const py::gil_scoped_release unlocked;
        r = bwt::forward_bwt(in.bytes());
    }
    return py::make_tuple(to_bytes(r.data), r.primary_index);
}

py::bytes inverse(const py::buffer& data, std::int64_t index) {
    const byte_view in(data);
    // Checked while the index is still 64 bits wide. Narrowed first, 4294967301 would become 5 and
    // pass for a valid index, and -1 would become 4294967295.
    if (index < 0 || static_cast<std::uint64_t>(index) > bwt::MAX_BWT_BYTES)
        throw damaged_data("primary index " + std::to_string(index) + " outside 0.." +
                           std::to_string(bwt::MAX_BWT_BYTES));
    std::vector<std::uint8_t> out;
    // The GIL release sits inside the try, so its destructor has run and the GIL is held again by
    // the time the handler starts.
    try {
        const py::gil_scoped_release unlocked;
        out = bwt::inverse_bwt(in.bytes(), static_cast<std::uint32_t>(index));
    } catch (const std::invalid_argument& e) {
        throw damaged_data(e.what());
    }
    return to_bytes(out);
}

// The fastest of `repeats` runs of the C++ call that compress makes, timed
// here, so that bench/python_bench.py can set the Python call beside it in
// one process.
double cpp_compress_seconds(const py::buffer& data, std::string_view settings, unsigned repeats) {
    const models::model_choice m = parse_choice(settings);
    const byte_view in(data);
    // Released for the rest of the call. Being declared after `in`, it is destroyed first, so the
    // GIL is back before the view of the Python buffer goes.
    const py::gil_scoped_release unlocked;
    // A start value above any real timing; with `repeats` 0 the loop is skipped and 1e300 itself
    // is returned.
    double best = 1e300;
    for (unsigned i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::uint8_t> file = arilab::encode_model_file(m, in.bytes(), "input");
        // The clock is read while `file` still exists, so a run's time includes allocating the
        // result but not freeing it.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

void add_ari_calls(py::module_& m) {
    m.def("compress", &compress, py::arg("data"), py::arg("settings") = "adaptive",
          R"(Code `data` (any bytes-like object) into an ari file.

`settings` is a settings string ("adaptive", "blend,order0_limit=8000",
...), whose file is the ari file the programs and arilab write, or a
model string of any family ("mtf", "cm", "seed:blend,increment=128"),
whose file is the block's length (4 bytes, little-endian) and the
family's coded bytes, as arilab compress --model writes it. The file
holds no settings: decompress needs the same string.
Raises SettingsError for a string that names no model.)");
    m.def("decompress", &decompress, py::arg("data"), py::arg("settings") = "adaptive",
          R"(Restore a file written by compress under the same `settings`.
Raises DamagedError when the file is damaged, truncated, has bytes left
over, or was written under other settings (when the damage shows).)");
    m.def("bwt", &forward, py::arg("data"),
          R"(Block-sort `data` (at most 2^31 - 1 bytes) as arilab bwt does:
returns (transformed bytes, primary index), the index 0 for empty data
and 1..len(data) otherwise.)");
    m.def("unbwt", &inverse, py::arg("data"), py::arg("index"),
          R"(Undo bwt. Raises DamagedError when no input has this transform
and index (a wrong index or damaged data); a wrong index that passes
gives other bytes.)");
    m.def("_cpp_compress_seconds", &cpp_compress_seconds, py::arg("data"), py::arg("settings"), py::arg("repeats"));
}

}  // namespace ari::python
