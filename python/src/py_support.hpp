// What every binding shares: buffers in without a copy, bytes and numpy
// arrays out, the package's two exceptions, and how a settings or model
// string picks its model.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "models/model_choice.hpp"

namespace ari::python {

namespace py = pybind11;

// ari.SettingsError (a ValueError) and ari.DamagedError (a ValueError).
// Thrown from C++ as these and translated by the module.
struct settings_problem : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};
struct damaged_data : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Registers the two exceptions on `m` and translates the library's own
// errors: settings_error and choice_error to SettingsError, arz's
// format_error to DamagedError, memory_limit_error to MemoryError, and
// arilab's lab_error (a file that cannot be read) to OSError.
void add_exceptions(py::module_& m);

// The bytes of any object with the buffer protocol (bytes, bytearray,
// memoryview, array, numpy), C-contiguous, seen in place. Holds the buffer
// (a bytearray cannot be resized meanwhile) until destroyed, which must
// happen with the GIL held. TypeError for objects without the protocol,
// BufferError (numpy: ValueError) for non-contiguous ones.
class byte_view {
public:
    explicit byte_view(py::handle obj, bool writable = false);
    ~byte_view();
    byte_view(const byte_view&) = delete;
    byte_view& operator=(const byte_view&) = delete;
    std::span<const std::uint8_t> bytes() const {
        return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
    }
    std::span<std::uint8_t> writable_bytes() const {
        return {static_cast<std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
    }

private:
    Py_buffer view_{};
};

inline py::bytes to_bytes(const std::vector<std::uint8_t>& v) {
    return {reinterpret_cast<const char*>(v.data()), v.size()};
}

// A numpy array that takes over `v` without copying it.
template <class T>
py::array_t<T> to_array(std::vector<T>&& v) {
    auto* owned = new std::vector<T>(std::move(v));
    py::capsule free_when_done(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({owned->size()}, {sizeof(T)}, owned->data(), free_when_done);
}

// A model from a settings string ("adaptive,rate=1500": the seed family
// under those settings) or a model string ("mtf", "seed:blend,increment=128"),
// told apart by whether the text starts with a family's name. Throws
// settings_problem.
models::model_choice parse_choice(std::string_view text);

}  // namespace ari::python
