#include "cli_checks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "codec/settings_string.hpp"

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

CLI::Validator whole_number_check(std::uint64_t min, std::uint64_t max) {
    return CLI::Validator(
        [min, max](std::string& value) {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                return "'" + value + "' is not a whole number in decimal digits";
            const std::size_t first = std::min(value.find_first_not_of('0'), value.size() - 1);
            std::string digits = value.substr(first);
            const std::string largest = std::to_string(max);
            if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest) ||
                std::stoull(digits) < min)
                return fmt::format("Value {} not in range {} to {}", value, min, max);
            value = std::move(digits);
            return std::string();
        },
        fmt::format("{}..{}", min, max));
}

CLI::Validator finite_number_check(double min, double max) {
    return CLI::Validator(
        [min, max](std::string& value) {
            char* end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(v))
                return "'" + value + "' is not a finite number";
            if (v < min || v > max) return fmt::format("Value {} not in range {} to {}", value, min, max);
            return std::string();
        },
        fmt::format("{}..{}", min, max));
}

std::string settings_ranges() {
    using namespace ari;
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
        .add_option("-s,--set,--variant", value,
                    role + ": adaptive, blend, order1, order0, or fields over one of them, "
                           "e.g. adaptive,target=25000,rate=1500. " + settings_ranges())
        ->required()
        ->check(variant_name_check());
}

}  // namespace arilab
