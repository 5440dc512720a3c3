/*
 * Expands command operands into a flat list of file names, walking directories recursively and
 * counting the entries it passes over. Operands keep their order, and only the files found within
 * one directory are sorted.
 */
#include "input_list.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "file_io.hpp"
#include "lab_error.hpp"

namespace arilab {

namespace fs = std::filesystem;

input_list list_inputs(const std::vector<std::string>& operands) {
    input_list out;
    for (const auto& operand : operands) {
        std::error_code ec;
        if (operand == STDIO_NAME || !fs::is_directory(operand, ec)) {
            out.files.push_back(operand);
            continue;
        }
        std::vector<std::string> found;
        fs::recursive_directory_iterator it(operand, fs::directory_options::none, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            // Looks at the entry itself, not at a link's target, so a link to a file or directory
            // is counted as a link.
            const fs::file_status link = it->symlink_status(ec);
            if (ec) break;
            if (fs::is_symlink(link)) {
                ++out.skipped_links;
                continue;
            }
            if (fs::is_directory(link)) continue;
            if (!fs::is_regular_file(link)) {
                ++out.skipped_other;
                continue;
            }
            found.push_back(it->path().generic_string());  // the operand joined with the relative path
        }
        if (ec) throw lab_error(operand, ec.message());
        // The iterator's order is unspecified, so without sorting the list could differ between
        // machines.
        std::sort(found.begin(), found.end());
        out.files.insert(out.files.end(), found.begin(), found.end());
    }
    return out;
}

}  // namespace arilab
