/*
 * Writes messages straight to the standard error descriptor, past any stream buffer, and words the
 * time and speed of a finished step.
 */
#include "messages.hpp"

#include <unistd.h>

#include <cerrno>

namespace arilab {

bool print_message(std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        // A signal arrived before any byte was written, so the same text is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string time_taken(std::chrono::steady_clock::time_point start, std::uint64_t bytes) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string taken =
        seconds < 1 ? fmt::format(" in {:.1f} ms", seconds * 1e3) : fmt::format(" in {:.2f} s", seconds);
    // Without elapsed time the speed would divide by zero.
    if (seconds <= 0) return taken;
    return taken + fmt::format(" ({:.1f} MB/s)", static_cast<double>(bytes) / 1e6 / seconds);
}

}  // namespace arilab
