// compare's total rows, from the per-file rows alone, so that one run over
// all files and a merge of shards of them total the same way.
#pragma once

#include <vector>

#include "report.hpp"

namespace arilab {

// `file_rows` holds per file its coders' rows (kind measured), then its
// STATIC_ORDER0 and STATIC_ORDER1 rows, every file with the same coders in
// the same order. The result has one total row per coder, in that order,
// then the two static totals: sizes summed; speeds from the summed median,
// slowest and fastest seconds (MB over MB/s of each file's row), and none
// when any file's round trip failed ("FAILED"). The sums run in file order.
// With fewer than two files, no rows (they would repeat the file's).
// Throws std::invalid_argument when the files' coders differ.
std::vector<report_row> total_rows(const std::vector<report_row>& file_rows);

}  // namespace arilab
