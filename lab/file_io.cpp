/*
 * Moves whole files between memory and disk or the standard streams, and turns each failure into a
 * lab_error with the name shown to the user. read_input and write_output leave opening, writing
 * and committing to the support library, catch its file_error and rethrow it under the display
 * name. refuse_same_file has to run before either of them, while the input is still untouched.
 */
#include "file_io.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "lab_error.hpp"
#include "support/file_error.hpp"
#include "support/input_file.hpp"
#include "support/output_file.hpp"
#include "support/standard_streams.hpp"

namespace arilab {

// Call it straight after the call that failed, since a later library call may overwrite errno.
std::string errno_reason() { return std::strerror(errno); }

std::string input_display_name(const std::string& name) {
    return name == STDIO_NAME ? "(stdin)" : name;
}
std::string output_display_name(const std::string& name) {
    return name == STDIO_NAME ? "(stdout)" : name;
}

void guard_standard_descriptors() noexcept { ari::support::guard_standard_descriptors(); }

void refuse_same_file(const std::string& input, const std::string& output) {
    struct stat in {}, out {};
    const bool in_known = input == STDIO_NAME ? ::fstat(STDIN_FILENO, &in) == 0
                                              : ::stat(input.c_str(), &in) == 0;
    const bool out_known = output == STDIO_NAME ? ::fstat(STDOUT_FILENO, &out) == 0
                                                : ::stat(output.c_str(), &out) == 0;
    // A failed stat, as for an output that does not exist yet, means there is nothing to
    // overwrite. The regular-file test lets a terminal or /dev/null serve as both input and
    // output. Using fstat on the standard streams catches a file redirected to both ends, where no
    // name is known.
    if (in_known && out_known && S_ISREG(out.st_mode) && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino)
        throw lab_error(output_display_name(output),
                        (input == output ? std::string("is the input file")
                                         : "is the same file as the input " + input_display_name(input)) +
                            "; refusing to write over it");
}

void flush_stdout() {
    if (std::fflush(stdout) != 0) throw lab_error(output_display_name(STDIO_NAME), errno_reason());
    // The error flag stays set after an earlier failed write even if this flush succeeds. By now
    // errno may belong to another call, so a fixed phrase is used.
    if (std::ferror(stdout)) throw lab_error(output_display_name(STDIO_NAME), "write error");
}

bytes read_input(const std::string& name, const input_options& options) {
    const std::string shown = input_display_name(name);
    const bool from_stdin = name == STDIO_NAME;
    if (from_stdin && options.coded && ::isatty(STDIN_FILENO))
        throw lab_error(shown, "refusing to read coded data from a terminal");
    try {
        // A FIFO or device is read (a process substitution is one), but opened
        // without blocking, so a FIFO with no writer reads as empty.
        const ari::support::input_file in(name, true);
        const struct stat& st = in.status();
        const std::string too_large = "too large (at most " + std::to_string(options.max_bytes) + " bytes)";
        // Only a regular file's st_size tells its length, so pipes and devices pass here and meet
        // the limit in the loop.
        if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > options.max_bytes)
            throw lab_error(shown, too_large);
        bytes out;
        if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
        std::uint8_t chunk[1 << 16];
        while (true) {
            const ssize_t n = ::read(in.fd(), chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw lab_error(shown, errno_reason());
            }
            if (n == 0) break;
            // Checked again for each chunk, as a pipe has no known size and a file may grow while
            // it is read. With a limit of 10 bytes, 8 held and 5 read, 13 exceeds it and nothing
            // is returned.
            if (out.size() + static_cast<std::size_t>(n) > options.max_bytes) throw lab_error(shown, too_large);
            out.insert(out.end(), chunk, chunk + n);
        }
        return out;
    } catch (const ari::support::file_error& e) {
        const std::string reason = e.what();
        // The system's phrase alone, as the tool has always said it.
        const std::size_t colon = reason.rfind(": ");
        // Keeps what follows the last colon and space, so "x: y: No space left on device" becomes
        // "No space left on device". A reason not from the system is kept whole.
        throw lab_error(shown, e.from_system && colon != std::string::npos ? reason.substr(colon + 2) : reason);
    }
}

void write_output(const std::string& name, std::span<const std::uint8_t> data,
                  const output_options& options) {
    const std::string shown = output_display_name(name);
    try {
        if (name == STDIO_NAME) {
            if (options.coded && ::isatty(STDOUT_FILENO))
                throw lab_error(shown, "refusing to write coded data to a terminal");
            ari::support::write_all(STDOUT_FILENO, data);
            return;
        }
        ari::support::output_file out(name, {.force = options.force});
        ari::support::write_all(out.fd(), data);
        // Must stay last: an exception from write_all skips it, so incomplete data never replaces
        // the destination.
        out.commit({});
    } catch (const ari::support::file_error& e) {
        // The system's phrase alone ("No space left on device"), as the
        // tool's messages have always been.
        const std::string reason = e.what();
        const std::size_t colon = reason.rfind(": ");
        throw lab_error(shown, e.from_system && colon != std::string::npos ? reason.substr(colon + 2) : reason);
    }
}

}  // namespace arilab
