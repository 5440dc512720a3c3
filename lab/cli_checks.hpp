// CLI11 validators and options shared by the subcommands, so bad settings
// are a usage error reported while parsing, with the parser's message.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace arilab {

CLI::Validator variant_name_check();  // a settings string parse_variant accepts
CLI::Validator variant_list_check();  // a list parse_variant_list accepts

// One sentence giving each settings field's range, for help texts.
std::string settings_ranges();

// The required -s/--set SETTINGS option of compress and decompress, with
// -v/--variant as a second name for it: a built-in name or a settings string.
CLI::Option* add_settings_option(CLI::App& cmd, std::string& value, const std::string& role);

}  // namespace arilab
