#include "variant_names.hpp"

#include <stdexcept>

namespace arilab {

const std::vector<named_variant>& builtin_variants() {
    static const std::vector<named_variant> all{
        {"adaptive", ari::adaptive_settings},
        {"blend", ari::blend_settings},
        {"order1", ari::order1_settings},
        {"order0", ari::order0_settings},
    };
    return all;
}

named_variant parse_variant(std::string_view name) {
    for (const auto& v : builtin_variants())
        if (v.name == name) return v;
    throw std::invalid_argument("unknown variant '" + std::string(name) +
                                "' (expected adaptive, blend, order1 or order0)");
}

std::vector<named_variant> parse_variant_list(std::string_view list) {
    std::vector<named_variant> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        const std::string_view name = list.substr(start, comma - start);
        named_variant v = parse_variant(name);
        for (const auto& seen : out)
            if (seen.name == v.name)
                throw std::invalid_argument("variant '" + v.name + "' named twice");
        out.push_back(std::move(v));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace arilab
