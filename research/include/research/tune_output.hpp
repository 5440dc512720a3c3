// A search's evaluations as a CSV log and as an SVG plot of its convergence.
// The plot is deterministic: the same evaluations and result give the same
// bytes (it shows no times).
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "research/family_tune.hpp"
#include "research/tune.hpp"

namespace ari::research {

// The log's header line and one line per evaluation, with the columns
// evaluation (1, 2, ...), settings (canonical, quoted), total_bytes, seconds
// (since the search began, when its coding ended) and start (the start whose
// search proposed it). Lines end in '\n'.
std::string tune_log_header();
std::string tune_log_row(const tune_evaluation& e);

// What the plot needs of one evaluation.
struct tune_point {
    std::uint64_t total;
    std::size_t start;  // index into tune_result::starts
};

// The best total so far against the evaluations, over a dot per
// evaluation (coloured by the kind of start whose search proposed it), with
// a line at each built-in's total and the best marked. The scale runs from
// just below the best to a little above the best built-in; built-ins above
// it are named in a note. `title` names the files.
void write_tune_svg(std::ostream& out, std::span<const tune_point> evaluations, const tune_result& r,
                    std::string_view title);

// A model family's pattern search (tune_family) the same way: the best total
// so far over a dot per evaluation of r.log, with a line at the start's
// total (labelled with `model`, its model string) and the best marked.
// `title` names the files.
void write_family_tune_svg(std::ostream& out, const family_tune_result& r, std::string_view model,
                           std::string_view title);

}  // namespace ari::research
