// Default output names, derived from the input's name; "-" stays "-".
#pragma once

#include <string>
#include <string_view>

namespace arilab {

// Whether `name` ends in `extension` with something before it: "a.svg" and
// "dir/.svg" have the extension ".svg", ".svg" alone does not.
bool has_extension(std::string_view name, std::string_view extension);

// Appends `suffix` ("book1" + "bwt" -> "book1bwt").
std::string name_with_suffix(const std::string& input, const std::string& suffix);

// Removes `suffix` when the name ends in it and keeps something before it
// ("x.ari" -> "x"); otherwise appends `fallback` ("x" -> "x.unp").
std::string name_without_suffix(const std::string& input, const std::string& suffix,
                                const std::string& fallback);

}  // namespace arilab
