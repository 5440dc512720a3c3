#include "cli_checks.hpp"

#include <stdexcept>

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

CLI::Validator variant_name_check() {
    return check_with([](const std::string& v) { (void)parse_variant(v); }, "NAME");
}

CLI::Validator variant_list_check() {
    return check_with([](const std::string& v) { (void)parse_variant_list(v); }, "LIST");
}

}  // namespace arilab
