// ari._ari: the C++ libraries under the ari package. Every call that codes
// releases the GIL while it runs, so Python threads code in parallel.
#include "calls.hpp"
#include "py_support.hpp"

PYBIND11_MODULE(_ari, m) {
    m.doc() = "The coder, the block sort, arz, traces and searches; see the ari package.";
    ari::python::add_exceptions(m);
    ari::python::add_ari_calls(m);
    ari::python::add_arz_calls(m);
    ari::python::add_research_calls(m);
    ari::python::add_compare_calls(m);
}
