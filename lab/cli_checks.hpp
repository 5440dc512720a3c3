// CLI11 validators shared by the subcommands, so a bad name is a usage
// error reported while parsing, with the parser's message.
#pragma once

#include <CLI/CLI.hpp>

namespace arilab {

CLI::Validator variant_name_check();  // a name parse_variant accepts
CLI::Validator variant_list_check();  // a list parse_variant_list accepts

}  // namespace arilab
