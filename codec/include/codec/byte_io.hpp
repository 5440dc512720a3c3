// Byte sinks and sources for the range coder: memory buffers and stdio
// streams. Every source returns 0xFF for a read past its end and records
// that it happened; a valid stream is never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace ari {

// Appends to a caller-owned vector.
struct vector_sink {
    std::vector<std::uint8_t>* out;
    void put(std::uint8_t b) { out->push_back(b); }
};

// Counts bytes and stores nothing: coded size without the memory.
struct counting_sink {
    std::uint64_t count = 0;
    void put(std::uint8_t) { ++count; }
};

// Reads a caller-owned buffer; it must outlive the source.
struct span_source {
    const std::uint8_t* next;
    const std::uint8_t* end;
    std::uint64_t overrun = 0;  // reads past the end

    explicit span_source(std::span<const std::uint8_t> data)
        : next(data.data()), end(data.data() + data.size()) {}
    std::uint8_t get() {
        if (next != end) return *next++;
        ++overrun;
        return 0xFF;
    }
    std::size_t remaining() const { return static_cast<std::size_t>(end - next); }
};

// Writes through the stream's buffer; the caller checks ferror / fclose.
struct file_sink {
    std::FILE* file;
    void put(std::uint8_t b) { std::putc(b, file); }
};

// End of file and read errors both count as a read past the end.
struct file_source {
    std::FILE* file;
    std::uint64_t overrun = 0;
    std::uint8_t get() {
        const int c = std::getc(file);
        if (c != EOF) return static_cast<std::uint8_t>(c);
        ++overrun;
        return 0xFF;
    }
};

}  // namespace ari
