/*
 * Derives output names by adding or cutting a suffix at the end of the input's name.
 */
#include "output_names.hpp"

#include "file_io.hpp"

namespace arilab {

std::string name_with_suffix(const std::string& input, const std::string& suffix) {
    return input == STDIO_NAME ? input : input + suffix;
}

std::string name_without_suffix(const std::string& input, const std::string& suffix,
                                const std::string& fallback) {
    if (input == STDIO_NAME) return input;
    // Only the last path component counts: "dir/.ari" has nothing before ".ari", so it gets the
    // fallback.
    const std::size_t base = input.rfind('/') == std::string::npos ? 0 : input.rfind('/') + 1;
    if (input.size() > base + suffix.size() &&
        input.compare(input.size() - suffix.size(), suffix.size(), suffix) == 0)
        return input.substr(0, input.size() - suffix.size());
    return input + fallback;
}

}  // namespace arilab
