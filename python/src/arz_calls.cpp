// ari._ari's arz calls: whole frames in memory, and the writer and reader
// that ari.arz.open streams through.
#include <pybind11/stl.h>

#include <memory>
#include <optional>

#include "arz/format.hpp"
#include "arz/levels.hpp"
#include "arz/stream.hpp"
#include "calls.hpp"
#include "frame_reader.hpp"
#include "frame_writer.hpp"
#include "py_support.hpp"

namespace ari::python {

namespace {

// Turns the Python arguments into coder options for both arz_compress and FrameWriter. A given
// model takes precedence and `level` is then ignored. Refusals, whether of the block size, the
// model or the level, leave here as settings_problem.
arz::encode_options encode_options(int level, const std::optional<std::string>& model,
                                   std::optional<std::uint32_t> block_size, unsigned threads) {
    // Checked before the model or level is looked at, so with several bad arguments the block size
    // is the one reported.
    if (block_size) {
        const std::string problem = arz::block_size_problem(*block_size);
        if (!problem.empty()) throw settings_problem(problem);
    }
    arz::encode_options o;
    try {
        // The model is built for the block size that will be used, the default one if the caller
        // gave none; a level brings its own.
        o = model ? arz::model_options(*model, block_size.value_or(arz::DEFAULT_BLOCK_SIZE))
                  : arz::level_options(level);
    } catch (const std::invalid_argument& e) {
        throw settings_problem(e.what());
    }
    // Overrides the block size that came with the level. Without the argument that size stays as
    // level_options set it.
    if (block_size) o.frame.block_size = *block_size;
    o.threads = threads;
    return o;
}

// Shared by arz_decompress and FrameReader; fields not set here keep the defaults of
// arz::decode_options.
arz::decode_options decode_options(unsigned threads, std::uint64_t memory_limit) {
    arz::decode_options o;
    o.threads = threads;
    o.memory_limit = memory_limit;
    return o;
}

py::bytes compress(const py::buffer& data, int level, const std::optional<std::string>& model,
                   std::optional<std::uint32_t> block_size, unsigned threads) {
    arz::encode_options o = encode_options(level, model, block_size, threads);
    const byte_view in(data);
    // The whole input is at hand here, so its size can be given to the coder up front. FrameWriter
    // cannot do this, since its input arrives piece by piece.
    o.input_size = in.bytes().size();
    std::vector<std::uint8_t> out;
    {
        const py::gil_scoped_release unlocked;
        out = arz::compress_bytes(in.bytes(), o);
    }
    return to_bytes(out);
}

py::bytes decompress(const py::buffer& data, unsigned threads, std::uint64_t memory_limit) {
    const arz::decode_options o = decode_options(threads, memory_limit);
    const byte_view in(data);
    std::vector<std::uint8_t> out;
    {
        // The GIL is released only around the decoding. An exception from it passes through this
        // scope, which takes the GIL back, and is left to pybind11 to translate.
        const py::gil_scoped_release unlocked;
        out = arz::decompress_bytes(in.bytes(), o);
    }
    return to_bytes(out);
}

}  // namespace

// The optional arguments rely on pybind11/stl.h, which maps None to an empty std::optional; that
// is how encode_options tells an omitted model or block size from a given one.
void add_arz_calls(py::module_& m) {
    m.attr("ARZ_DEFAULT_LEVEL") = arz::DEFAULT_LEVEL;
    m.attr("ARZ_MIN_LEVEL") = arz::MIN_LEVEL;
    m.attr("ARZ_MAX_LEVEL") = arz::MAX_LEVEL;
    m.def("arz_compress", &compress, py::arg("data"), py::arg("level") = arz::DEFAULT_LEVEL,
          py::arg("model") = std::nullopt, py::arg("block_size") = std::nullopt, py::arg("threads") = 1);
    m.def("arz_decompress", &decompress, py::arg("data"), py::arg("threads") = 1, py::arg("memory_limit") = 0);

    py::class_<frame_writer>(m, "FrameWriter", "One arz frame, coded on its own thread as its input arrives.")
        .def(py::init([](int level, const std::optional<std::string>& model, std::optional<std::uint32_t> block_size,
                         unsigned threads) {
                 // The options are checked on the calling thread before the writer exists, so bad
                 // settings raise from the constructor and no coder thread is started. The writer
                 // is built on the heap because it can be neither copied nor moved.
                 return std::make_unique<frame_writer>(encode_options(level, model, block_size, threads));
             }),
             py::arg("level") = arz::DEFAULT_LEVEL, py::arg("model") = std::nullopt,
             py::arg("block_size") = std::nullopt, py::arg("threads") = 1)
        .def(
            "write",
            [](frame_writer& w, const py::buffer& data) {
                // The view is taken with the GIL held and outlives the release below, so the
                // buffer stays in place while write() waits for the coder.
                const byte_view in(data);
                const py::gil_scoped_release unlocked;
                w.write(in.bytes());
            },
            "Queue the bytes; waits while the coder is behind.")
        .def(
            "take", [](frame_writer& w) { return to_bytes(w.take_output()); }, "The coded bytes so far.")
        .def(
            "finish",
            [](frame_writer& w) {
                std::vector<std::uint8_t> rest;
                {
                    // finish() waits until the coder has worked through the queued input, so other
                    // Python threads must be able to run meanwhile.
                    const py::gil_scoped_release unlocked;
                    rest = w.finish();
                }
                return to_bytes(rest);
            },
            "End the frame and return its last bytes.");

    // Kept in a variable because Event is registered inside this class, and before wait(), whose
    // signature returns it.
    py::class_<frame_reader> reader(m, "FrameReader", "arz frames decoded on their own thread as they arrive.");
    py::enum_<frame_reader::event>(reader, "Event")
        .value("OUTPUT", frame_reader::event::output)
        .value("WANTS_INPUT", frame_reader::event::wants_input)
        .value("FINISHED", frame_reader::event::finished);
    reader
        .def(py::init([](unsigned threads, std::uint64_t memory_limit) {
                 return std::make_unique<frame_reader>(decode_options(threads, memory_limit));
             }),
             py::arg("threads") = 1, py::arg("memory_limit") = 0)
        .def("wait", &frame_reader::wait, py::call_guard<py::gil_scoped_release>(),
             "Wait for output, a wish for input, or the end.")
        .def(
            "feed",
            [](frame_reader& r, const py::buffer& data) {
                // The GIL is kept here: feed() copies the bytes under a short lock and never waits
                // for the decoder to consume them.
                const byte_view in(data);
                r.feed(in.bytes());
            },
            "Queue coded bytes.")
        .def("end_input", &frame_reader::end_input, "The coded bytes have ended.")
        .def(
            "readinto",
            [](frame_reader& r, const py::buffer& buffer) {
                // The flag asks for a writable view, as the decoded bytes go straight into the
                // caller's memory. A result of 0 means only that nothing is queued at the moment,
                // or that the buffer is empty; the end of the data is told by wait() giving
                // FINISHED.
                const byte_view out(buffer, true);
                const std::span<std::uint8_t> b = out.writable_bytes();
                return r.read(b.data(), b.size());
            },
            "Decoded bytes into a writable buffer, without waiting; how many.")
        .def("check", &frame_reader::check, "After FINISHED: raise what the decoder found, if anything.");
}

}  // namespace ari::python
