// The one place that maps a variant's name to its settings. Everything that
// takes a variant on the command line goes through here, so a new way to
// name settings (custom values, say) is added once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codec/variant_settings.hpp"

namespace arilab {

struct named_variant {
    std::string name;  // as shown in reports
    ari::variant_settings settings;
};

// "adaptive", "blend", "order1" or "order0", the settings of the program of
// that name. Throws std::invalid_argument naming the accepted names otherwise.
named_variant parse_variant(std::string_view name);

// A comma-separated list of names, in the order given; each must parse and
// none may repeat (std::invalid_argument otherwise).
std::vector<named_variant> parse_variant_list(std::string_view list);

// The four built-in variants, best-compressing first.
const std::vector<named_variant>& builtin_variants();

}  // namespace arilab
