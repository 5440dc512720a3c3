// An arz frame coded while the bytes arrive: write() hands input to a coder
// running compress_stream on its own thread, take_output() collects the
// coded bytes so far, finish() ends the frame. Used by one Python thread at
// a time (the file object holds a lock); the caller releases the GIL.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "arz/stream.hpp"
#include "chunk_buffer.hpp"

namespace ari::python {

class frame_writer {
public:
    explicit frame_writer(const arz::encode_options& options);
    // Stops the coder without finishing the frame.
    ~frame_writer();
    frame_writer(const frame_writer&) = delete;
    frame_writer& operator=(const frame_writer&) = delete;

    // Queues all of `data`, waiting while the coder has a full queue of
    // input. Throws what the coder threw (std::invalid_argument for options
    // it refuses); after finish() throws std::logic_error.
    void write(std::span<const std::uint8_t> data);
    // The coded bytes not yet taken, without waiting.
    std::vector<std::uint8_t> take_output();
    // Ends the input, waits for the frame's end and returns the rest of it.
    std::vector<std::uint8_t> finish();

private:
    struct queue_source;
    struct queue_sink;
    void run(arz::encode_options options);

    std::mutex mutex_;
    std::condition_variable changed_;
    chunk_buffer input_, output_;
    bool input_ended_ = false, abandoned_ = false, done_ = false;
    std::exception_ptr error_;
    std::thread coder_;
};

}  // namespace ari::python
