/*
 * Records which standard descriptors were closed at the start and occupies their numbers; later
 * checks draw on that record and on fstat. guard_standard_descriptors() has to run before anything
 * else is opened, because a number already taken by another file no longer looks closed.
 */
#include "support/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/file_error.hpp"

namespace ari::support {

namespace {
bool closed_at_start[3] = {false, false, false};
}

void guard_standard_descriptors() noexcept {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        closed_at_start[fd] = true;
        const int stand_in = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (stand_in >= 0 && stand_in != fd) {  // lower ones are open, so this is rare
            ::dup2(stand_in, fd);
            ::close(stand_in);
        }
    }
}

bool standard_stream_closed(int fd) noexcept { return fd >= 0 && fd <= 2 && closed_at_start[fd]; }

bool same_file(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool stdin_is_stdout() noexcept {
    struct stat in {}, out {};
    // A terminal open on both descriptors is no conflict, so only a regular file counts.
    return ::fstat(STDIN_FILENO, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(in.st_mode) &&
           same_file(in, out);
}

bool flush_standard_output(std::string& reason) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // The stream's error flag also catches an earlier failed write when this flush succeeds; errno
    // may then still be 0, and the reason carries no system phrase.
    if (flushed && !std::ferror(stdout)) return true;
    if (standard_stream_closed(STDOUT_FILENO)) reason = "standard output is closed";
    else reason = errno != 0 ? errno_text("write error") : std::string("write error");
    return false;
}

}  // namespace ari::support
