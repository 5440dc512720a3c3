// File descriptors as the arz library's byte sources and sinks. Failures
// throw ari::support::file_error ("read error: ...", "write error: ...").
#pragma once

#include <unistd.h>

#include <cerrno>
#include <span>

#include "arz/stream.hpp"
#include "support/file_error.hpp"
#include "support/output_file.hpp"

namespace arz::tool {

struct fd_source final : byte_source {
    int fd;
    explicit fd_source(int f) : fd(f) {}
    std::size_t read(std::uint8_t* buf, std::size_t n) override {
        for (;;) {
            const ssize_t k = ::read(fd, buf, n);
            if (k >= 0) return static_cast<std::size_t>(k);
            if (errno != EINTR) throw ari::support::system_error("read error");
        }
    }
};

struct fd_sink final : byte_sink {
    int fd;
    explicit fd_sink(int f) : fd(f) {}
    void write(const std::uint8_t* data, std::size_t n) override { ari::support::write_all(fd, {data, n}); }
};

struct null_sink final : byte_sink {
    void write(const std::uint8_t*, std::size_t) override {}
};

}  // namespace arz::tool
