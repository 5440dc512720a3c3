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

namespace arilab {

std::string errno_reason() { return std::strerror(errno); }

std::string input_display_name(const std::string& name) {
    return name == STDIO_NAME ? "(stdin)" : name;
}
std::string output_display_name(const std::string& name) {
    return name == STDIO_NAME ? "(stdout)" : name;
}

namespace {

// The temporary file being written, for the signal handler to remove: its
// directory and its name there. Only one output is written at a time; the
// handler touches nothing but these and async-signal-safe calls.
int pending_dir = -1;
char pending_name[NAME_MAX + 1];
volatile std::sig_atomic_t pending_set = 0;

// Every signal whose default action ends the process, SIGKILL aside.
std::vector<int> ending_signals() {
    std::vector<int> sigs{SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT,   SIGBUS,
                          SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM,   SIGTERM,
                          SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS};
#ifdef SIGSTKFLT
    sigs.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    sigs.push_back(SIGPWR);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
    return sigs;
}

extern "C" void remove_pending_and_reraise(int sig) {
    const int saved = errno;
    if (pending_set) ::unlinkat(pending_dir, pending_name, 0);
    // Only signals at their default action get this handler, so the default
    // is what the signal would have done; it is blocked until we return.
    struct sigaction act {};
    act.sa_handler = SIG_DFL;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
    ::raise(sig);
    errno = saved;
}

// While a temporary file exists: every ending signal that was at its default
// action runs remove_pending_and_reraise instead. Ignored signals and those
// with a handler of their own are left alone, so `nohup` keeps working.
class cleanup_handlers {
public:
    cleanup_handlers() {
        sigemptyset(&all_);
        for (const int sig : ending_signals()) sigaddset(&all_, sig);
        // Blocked while handlers change and the file appears, so that no
        // signal finds a file the handler does not know of.
        ::pthread_sigmask(SIG_BLOCK, &all_, &mask_);
        for (const int sig : ending_signals()) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
                (old.sa_flags & SA_SIGINFO) != 0)
                continue;
            struct sigaction act {};
            act.sa_handler = remove_pending_and_reraise;
            sigemptyset(&act.sa_mask);
            if (::sigaction(sig, &act, nullptr) == 0) replaced_.push_back(sig);
        }
    }
    cleanup_handlers(const cleanup_handlers&) = delete;
    cleanup_handlers& operator=(const cleanup_handlers&) = delete;
    ~cleanup_handlers() {
        block();
        struct sigaction act {};
        act.sa_handler = SIG_DFL;
        sigemptyset(&act.sa_mask);
        for (const int sig : replaced_) ::sigaction(sig, &act, nullptr);
        unblock();  // a signal that came meanwhile now acts as it would have
    }
    void block() { ::pthread_sigmask(SIG_BLOCK, &all_, nullptr); }
    void unblock() { ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr); }

private:
    sigset_t all_{};
    sigset_t mask_{};  // the mask before
    std::vector<int> replaced_;
};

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

// ".BASE.arilab-XXXXXX", with BASE cut short when the whole would be longer
// than the directory allows (a name of 250 bytes is creatable, its temporary
// name would not be). The cut never splits a UTF-8 sequence.
std::string temporary_name(const std::string& base, long name_max) {
    static const std::string tag = ".arilab-";
    const std::size_t fixed = 1 + tag.size() + 6;
    std::size_t keep = base.size();
    const std::size_t room =
        name_max > 0 && name_max < NAME_MAX ? static_cast<std::size_t>(name_max) : NAME_MAX;
    if (fixed + keep > room) {
        keep = room > fixed ? room - fixed : 0;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    }
    // Appended piece by piece: g++ 12 warns (-Wrestrict, wrongly) about the
    // same string built with operator+, which breaks the -Werror build.
    std::string name = ".";
    name.append(base, 0, keep);
    name += tag;
    name += random_letters();
    return name;
}

// The temporary file an output is written to, beside the destination,
// created with O_EXCL and the mode an ordinary creation gives. It is
// addressed through a descriptor of its directory, so a destination path of
// any length the system accepts has a temporary file too. Removed when
// dropped unless commit() renamed it.
class temporary_file {
public:
    temporary_file(const std::string& destination, const std::string& shown)
        : dir_(::open(directory_of(destination).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        if (dir_.get() < 0) throw lab_error(shown, errno_reason());
        const long name_max = ::fpathconf(dir_.get(), _PC_NAME_MAX);
        int fd = -1;
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            const std::string name = temporary_name(base_of(destination), name_max);
            static_assert(sizeof pending_name > NAME_MAX, "temporary_name's names fit");
            std::memcpy(pending_name, name.c_str(), name.size() + 1);
            fd = ::openat(dir_.get(), pending_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) throw lab_error(shown, errno_reason());
        file_ = std::make_unique<fd_guard>(fd);
        pending_dir = dir_.get();
        pending_set = 1;
        handlers_.unblock();
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    ~temporary_file() {
        if (!pending_set) return;
        handlers_.block();
        ::unlinkat(dir_.get(), pending_name, 0);
        pending_set = 0;
    }

    int fd() const { return file_->get(); }
    bool close() { return file_->close(); }

    // Renames the file over `destination`; without `replace`, never over a
    // file that exists. False with errno set on failure.
    bool commit(const std::string& destination, bool replace) {
        handlers_.block();
        const unsigned flags = replace ? 0u : RENAME_NOREPLACE;
        int result = ::renameat2(dir_.get(), pending_name, AT_FDCWD, destination.c_str(), flags);
        if (result != 0 && errno == EINVAL && !replace) {
            // A file system without RENAME_NOREPLACE: a link fails where the
            // name exists; one without links gets the plain rename.
            result = ::linkat(dir_.get(), pending_name, AT_FDCWD, destination.c_str(), 0);
            if (result == 0) ::unlinkat(dir_.get(), pending_name, 0);
            else if (errno != EEXIST)
                result = ::renameat(dir_.get(), pending_name, AT_FDCWD, destination.c_str());
        }
        if (result == 0) pending_set = 0;
        const int saved = errno;
        handlers_.unblock();
        errno = saved;
        return result == 0;
    }

private:
    cleanup_handlers handlers_;  // first in, last out: blocked until the file is known
    fd_guard dir_;
    std::unique_ptr<fd_guard> file_;
};

}  // namespace

void guard_standard_descriptors() noexcept {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int stand_in = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (stand_in >= 0 && stand_in != fd) {  // lower ones are open, so this is rare
            ::dup2(stand_in, fd);
            ::close(stand_in);
        }
    }
}

void refuse_same_file(const std::string& input, const std::string& output) {
    struct stat in {}, out {};
    const bool in_known = input == STDIO_NAME ? ::fstat(STDIN_FILENO, &in) == 0
                                              : ::stat(input.c_str(), &in) == 0;
    const bool out_known = output == STDIO_NAME ? ::fstat(STDOUT_FILENO, &out) == 0
                                                : ::stat(output.c_str(), &out) == 0;
    if (in_known && out_known && S_ISREG(out.st_mode) && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino)
        throw lab_error(output_display_name(output),
                        (input == output ? std::string("is the input file")
                                         : "is the same file as the input " + input_display_name(input)) +
                            "; refusing to write over it");
}

void flush_stdout() {
    if (std::fflush(stdout) != 0) throw lab_error(output_display_name(STDIO_NAME), errno_reason());
    if (std::ferror(stdout)) throw lab_error(output_display_name(STDIO_NAME), "write error");
}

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

    temporary_file temp(name, shown);
    if (!write_all(temp.fd(), data) || !temp.close()) throw lab_error(shown, errno_reason());
    if (!temp.commit(name, options.force))
        throw lab_error(shown, errno == EEXIST ? "already exists (use -f to overwrite)" : errno_reason());
}

}  // namespace arilab
