// The two bounded buffers between a stream's caller and the thread that
// runs compress_stream or decompress_stream, and the state both sides wait
// on. The coding thread sees them as a byte_source and a byte_sink that
// block; the caller's feed and drain block only until the other side can
// move, so neither side waits on the other at once:
//   - feed returns with nothing taken when the input is full and the coder
//     waits for room in the output (the caller must drain);
//   - drain returns with nothing when the output is empty and the coder waits
//     for input (the caller must feed or end).
#pragma once

#include <arz/arz.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "arz/stream.hpp"
#include "byte_ring.hpp"

namespace arz::capi {

// Thrown on the coding thread when the stream is freed while it runs.
struct stream_cancelled {};

class stream_pipe {
public:
    explicit stream_pipe(std::size_t buffer_size) : input_(buffer_size), output_(buffer_size) {}

    // The caller's side (arz.h's semantics).
    arz_status feed(const std::uint8_t* src, std::size_t size, std::size_t& consumed);
    arz_status end();
    arz_status drain(std::uint8_t* dst, std::size_t capacity, std::size_t& produced);
    std::string error_message();
    void cancel();

    // The coding thread's side: read and write block until they are done, or
    // throw stream_cancelled; finish and fail record how the coding ended.
    std::size_t read(std::uint8_t* buf, std::size_t n);
    void write(const std::uint8_t* data, std::size_t n);
    void finish();
    void fail(arz_status status, std::string message);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    byte_ring input_;
    byte_ring output_;
    bool input_ended_ = false;
    bool reader_waiting_ = false;  // the coder waits for input, the input being empty
    bool writer_waiting_ = false;  // the coder waits for room, the output being full
    bool finished_ = false;        // the coder has written everything
    bool cancelled_ = false;
    arz_status error_ = ARZ_OK;
    std::string message_;
};

struct pipe_source final : byte_source {
    stream_pipe* pipe;
    explicit pipe_source(stream_pipe& p) : pipe(&p) {}
    std::size_t read(std::uint8_t* buf, std::size_t n) override { return pipe->read(buf, n); }
};

struct pipe_sink final : byte_sink {
    stream_pipe* pipe;
    explicit pipe_sink(stream_pipe& p) : pipe(&p) {}
    void write(const std::uint8_t* data, std::size_t n) override { pipe->write(data, n); }
};

}  // namespace arz::capi
