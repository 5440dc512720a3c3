// Standard input, output and error as the tools use them.
#pragma once

#include <sys/stat.h>

#include <string>

namespace ari::support {

// Gives each closed standard descriptor (0, 1, 2) a stand-in, /dev/null
// opened the other way, so that using it fails as on a closed descriptor
// while the number is never handed to a file the tool opens (where a
// message to standard error would land in an output). Remembers which were
// closed. Call first thing in main.
void guard_standard_descriptors() noexcept;

// Whether descriptor `fd` (0, 1 or 2) was closed when the tool started.
bool standard_stream_closed(int fd) noexcept;

// Whether two stat results name the same file (device and inode).
bool same_file(const struct stat& a, const struct stat& b) noexcept;

// Whether standard input and standard output are one regular file (as in
// `tool < f >> f`), which a tool must refuse: it would read its own output.
bool stdin_is_stdout() noexcept;

// Flushes stdio's standard output and tells whether every write to it
// succeeded; on failure `reason` says why ("standard output is closed", or
// the system's phrase).
bool flush_standard_output(std::string& reason);

}  // namespace ari::support
