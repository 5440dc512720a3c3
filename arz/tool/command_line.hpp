// arz's command line: what its options ask for, read in the manner of
// getopt (short flags combined, values glued or apart, options after file
// names, "--" ending the options).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arz/stream.hpp"

namespace arz::tool {

enum class mode { compress, decompress, test, list };

struct options {
    mode op = mode::compress;
    bool to_stdout = false;
    std::optional<std::string> output;
    bool remove_input = false;
    bool force = false;
    int verbosity = 1;  // 0 quiet, 1 normal, 2 verbose
    bool recursive = false;
    unsigned threads = 0;
    std::uint64_t memory_limit = 0;  // 0: no limit
    encode_options encode;
    std::vector<std::string> files;  // at least one; "-" is standard input
};

// The options of `argv`. A wrong command line exits with status 2 after
// "arz: MESSAGE\n(see 'arz --help')\n" on standard error, naming the first
// fault in the order the arguments are given. -h and -V print their text
// and exit, with status 1 when it did not reach standard output.
options parse_command_line(int argc, char** argv);

}  // namespace arz::tool
