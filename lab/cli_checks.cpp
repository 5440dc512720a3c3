/*
 * Builds the CLI11 validators that turn a bad argument into a usage error while parsing. Each one
 * gets the argument's text and returns an empty string to accept it, or the message to show.
 * Settings are judged by running their parser and dropping its result, names by their ending, and
 * numbers by reading them and testing a range. The whole-number validator also rewrites the text
 * it accepts; the others leave it as given.
 */
#include "cli_checks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "ari/settings_string.hpp"
#include "file_io.hpp"
#include "output_names.hpp"
#include "variant_names.hpp"

namespace arilab {

CLI::Validator accepted_by(std::function<void(const std::string&)> parse, const std::string& description) {
    return CLI::Validator(
        [parse = std::move(parse)](std::string& value) {
            // Only std::invalid_argument becomes a message; any other exception from parse passes
            // through the validator.
            try {
                parse(value);
                return std::string();
            } catch (const std::invalid_argument& e) {
                return std::string(e.what());
            }
        },
        description);
}

CLI::Validator variant_check(variant_form form) {
    switch (form) {
        case variant_form::one:
            return accepted_by([](const std::string& v) { (void)parse_variant(v); }, "SETTINGS");
        case variant_form::list:
            return accepted_by([](const std::string& v) { (void)parse_variant_list(v); }, "LIST");
        case variant_form::list_or_none:
            return accepted_by([](const std::string& v) { (void)parse_optional_variant_list(v); }, "LIST");
    }
    // The switch covers each enumerator and has no default, so only a value cast from outside the
    // enum gets here.
    throw std::logic_error("unknown variant_form");
}

CLI::Validator output_name_check(const std::vector<std::string>& extensions, bool standard_output) {
    std::string wanted;  // "does not end in .csv", "ends neither in .csv nor in .svg"
    // extensions must hold at least one entry, as extensions[0] is read in both branches.
    if (extensions.size() == 1) {
        wanted = "does not end in " + extensions[0];
    } else {
        wanted = "ends neither in " + extensions[0];
        for (std::size_t i = 1; i < extensions.size(); ++i) wanted += " nor in " + extensions[i];
    }
    return CLI::Validator(
        [extensions, standard_output, wanted](std::string& name) {
            if (standard_output && name == STDIO_NAME) return std::string();
            for (const auto& e : extensions)
                if (has_extension(name, e)) return std::string();
            return "'" + name + "' " + wanted;
        },
        extensions.size() == 1 ? "OUT" + extensions[0] : std::string("OUT"));
}

CLI::Validator whole_number_check(std::uint64_t min, std::uint64_t max) {
    return CLI::Validator(
        [min, max](std::string& value) {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                return "'" + value + "' is not a whole number in decimal digits";
            // For all zeros the search gives npos, and the minimum with size - 1 keeps the last
            // digit: "000" becomes "0", "0070" becomes "70".
            const std::size_t first = std::min(value.find_first_not_of('0'), value.size() - 1);
            std::string digits = value.substr(first);
            const std::string largest = std::to_string(max);
            // Without leading zeros a longer string is a larger number, and equal lengths compare
            // as text. With max 1000000, "10000000" is refused by its length and "2000000" by the
            // comparison. stoull runs only when digits is at most max, so it cannot overflow.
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
            // end must reach the end of the text: "1.5x" stops at the x and fails. "1e999"
            // overflows to infinity and "nan" parses as NaN, so isfinite has to refuse both before
            // the range test, which NaN would pass.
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
    // The search relies on max_rate reaching MAX_RATE at some dead zone; otherwise it would not
    // end.
    std::int32_t full = 0;  // the first dead zone that allows a full step
    while (max_rate(full) < MAX_RATE) ++full;
    return fmt::format(
        "Fields and ranges: initial_weight 0..{}, adaptive 0..1, order0_limit and order1_limit "
        "{}..{}, target 0..{}, dead_zone 0..{}, rate 0..max_rate(dead_zone): {} at dead_zone 0, {} "
        "at {}, {} from {} on",
        ari::WEIGHT_ONE, MIN_LIMIT, MAX_LIMIT, MAX_TARGET, MAX_DEAD_ZONE, max_rate(0),
        max_rate(built_in), built_in, MAX_RATE, full);
}

CLI::Option* add_settings_option(CLI::App& cmd, std::string& value, const std::string& role) {
    return cmd
        .add_option("-s,--set,--variant", value,
                    role + ": adaptive, blend, order1, order0, or fields over one of them, "
                           "e.g. adaptive,target=25000,rate=1500. " + settings_ranges())
        ->required()
        ->check(variant_check(variant_form::one));
}

}  // namespace arilab
