#include "support/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "signal_cleanup.hpp"
#include "support/file_error.hpp"
#include "support/standard_streams.hpp"

namespace ari::support {

namespace {

// The directory part of a path and its last name ("" when the path ends in '/').
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Six letters or digits from the system's random source, or from the clock
// and the process number when it has none; creation with O_EXCL retries on
// a clash, so they need only make one unlikely.
std::string random_letters() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
               static_cast<std::uint64_t>(now.tv_sec) ^ static_cast<std::uint64_t>(::getpid()) << 32;
    }
    std::string out;
    for (int i = 0; i < 6; ++i, bits /= sizeof alphabet - 1) out += alphabet[bits % (sizeof alphabet - 1)];
    return out;
}

// ".BASE.tmp-XXXXXX", with BASE cut short when the whole would be longer
// than the directory allows: any name that can be created has a temporary
// name too. The cut never splits a UTF-8 sequence.
std::string temporary_name(const std::string& base, long name_max) {
    static const std::string tag = ".tmp-";
    const std::size_t fixed = 1 + tag.size() + 6;
    const std::size_t room = name_max > 0 && name_max < NAME_MAX ? static_cast<std::size_t>(name_max) : NAME_MAX;
    std::size_t keep = base.size();
    if (fixed + keep > room) {
        keep = room > fixed ? room - fixed : 0;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    }
    // Appended piece by piece: g++ 12 warns (-Wrestrict, wrongly) about the
    // same string built with operator+.
    std::string name = ".";
    name.append(base, 0, keep);
    name += tag;
    name += random_letters();
    return name;
}

// Opens an existing special file for writing in place, without blocking on
// a FIFO that nobody reads.
int open_in_place(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO) throw file_error("a FIFO that no process reads");
        throw system_error("cannot open");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const std::string reason = errno_text("cannot open");
        ::close(fd);
        throw system_reason(reason);
    }
    return fd;
}

const char* const EXISTS = "already exists (use -f to overwrite)";

}  // namespace

std::string errno_text(const std::string& what) {
    return what.empty() ? std::string(std::strerror(errno)) : what + ": " + std::strerror(errno);
}

file_error system_reason(const std::string& reason) {
    file_error e(reason);
    e.from_system = true;
    return e;
}
file_error system_error(const std::string& what) { return system_reason(errno_text(what)); }

void write_all(int fd, std::span<const unsigned char> data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw system_error("write error");
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
}

// The temporary file, addressed through a descriptor of its directory, so a
// destination path of any length the system accepts works, and the rename
// and the directory's sync act on the directory the file was made in.
struct output_file::temporary {
    signal_cleanup cleanup;  // first in, last out
    int dir = -1;
    bool dir_readable = false;  // opened for reading, so it can be synced
    std::string leaf;           // the destination's name in dir
    char name[NAME_MAX + 1] = "";
    int fd = -1;
    bool pending = false;

    temporary(const std::string& destination) : leaf(base_of(destination)) {
        const std::string d = directory_of(destination);
        dir = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir_readable = dir >= 0;
        if (dir < 0 && errno == EACCES) dir = ::open(d.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) throw system_error("cannot open its directory");
        const long name_max = ::fpathconf(dir, _PC_NAME_MAX);
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            const std::string n = temporary_name(leaf, name_max);
            std::memcpy(name, n.c_str(), n.size() + 1);
            // Pending before it exists: a signal between the creation and
            // the record would otherwise leave the file behind.
            cleanup.set_pending(dir, name);
            fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                const int saved = errno;
                cleanup.clear_pending();
                if (saved != EEXIST) {
                    errno = saved;
                    break;
                }
            }
        }
        if (fd < 0) {
            const std::string reason = errno_text("cannot create a temporary file");
            ::close(dir);
            throw system_reason(reason);
        }
        pending = true;
    }
    ~temporary() {
        if (fd >= 0) ::close(fd);
        if (pending) {
            cleanup.block();
            ::unlinkat(dir, name, 0);
            cleanup.clear_pending();
        }
        ::close(dir);
    }

    // Puts the file at the destination; without `replace`, never over a
    // name that exists. False with errno set.
    bool publish(bool replace) {
        cleanup.block();
        int r = ::renameat2(dir, name, dir, leaf.c_str(), replace ? 0u : RENAME_NOREPLACE);
        if (r != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
            // No RENAME_NOREPLACE here: a hard link fails where the name
            // exists. A file system without links (vfat) has only the plain
            // rename, after a last look.
            r = ::linkat(dir, name, dir, leaf.c_str(), 0);
            if (r == 0) {
                ::unlinkat(dir, name, 0);
            } else if (errno == EPERM || errno == EOPNOTSUPP) {
                struct stat st {};
                if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) errno = EEXIST;
                else r = ::renameat(dir, name, dir, leaf.c_str());
            }
        }
        const int saved = errno;
        if (r == 0) pending = false;
        cleanup.clear_pending();
        if (r != 0) {
            // Still ours: the destructor removes it, under the handlers.
            cleanup.set_pending(dir, name);
        }
        errno = saved;
        return r == 0;
    }
};

output_file::output_file(const std::string& path, const output_options& options)
    : path_(path), force_(options.force) {
    if (path.empty()) throw file_error("empty file name");
    struct stat link {};
    const bool exists = ::lstat(path.c_str(), &link) == 0;
    if (!exists && errno != ENOENT) throw system_error("cannot stat");
    if (exists) {
        struct stat target {};
        const bool resolves = ::stat(path.c_str(), &target) == 0;  // false for a dangling symlink
        if (resolves && S_ISDIR(target.st_mode)) throw file_error("is a directory");
        if (resolves && options.input && same_file(target, *options.input))
            throw file_error("would overwrite the input -- refused");
        struct stat out {};
        const bool stdout_file = resolves && S_ISREG(target.st_mode) && ::fstat(STDOUT_FILENO, &out) == 0 &&
                                 same_file(out, target) && !standard_stream_closed(STDOUT_FILENO);
        // A character device named as such (-o /dev/null), not through a
        // symbolic link, is the user's explicit choice.
        const bool named_device = S_ISCHR(link.st_mode);
        if (resolves && (stdout_file || named_device || !S_ISREG(target.st_mode))) {
            if (options.keeps_input_only)
                throw file_error(std::string(S_ISREG(target.st_mode) ? "is standard output" : "not a regular file") +
                                 "; refusing to remove the input for an output that is not a file of its own");
            if (!options.force && !named_device && !stdout_file) throw file_error(EXISTS);
            if (stdout_file) {
                direct_fd_ = STDOUT_FILENO;
            } else {
                direct_fd_ = open_in_place(path);
                close_direct_ = true;
            }
            return;
        }
        if (!options.force) throw file_error(EXISTS);
    }
    if (base_of(path).empty()) throw file_error("is a directory");
    temp_ = std::make_unique<temporary>(path);
}

output_file::~output_file() {
    if (close_direct_ && direct_fd_ >= 0) ::close(direct_fd_);
}

int output_file::fd() const { return temp_ ? temp_->fd : direct_fd_; }
bool output_file::in_place() const { return !temp_; }

void output_file::commit(const finish& how) {
    try {
        complete(how);
    } catch (...) {
        temp_.reset();  // removes the temporary file
        throw;
    }
}

void output_file::complete(const finish& how) {
    if (!temp_) {
        if (how.sync && ::fsync(direct_fd_) != 0 && errno != EINVAL && errno != EROFS)
            throw system_error("cannot sync");
        if (close_direct_) {
            const int fd = direct_fd_;
            direct_fd_ = -1;
            if (::close(fd) != 0) throw system_error("write error");
        }
        return;
    }
    temporary& t = *temp_;
    if (how.like) {
        // The owner first (a change of owner may clear mode bits); whoever
        // may not give the file away keeps it, and tries the group alone.
        if (::fchown(t.fd, how.like->st_uid, how.like->st_gid) != 0) (void)::fchown(t.fd, static_cast<uid_t>(-1), how.like->st_gid);
        // Permission bits only: set-id bits do not carry over to a new file.
        if (::fchmod(t.fd, how.like->st_mode & 0777) != 0) throw system_error("cannot set the mode");
        const struct timespec times[2] = {how.like->st_atim, how.like->st_mtim};
        if (::futimens(t.fd, times) != 0) throw system_error("cannot set the times");
    }
    if (how.sync && ::fsync(t.fd) != 0) throw system_error("cannot sync");
    const int fd = t.fd;
    t.fd = -1;
    if (::close(fd) != 0) throw system_error("write error");
    if (!t.publish(force_)) throw errno == EEXIST ? file_error(EXISTS) : system_error("cannot rename");
    if (how.sync) {
        // The rename is on disk only once the directory is.
        int d = t.dir;
        if (!t.dir_readable) d = ::open(directory_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool ok = d >= 0 && ::fsync(d) == 0;
        const std::string reason = errno_text("cannot sync its directory");
        if (d != t.dir && d >= 0) ::close(d);
        if (!ok) throw system_reason(reason);
    }
}

}  // namespace ari::support
