// An output that never loses a file. The data goes to a temporary file
// created with O_EXCL beside the destination (its name cut to fit the
// directory's name limit); commit() publishes it with renameat2's
// RENAME_NOREPLACE, so a file that appeared at the destination meanwhile is
// never replaced without `force`. Until then a failure, or any signal that
// would end the process (SIGKILL aside), removes the temporary file.
//
// An existing destination is refused without `force`, whatever it is; with
// `force` a regular file (or a symlink to one) is replaced whole, only once
// the new one is complete, and a device or FIFO is written in place
// (opened without blocking, so a FIFO with no reader is refused at once).
// A character device named directly, not through a symbolic link
// (`-o /dev/null`), is written in place without `force`, as zstd does. A
// destination that is standard output's own file (`-o /dev/stdout`) is
// written through standard output. With `keeps_input_only` (the input will
// be removed) nothing is written in place: the output must be a new file.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <span>
#include <string>

namespace ari::support {

struct output_options {
    bool force = false;
    bool keeps_input_only = false;   // --rm: only a file of its own may hold the data
    const struct stat* input = nullptr;  // the file being read, refused as the output
};

class output_file {
public:
    // Throws file_error with the reason ("already exists (use -f to
    // overwrite)", "is a directory", "is the input file", ...).
    output_file(const std::string& path, const output_options& options);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    int fd() const;
    // Whether the data goes straight into an existing file (device, FIFO,
    // standard output) rather than a new one.
    bool in_place() const;

    struct finish {
        const struct stat* like = nullptr;  // mode, owner, group and times to copy
        bool sync = false;                  // fsync the file, and its directory once renamed
    };
    // Completes the output: copies the attributes, syncs, closes, publishes.
    // Throws file_error; the temporary file is then gone and any file at
    // the destination untouched.
    void commit(const finish& how);

private:
    void complete(const finish& how);
    struct temporary;
    std::string path_;
    bool force_ = false;
    int direct_fd_ = -1;  // in place
    bool close_direct_ = false;
    std::unique_ptr<temporary> temp_;
};

// Writes all of `data` to `fd`, retrying short writes and interruptions.
// Throws file_error ("write error: ...").
void write_all(int fd, std::span<const unsigned char> data);

}  // namespace ari::support
