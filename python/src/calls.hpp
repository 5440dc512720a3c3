// The module's functions, registered by area.
#pragma once

#include <pybind11/pybind11.h>

namespace ari::python {

void add_ari_calls(pybind11::module_& m);
void add_arz_calls(pybind11::module_& m);
void add_research_calls(pybind11::module_& m);
void add_compare_calls(pybind11::module_& m);

}  // namespace ari::python
