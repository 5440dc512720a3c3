/*
 * Turns C++ errors into Python exceptions, holds Python buffers as views, and picks a model from a
 * string. parse_choice rethrows a parser's std::invalid_argument as settings_problem. The
 * translator that add_exceptions registers then raises it as SettingsError, so registration has to
 * precede the first call that can throw.
 */
#include "py_support.hpp"

#include "ari/settings_string.hpp"
#include "arz/format.hpp"
#include "arz/stream.hpp"
#include "lab_error.hpp"

namespace ari::python {

void add_exceptions(py::module_& m) {
    // Static, because pybind11 takes the translator as a plain function pointer: the lambda can
    // capture nothing, yet needs both objects after this function returns.
    static py::exception<settings_problem> settings_exc(m, "SettingsError", PyExc_ValueError);
    static py::exception<damaged_data> damaged_exc(m, "DamagedError", PyExc_ValueError);
    settings_exc.attr("__module__") = "ari";
    damaged_exc.attr("__module__") = "ari";
    settings_exc.doc() = "A settings string, model string, level or option that cannot be used.";
    damaged_exc.doc() = "Coded data that is damaged, truncated, followed by other bytes, or written otherwise.";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const settings_problem& e) {
            settings_exc(e.what());
        } catch (const damaged_data& e) {
            damaged_exc(e.what());
        } catch (const settings_error& e) {
            settings_exc(e.what());
        } catch (const models::choice_error& e) {
            settings_exc(e.what());
        } catch (const arz::format_error& e) {
            damaged_exc(e.what());
        } catch (const arz::memory_limit_error& e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        } catch (const arilab::lab_error& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        }
    });
}

byte_view::byte_view(py::handle obj, bool writable) {
    // Throwing from the constructor skips the destructor, so a buffer that was never acquired is
    // not released.
    if (PyObject_GetBuffer(obj.ptr(), &view_, writable ? PyBUF_WRITABLE : PyBUF_SIMPLE) != 0)
        throw py::error_already_set();
}

byte_view::~byte_view() { PyBuffer_Release(&view_); }

models::model_choice parse_choice(std::string_view text) {
    // With neither separator the head is the whole text; "seed:blend,increment=128" gives "seed".
    const std::string_view head = text.substr(0, text.find_first_of(":,"));
    try {
        if (models::find_family(head) != nullptr) return models::parse_model_choice(text);
        return models::seed_model(parse_settings(text));
    } catch (const std::invalid_argument& e) {
        throw settings_problem(e.what());
    }
}

}  // namespace ari::python
