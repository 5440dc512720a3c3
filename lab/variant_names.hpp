// The one place that turns settings given on the command line into
// variant_settings. A variant is a built-in name (adaptive, blend, order1,
// order0) or a settings string such as "adaptive,target=25000,rate=1500",
// read by the codec's parse_settings, which checks every field against the
// range in which coder and model stay exact. Reports show a variant by its
// canonical string (format_settings), so a built-in shows as its name.
#pragma once

#include <string_view>
#include <vector>

#include "ari/settings_string.hpp"

namespace arilab {

using ari::named_variant;

// One settings string. Throws ari::settings_error (a
// std::invalid_argument) whose message names the field and its range, e.g.
// "rate=70000: rate must be in 0..4454 (with dead_zone=2226)".
named_variant parse_variant(std::string_view text);

// Several in one comma-separated string, each base name starting a new one
// ("adaptive,blend,order0_limit=2000,order0"), in the order given. The same
// settings twice, however spelled, is refused; so is anything parse_variant
// refuses (std::invalid_argument).
std::vector<named_variant> parse_variant_list(std::string_view list);

// parse_variant_list, or no variant at all for "none".
std::vector<named_variant> parse_optional_variant_list(std::string_view list);

}  // namespace arilab
