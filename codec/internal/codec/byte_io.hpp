// Byte sinks and sources for the range coder (memory buffers and stdio
// streams), and block readers and writers for the coding loops. Every
// source returns 0xFF for a read past its end and records that it
// happened; a valid stream is never read past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "codec/block_coder.hpp"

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

// Block readers and writers for the coding loops; each must outlive the
// pass that uses it.
struct span_reader {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
    static std::size_t read(void* self, std::uint8_t* buffer, std::size_t capacity) {
        auto& r = *static_cast<span_reader*>(self);
        const std::size_t n = std::min(capacity, r.data.size() - r.at);
        std::copy_n(r.data.data() + r.at, n, buffer);
        r.at += n;
        return n;
    }
    byte_input input() { return {this, read}; }
};

struct vector_writer {
    std::vector<std::uint8_t>* out;
    static bool write(void* self, const std::uint8_t* data, std::size_t size) {
        auto* out = static_cast<vector_writer*>(self)->out;
        out->insert(out->end(), data, data + size);
        return true;
    }
    byte_output output() { return {this, write}; }
};

// Writes into a caller-owned buffer; bytes beyond its end are counted but
// not stored, so `count` is the size the whole output needs.
struct span_writer {
    std::span<std::uint8_t> data;
    std::uint64_t count = 0;
    static bool write(void* self, const std::uint8_t* bytes, std::size_t size) {
        auto& w = *static_cast<span_writer*>(self);
        if (w.count < w.data.size()) {
            const std::size_t room = w.data.size() - static_cast<std::size_t>(w.count);
            std::copy_n(bytes, std::min(room, size), w.data.data() + w.count);
        }
        w.count += size;
        return true;
    }
    byte_output output() { return {this, write}; }
};

struct counting_writer {
    std::uint64_t count = 0;
    static bool write(void* self, const std::uint8_t*, std::size_t size) {
        static_cast<counting_writer*>(self)->count += size;
        return true;
    }
    byte_output output() { return {this, write}; }
};

// Short reads only at the end of the file or on an error (ferror tells).
struct file_reader {
    std::FILE* file;
    static std::size_t read(void* self, std::uint8_t* buffer, std::size_t capacity) {
        return std::fread(buffer, 1, capacity, static_cast<file_reader*>(self)->file);
    }
    byte_input input() { return {this, read}; }
};

struct file_writer {
    std::FILE* file;
    static bool write(void* self, const std::uint8_t* data, std::size_t size) {
        return std::fwrite(data, 1, size, static_cast<file_writer*>(self)->file) == size;
    }
    byte_output output() { return {this, write}; }
};

}  // namespace ari
