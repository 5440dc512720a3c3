// A trace as CSV and as an SVG plot. Both are deterministic: the same trace
// gives the same bytes. Variants are labelled with their canonical settings
// string (format_settings).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "research/trace.hpp"

namespace ari::research {

// One row per block: offset and bytes, then each variant's bits per byte,
// then for each adaptive variant the weight's min, mean and max as a fraction
// of WEIGHT_ONE (0 = order-0 alone, 1 = order-1 alone). A header row names the
// columns; labels holding a comma are quoted.
void write_trace_csv(std::ostream& out, const trace_result& t);

// One row per context region (see context_regions): context (the byte as
// itself when printable, "space", or hex such as 0x0a), byte (decimal),
// offset and bytes of the region, then per variant its coded bits (ideal,
// as in block_bits) and bits per byte there. The bits of a variant's rows add
// up to its ideal_bits, the bytes to the file's size.
void write_context_csv(std::ostream& out, const trace_result& t);

// How a context byte is named in the outputs: the byte itself from '!' to
// '~', "space", or 0x followed by two hex digits.
std::string context_name(std::uint8_t byte);

// Bits per byte along the file for every variant (x in KiB or MiB of file
// offset), each in its own colour, width and dash so that one lying on
// another still shows; each variant minus the first; the weight of the
// adaptive variants (mean per block as a line, min..max as a band). A band
// under the x axis names the context regions (printable bytes by
// themselves, the others grouped), and every other region is shaded across
// the panels. The title names `file_name`; the legend gives each variant's
// ari size. The model families (t.families) are drawn after the variants in
// the first two panels, labelled with their model strings and their ideal
// size (the sum of their code lengths).
void write_trace_svg(std::ostream& out, const trace_result& t, std::string_view file_name);

}  // namespace ari::research
