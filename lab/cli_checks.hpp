// CLI11 validators and options shared by the subcommands, so bad settings
// are a usage error reported while parsing, with the parser's message.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace arilab {

// A value that `parse` accepts; the std::invalid_argument it throws for
// any other is the parser's message.
CLI::Validator accepted_by(std::function<void(const std::string&)> parse, const std::string& description);

// The settings options (--set, --variants, --base): one settings string
// (parse_variant), a list (parse_variant_list), or a list or "none"
// (parse_optional_variant_list).
enum class variant_form { one, list, list_or_none };
CLI::Validator variant_check(variant_form form);

// An output file's name: NAME followed by one of `extensions` (".csv"),
// or "-" for standard output when `standard_output` allows it.
CLI::Validator output_name_check(const std::vector<std::string>& extensions, bool standard_output);

// A whole number in min..max, written in decimal digits alone: no sign,
// space, base prefix or exponent, and not empty (CLI11 alone reads "" as 0,
// "010" as 8 and a number past the type's range as its largest value). The
// value is handed on without leading zeros, so CLI11 reads it as written:
// add it with ->transform(), as ->check() would throw the change away.
CLI::Validator whole_number_check(std::uint64_t min, std::uint64_t max);

// A finite number in min..max (CLI11 alone lets NaN through any range).
CLI::Validator finite_number_check(double min, double max);

// One sentence giving each settings field's range, for help texts.
std::string settings_ranges();

// The required -s/--set SETTINGS option of compress and decompress, with
// --variant as a second name for it: a built-in name or a settings string.
CLI::Option* add_settings_option(CLI::App& cmd, std::string& value, const std::string& role);

}  // namespace arilab
