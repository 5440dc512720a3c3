/*
 * Moves bytes over raw POSIX descriptors and puts finished output in place with a rename. An
 * output_file registers its temporary path in pending_temp, a single process-wide slot shared with
 * the signal handler, so one such output may be open at a time. The caller writes through an
 * fd_sink on fd() and then calls commit(); if the object is destroyed without a commit, its
 * destructor unlinks the temporary file. Failed system calls become io_error with the errno text.
 */
#include "files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace arz::tool {

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The temporary file being written, for the signal handler: a fixed buffer,
// since the handler may only call async-signal-safe functions.
char pending_temp[4096];
volatile std::sig_atomic_t temp_pending = 0;

// Puts the default action back and raises the signal again, so the process still dies by it and
// its parent can tell.
extern "C" void remove_pending_temp(int sig) {
    if (temp_pending) ::unlink(pending_temp);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Drops the flag before touching the buffer, so the handler cannot unlink a half-copied path. A
// path of 4096 bytes or more has no room for its terminating null and stays unregistered.
void set_pending(const std::string& path) {
    temp_pending = 0;
    if (path.size() >= sizeof pending_temp) return;
    std::memcpy(pending_temp, path.c_str(), path.size() + 1);
    temp_pending = 1;
}

}  // namespace

void install_signal_cleanup() {
    // A signal ignored on entry (SIGINT for a shell's background job) stays ignored.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        std::signal(sig, remove_pending_temp);
    }
}

std::size_t fd_source::read(std::uint8_t* buf, std::size_t n) {
    for (;;) {
        const ssize_t k = ::read(fd, buf, n);
        if (k >= 0) return static_cast<std::size_t>(k);
        if (errno != EINTR) throw io_error(errno_text("read error"));
    }
}

void fd_sink::write(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop advances by k: 100 bytes of which 60
        // go out leave 40 for the next call.
        const ssize_t k = ::write(fd, data, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            throw io_error(errno_text("write error"));
        }
        data += k;
        n -= static_cast<std::size_t>(k);
    }
}

input_file::input_file(const std::string& name) {
    if (name == "-") {
        fd_ = STDIN_FILENO;
        stdin_ = true;
        if (::fstat(fd_, &st_) != 0) throw io_error(errno_text("cannot stat"));
        return;
    }
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw io_error(errno_text("cannot open"));
    if (::fstat(fd_, &st_) != 0) throw io_error(errno_text("cannot stat"));
    if (S_ISDIR(st_.st_mode)) throw io_error("is a directory -- ignored");
    if (!S_ISREG(st_.st_mode)) throw io_error("not a regular file -- ignored");
}

input_file::~input_file() {
    if (!stdin_ && fd_ >= 0) ::close(fd_);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

output_file::output_file(const std::string& path, bool force, const struct stat* input) : path_(path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (input && same_file(st, *input)) throw io_error("output would overwrite the input -- refused");
        if (S_ISDIR(st.st_mode)) throw io_error("is a directory");
        if (!S_ISREG(st.st_mode)) {
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) throw io_error(errno_text("cannot open"));
            return;
        }
        if (!force) throw io_error(path + " already exists (use -f to overwrite)");
    }
    const std::filesystem::path p(path);
    // The destination's own directory, since rename cannot cross filesystems: out/a.arz is written
    // as out/.a.arz.arz-tmp- plus six characters that mkstemp fills in.
    const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    std::string leaf = p.filename().string();
    leaf.insert(0, 1, '.');
    leaf.append(".arz-tmp-XXXXXX");
    std::string pattern = (dir / leaf).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) throw io_error(errno_text("cannot create a temporary file"));
    temp_ = pattern;
    set_pending(temp_);
}

output_file::~output_file() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_pending = 0;
    }
}

void output_file::commit(const struct stat* like) {
    if (!temp_.empty() && !like) {
        // mkstemp makes the file 0600; a new file from a pipe gets what open would give.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd_, 0666 & ~mask) != 0) throw io_error(errno_text("cannot set the mode"));
    }
    if (!temp_.empty() && like) {
        // Permission bits only: set-id bits do not carry over to a new file.
        if (::fchmod(fd_, like->st_mode & 0777) != 0) throw io_error(errno_text("cannot set the mode"));
        // Set after the last write, which would otherwise move the modification time forward
        // again.
        const struct timespec times[2] = {like->st_atim, like->st_mtim};
        if (::futimens(fd_, times) != 0) throw io_error(errno_text("cannot set the times"));
    }
    const int fd = fd_;
    // Forgotten before the close, so the destructor cannot close the number a second time when
    // close fails. That failure can be a delayed write error, so it also prevents the rename.
    fd_ = -1;
    if (::close(fd) != 0) throw io_error(errno_text("write error"));
    if (!temp_.empty()) {
        if (::rename(temp_.c_str(), path_.c_str()) != 0) throw io_error(errno_text("cannot rename"));
        // Cleared after the rename: a signal in between unlinks a name that is already gone.
        temp_pending = 0;
    }
    committed_ = true;
}

}  // namespace arz::tool
