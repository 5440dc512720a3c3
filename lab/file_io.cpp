#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "lab_error.hpp"

namespace arilab {

std::string errno_reason() { return std::strerror(errno); }

std::string input_display_name(const std::string& name) {
    return name == STDIO_NAME ? "(stdin)" : name;
}
std::string output_display_name(const std::string& name) {
    return name == STDIO_NAME ? "(stdout)" : name;
}

namespace {

// The temporary file being written, for the signal handler to remove. Only
// one output is written at a time; the handler touches nothing but this
// buffer and async-signal-safe calls.
char pending_temp[4096];
volatile std::sig_atomic_t pending_set = 0;

extern "C" void remove_pending_and_reraise(int sig) {
    if (pending_set) unlink(pending_temp);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_cleanup_handlers() {
    static const bool installed = [] {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, remove_pending_and_reraise);
        return true;
    }();
    (void)installed;
}

// A file descriptor that is closed when it goes out of scope.
class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    ~fd_guard() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (it can fail on NFS or a full disk).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// False with errno set on failure. Retries short writes and interruptions.
bool write_all(int fd, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t default_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bytes read_input(const std::string& name, const input_options& options) {
    const std::string shown = input_display_name(name);
    const bool from_stdin = name == STDIO_NAME;
    if (from_stdin && options.coded && ::isatty(STDIN_FILENO))
        throw lab_error(shown, "refusing to read coded data from a terminal");
    fd_guard fd(from_stdin ? ::dup(STDIN_FILENO) : ::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw lab_error(shown, errno_reason());

    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw lab_error(shown, errno_reason());
    if (S_ISDIR(st.st_mode)) throw lab_error(shown, "is a directory");
    const std::string too_large =
        "too large (at most " + std::to_string(options.max_bytes) + " bytes)";
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > options.max_bytes)
        throw lab_error(shown, too_large);

    bytes out;
    if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw lab_error(shown, errno_reason());
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > options.max_bytes) throw lab_error(shown, too_large);
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

void write_output(const std::string& name, std::span<const std::uint8_t> data,
                  const output_options& options) {
    const std::string shown = output_display_name(name);
    if (name == STDIO_NAME) {
        if (options.coded && ::isatty(STDOUT_FILENO))
            throw lab_error(shown, "refusing to write coded data to a terminal");
        if (!write_all(STDOUT_FILENO, data)) throw lab_error(shown, errno_reason());
        return;
    }

    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw lab_error(shown, "is a directory");
    if (exists && !S_ISREG(st.st_mode)) {
        fd_guard fd(::open(name.c_str(), O_WRONLY | O_CLOEXEC));
        if (fd.get() < 0 || !write_all(fd.get(), data) || !fd.close())
            throw lab_error(shown, errno_reason());
        return;
    }
    if (exists && !options.force) throw lab_error(shown, "already exists (use -f to overwrite)");

    const std::string temp = directory_of(name) + "/." + base_of(name) + ".arilab-XXXXXX";
    if (temp.size() >= sizeof pending_temp) throw lab_error(shown, "name too long");
    install_cleanup_handlers();
    std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
    fd_guard fd(::mkstemp(pending_temp));
    if (fd.get() < 0) throw lab_error(shown, errno_reason());
    pending_set = 1;

    const auto fail = [&](const std::string& reason) {
        pending_set = 0;
        ::unlink(pending_temp);
        throw lab_error(shown, reason);
    };
    // mkstemp creates the file 0600; give it the mode an ordinary creation would.
    if (::fchmod(fd.get(), default_file_mode()) != 0) fail(errno_reason());
    if (!write_all(fd.get(), data)) fail(errno_reason());
    if (!fd.close()) fail(errno_reason());
    // Without -f the rename must not replace a file that appeared meanwhile.
    const unsigned flags = options.force ? 0u : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, pending_temp, AT_FDCWD, name.c_str(), flags) != 0) {
        if (errno == EEXIST) fail("already exists (use -f to overwrite)");
        if (errno != EINVAL || flags == 0 || ::rename(pending_temp, name.c_str()) != 0)
            fail(errno_reason());
    }
    pending_set = 0;
}

}  // namespace arilab
