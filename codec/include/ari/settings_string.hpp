// Settings written as text, e.g. "adaptive,target=25000,rate=1500": an
// optional base name (adaptive, blend, order1, order0) first, then
// field=value overrides, each checked against its range in
// settings_range.hpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ari/export.h"
#include "ari/settings_range.hpp"
#include "ari/variant_settings.hpp"

namespace ari {

// Settings under their canonical string (format_settings), as the tools
// show them: parse_settings(name) gives these settings again.
struct named_variant {
    std::string name;
    variant_settings settings;
};

// The built-in names joined by separator, in builtin_variants' order:
// builtin_names(",") is the list of all four as a settings list.
ARI_API std::string builtin_names(std::string_view separator);

// Parses one settings string. Without a base name the string must give
// initial_weight, adaptive, order0_limit and order1_limit; the weight-step
// fields default to the built-in constants. Field names: initial_weight,
// adaptive, order0_limit, order1_limit, target (or target_prob), rate (or
// adapt_rate), dead_zone; values are decimal. No spaces, no field twice.
// Throws settings_error; the result always satisfies settings_exact.
ARI_API variant_settings parse_settings(std::string_view text);

// Several settings in one comma-separated list: each base name starts a new
// one and the fields after it belong to it ("adaptive,order0,blend,rate=9").
// Only the first may lack a base name. Throws settings_error, also for an
// empty list.
ARI_API std::vector<variant_settings> parse_settings_list(std::string_view text);

// The shortest string that parse_settings turns back into s: the base name
// with the fewest differing fields (ties in the order of builtin_variants),
// then those fields in the order parse_settings lists them, with the short names target and
// rate. For any s, also out of range.
ARI_API std::string format_settings(const variant_settings& s);

}  // namespace ari
