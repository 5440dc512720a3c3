/*
 * Turns settings text into settings paired with a name, the name being formatted from the parsed
 * settings and not copied from the input.
 */
#include "variant_names.hpp"

#include <stdexcept>

namespace arilab {

namespace {

named_variant named(const ari::variant_settings& s) { return {ari::format_settings(s), s}; }

}  // namespace

named_variant parse_variant(std::string_view text) { return named(ari::parse_settings(text)); }

std::vector<named_variant> parse_variant_list(std::string_view list) {
    std::vector<named_variant> out;
    for (const auto& s : ari::parse_settings_list(list)) {
        named_variant v = named(s);
        // Compares settings, not text, so two spellings of one variant collide.
        for (const auto& seen : out)
            if (seen.settings == v.settings)
                throw std::invalid_argument("variant '" + v.name + "' named twice");
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<named_variant> parse_optional_variant_list(std::string_view list) {
    // Only the exact word counts; "none" inside a longer list goes to the parser.
    if (list == "none") return {};
    return parse_variant_list(list);
}

}  // namespace arilab
