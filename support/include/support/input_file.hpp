// An input opened for reading: standard input for "-", otherwise a named
// file. The file is opened without blocking (then blocking again), so that a
// FIFO with no writer or a device is refused at once instead of hanging the
// open; only a regular file is accepted unless the caller allows others.
#pragma once

#include <sys/stat.h>

#include <string>

namespace ari::support {

class input_file {
public:
    // Throws file_error: the open's reason, "is a directory" or "not a
    // regular file" (both marked skipped), the latter only without
    // `allow_special` (standard input is always allowed).
    explicit input_file(const std::string& name, bool allow_special = false);
    ~input_file();
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    int fd() const { return fd_; }
    bool is_stdin() const { return stdin_; }
    const struct stat& status() const { return st_; }
    bool is_regular() const { return S_ISREG(st_.st_mode); }

    // Removes the named input once its output is safe. Refuses (file_error)
    // when the name no longer refers to the file that was read, by device
    // and inode: a file moved into its place meanwhile is kept.
    void remove() const;

private:
    std::string name_;
    int fd_ = -1;
    bool stdin_ = false;
    struct stat st_ {};
};

}  // namespace ari::support
