/*
 * Opens an input by name, or borrows standard input for "-", and keeps the stat result taken at
 * opening. remove() compares the name against that result before it unlinks, and the destructor
 * closes the descriptor only if it was opened here.
 */
#include "support/input_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_error.hpp"
#include "support/standard_streams.hpp"

namespace ari::support {

input_file::input_file(const std::string& name, bool allow_special) : name_(name) {
    if (name == "-") {
        if (standard_stream_closed(STDIN_FILENO)) throw file_error("standard input is closed");
        fd_ = STDIN_FILENO;
        stdin_ = true;
        if (::fstat(fd_, &st_) != 0) throw system_error("cannot stat");
        return;
    }
    // O_NONBLOCK: an open of a FIFO with no writer would otherwise wait for one.
    fd_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw system_error("cannot open");
    if (::fstat(fd_, &st_) != 0) throw system_error("cannot stat");
    if (S_ISDIR(st_.st_mode)) throw file_error("is a directory", true);
    if (!S_ISREG(st_.st_mode) && !allow_special) throw file_error("not a regular file", true);
    // The flag served the open alone; left on, a read from an empty FIFO that has a writer would
    // fail with EAGAIN instead of waiting.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) throw system_error("cannot open");
}

input_file::~input_file() {
    if (!stdin_ && fd_ >= 0) ::close(fd_);
}

void input_file::remove() const {
    struct stat now {};
    if (::stat(name_.c_str(), &now) != 0 || !same_file(now, st_))
        throw file_error("changed while it was read; not removed");
    if (::unlink(name_.c_str()) != 0) throw system_error("cannot remove");
}

}  // namespace ari::support
