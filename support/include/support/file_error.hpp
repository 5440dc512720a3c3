// The one failure the support layer reports: the reason, without the file's
// name (the caller names it). `skipped` marks the refusals that tools report
// as "-- ignored": a directory or a special file given as an input.
// `from_system` marks a reason that ends in the system's phrase for errno
// ("write error: No space left on device").
#pragma once

#include <stdexcept>
#include <string>

namespace ari::support {

struct file_error : std::runtime_error {
    explicit file_error(const std::string& reason, bool skip = false)
        : std::runtime_error(reason), skipped(skip) {}
    bool skipped;
    bool from_system = false;
};

// "what: the system's phrase for errno" (or just the phrase when `what` is empty).
std::string errno_text(const std::string& what = "");

// A file_error of errno_text(what), marked from_system; the second form
// takes a reason errno_text made earlier.
file_error system_error(const std::string& what);
file_error system_reason(const std::string& reason);

}  // namespace ari::support
