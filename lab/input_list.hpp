// The files a command's operands name: files as they are, directories as
// every regular file below them, so that the same operands give the same
// list on every machine that holds the same tree.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace arilab {

struct input_list {
    std::vector<std::string> files;
    std::size_t skipped_links = 0;  // symbolic links met inside directories, not followed
    std::size_t skipped_other = 0;  // FIFOs, sockets and devices inside directories
};

// Operands in the order given. A directory contributes the regular files
// below it, recursively, sorted by path (bytewise, as generic paths) and
// named as the operand joined with their path relative to it. Symbolic links
// inside a directory are skipped, whatever they point to, so that a tree is
// listed once and a link cycle cannot loop; an operand that is itself a link
// is used as named. "-" and other names pass through (reading them reports
// what is wrong). Throws lab_error for a directory that cannot be read.
input_list list_inputs(const std::vector<std::string>& operands);

}  // namespace arilab
