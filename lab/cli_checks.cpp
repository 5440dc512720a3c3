#include "cli_checks.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "research/settings_string.hpp"

#include "variant_names.hpp"

namespace arilab {

namespace {

template <class Parse>
CLI::Validator check_with(Parse parse, const char* description) {
    return CLI::Validator(
        [parse](std::string& value) {
            try {
                parse(value);
                return std::string();
            } catch (const std::invalid_argument& e) {
                return std::string(e.what());
            }
        },
        description);
}

}  // namespace

std::string settings_ranges() {
    using namespace ari::research;
    const std::int32_t built_in = ari::adaptive_settings.adapt.dead_zone;
    std::int32_t full = 0;  // the first dead zone that allows a full step
    while (max_rate(full) < MAX_RATE) ++full;
    return fmt::format(
        "Fields and ranges: initial_weight 0..{}, adaptive 0..1, order0_limit and order1_limit "
        "{}..{}, target 0..{}, dead_zone 0..{}, rate 0..max_rate(dead_zone): {} at dead_zone 0, {} "
        "at {}, {} from {} on",
        ari::WEIGHT_ONE, MIN_LIMIT, MAX_LIMIT, MAX_TARGET, MAX_DEAD_ZONE, max_rate(0),
        max_rate(built_in), built_in, MAX_RATE, full);
}

CLI::Validator variant_name_check() {
    return check_with([](const std::string& v) { (void)parse_variant(v); }, "SETTINGS");
}

CLI::Validator variant_list_check() {
    return check_with([](const std::string& v) { (void)parse_variant_list(v); }, "LIST");
}

CLI::Option* add_settings_option(CLI::App& cmd, std::string& value, const std::string& role) {
    return cmd
        .add_option("-s,--set,-v,--variant", value,
                    role + ": adaptive, blend, order1, order0, or fields over one of them, "
                           "e.g. adaptive,target=25000,rate=1500. " + settings_ranges())
        ->required()
        ->check(variant_name_check());
}

}  // namespace arilab
