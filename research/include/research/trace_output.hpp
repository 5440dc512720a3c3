// A trace as CSV and as an SVG plot. Both are deterministic: the same trace
// gives the same bytes. Variants are labelled with their canonical settings
// string (format_settings).
#pragma once

#include <ostream>
#include <string_view>

#include "research/trace.hpp"

namespace ari::research {

// One row per block: offset and bytes, then each variant's bits per byte,
// then for each adaptive variant the weight's min, mean and max as a fraction
// of WEIGHT_ONE (0 = order-0 alone, 1 = order-1 alone). A header row names the
// columns; labels holding a comma are quoted.
void write_trace_csv(std::ostream& out, const trace_result& t);

// Bits per byte along the file for every variant (x in KiB or MiB of file
// offset), with a second panel for the weight of the adaptive variants (mean
// per block as a line, min..max as a band). The title names `file_name`; the
// legend gives each variant's ari size.
void write_trace_svg(std::ostream& out, const trace_result& t, std::string_view file_name);

}  // namespace ari::research
