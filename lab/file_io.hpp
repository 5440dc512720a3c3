// Whole-file input and output for the subcommands. "-" names standard input
// or output. Output never leaves a partial file behind: it is written to a
// temporary file in the destination's directory and renamed over the
// destination only once every byte is written and the file is closed; on any
// failure, or on SIGINT/SIGTERM/SIGHUP while writing, the temporary file is
// removed. Every failure is a lab_error naming the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace arilab {

using bytes = std::vector<std::uint8_t>;

inline constexpr const char* STDIO_NAME = "-";

// "(stdin)" or "(stdout)" for "-", otherwise the name itself.
std::string input_display_name(const std::string& name);
std::string output_display_name(const std::string& name);

struct input_options {
    std::uint64_t max_bytes;  // longer inputs are refused, before reading them when the size is known
    bool coded;               // refuse to read standard input from a terminal
};

bytes read_input(const std::string& name, const input_options& options);

struct output_options {
    bool force;  // replace an existing regular file
    bool coded;  // refuse to write standard output to a terminal
};

// Writes `data` to `name` in one piece. Refuses a directory, and an existing
// regular file unless options.force. An existing device or FIFO (/dev/null,
// say) is written in place, since it cannot be replaced by renaming.
void write_output(const std::string& name, std::span<const std::uint8_t> data,
                  const output_options& options);

}  // namespace arilab
