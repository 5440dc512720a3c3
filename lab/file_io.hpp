// Whole-file input and output for the subcommands. "-" names standard input
// or output. Output never leaves a partial file behind: it is written to a
// hidden temporary file in the destination's directory and renamed over the
// destination only once every byte is written and the file is closed; on any
// failure, or on any signal that ends the process while writing (SIGKILL
// aside, which cannot be caught), the temporary file is removed. Signals the
// tool inherited as ignored stay ignored. Every failure is a lab_error naming
// the file.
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

// Gives each closed standard descriptor (0, 1, 2) a stand-in: /dev/null
// opened the other way, so that reading or writing it fails as on a closed
// descriptor, while the number is never handed to a file the tool opens
// (where a message to standard error would land in the output). Call first.
void guard_standard_descriptors() noexcept;

// Refuses (lab_error naming `output`) to write over the file being read: an
// existing regular file `output` that is the same file (device and inode)
// as `input`, "-" meaning the standard stream. Call before reading.
void refuse_same_file(const std::string& input, const std::string& output);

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

// Flushes what stdio holds for standard output; a lab_error for
// "(stdout)" when it, or any earlier write, failed.
void flush_stdout();

}  // namespace arilab
