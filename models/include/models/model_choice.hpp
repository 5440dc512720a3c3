// Model strings: a family and its parameter values as text, the form the
// tools take on their command lines and write in reports.
//
//   FAMILY[:ITEM[,ITEM...]]   ITEM: a preset name (first only) or NAME=VALUE
//
// e.g. "mtf", "seed:adaptive", "seed:blend,increment=128", "cm:order2=1".
// Values start from the family's defaults (or the named preset) and each
// NAME=VALUE replaces one; a parameter named twice is an error.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "ari/variant_settings.hpp"
#include "models/family.hpp"

namespace ari::models {

struct choice_error : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct model_choice {
    const family* fam = nullptr;
    values settings;
};

// Throws choice_error naming what is wrong: an unknown family, preset or
// parameter (listing the known ones), a malformed or out-of-range value, or
// what family::check says.
model_choice parse_model_choice(std::string_view text);

// The seed family under the codec's settings `s` (which must satisfy
// settings_exact).
model_choice seed_model(const variant_settings& s);
// The codec's settings of a seed-family model string (m.fam must be the seed family).
variant_settings seed_settings(const model_choice& m);

// The shortest model string that parses back to `m`: the family, its preset when
// one matches, then only the values that differ from it, in declaration
// order.
std::string format_model_choice(const model_choice& m);

}  // namespace ari::models
