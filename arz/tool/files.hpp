// Files for the arz program: descriptors as byte sources and sinks, and an
// output that never leaves a partial file behind. Output goes to a temporary
// file beside the destination, which commit() renames over it; until then a
// failure, or SIGINT/SIGTERM/SIGHUP, removes the temporary file. Errors are
// io_error with a message that does not name the file (the caller does).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "arz/stream.hpp"

namespace arz::tool {

struct io_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct fd_source final : byte_source {
    int fd;
    explicit fd_source(int f) : fd(f) {}
    std::size_t read(std::uint8_t* buf, std::size_t n) override;
};

struct fd_sink final : byte_sink {
    int fd;
    explicit fd_sink(int f) : fd(f) {}
    void write(const std::uint8_t* data, std::size_t n) override;
};

struct null_sink final : byte_sink {
    void write(const std::uint8_t*, std::size_t) override {}
};

// An open input: standard input for "-", otherwise a regular file (a
// directory or device is refused).
class input_file {
public:
    explicit input_file(const std::string& name);
    ~input_file();
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;
    int fd() const { return fd_; }
    bool is_stdin() const { return stdin_; }
    const struct stat& status() const { return st_; }

private:
    int fd_ = -1;
    bool stdin_ = false;
    struct stat st_ {};
};

// Whether two stat results name the same file.
bool same_file(const struct stat& a, const struct stat& b);

// A new output at `path`. Refuses a directory, the input itself (`input`,
// when given), and an existing file unless `force`. An existing device or
// FIFO (/dev/null) is written in place, as renaming cannot replace it.
class output_file {
public:
    output_file(const std::string& path, bool force, const struct stat* input);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    int fd() const { return fd_; }
    // Gives the file the mode and times of `like` (when given), closes it and
    // renames it into place.
    void commit(const struct stat* like);

private:
    std::string path_;
    std::string temp_;  // empty when written in place
    int fd_ = -1;
    bool committed_ = false;
};

// Installs the handlers that remove a pending temporary file on a signal.
void install_signal_cleanup();

}  // namespace arz::tool
