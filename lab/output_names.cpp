/*
 * Derives output names from input names by adding or removing a suffix, and passes the standard
 * stream name through unchanged.
 */
#include "output_names.hpp"

#include "file_io.hpp"

namespace arilab {

bool has_extension(std::string_view name, std::string_view extension) {
    return name.size() > extension.size() && name.ends_with(extension);
}

std::string name_with_suffix(const std::string& input, const std::string& suffix) {
    return input == STDIO_NAME ? input : input + suffix;
}

std::string name_without_suffix(const std::string& input, const std::string& suffix,
                                const std::string& fallback) {
    if (input == STDIO_NAME) return input;
    // Only the last path component counts, so "dir/.ari" without ".ari" is not cut to "dir/" but
    // gets the fallback.
    const std::size_t base = input.rfind('/') == std::string::npos ? 0 : input.rfind('/') + 1;
    if (has_extension(std::string_view(input).substr(base), suffix))
        return input.substr(0, input.size() - suffix.size());
    return input + fallback;
}

}  // namespace arilab
