// arz frames decoded while their bytes arrive: decompress_stream runs on a
// thread of its own, fed by feed() and drained by read(). The Python reader
// loops on wait(): it reads output when there is some, feeds the next piece
// of the file when the decoder wants one, and stops when the decoder has
// finished. Both queues are bounded, so memory stays within the decoder's own
// bound plus two queues' worth and one block (the decoder hands over whole
// blocks). The caller releases the GIL in wait().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include "arz/stream.hpp"
#include "chunk_buffer.hpp"

namespace ari::python {

class frame_reader {
public:
    explicit frame_reader(const arz::decode_options& options);
    // Stops the decoder wherever it is.
    ~frame_reader();
    frame_reader(const frame_reader&) = delete;
    frame_reader& operator=(const frame_reader&) = delete;

    enum class event { output, wants_input, finished };
    // Waits until output can be read, the decoder wants input, or it has
    // finished (with nothing left to read); output comes first.
    event wait();
    // Queues coded bytes without waiting.
    void feed(std::span<const std::uint8_t> data);
    // The coded bytes have ended.
    void end_input();
    // Up to n decoded bytes, without waiting.
    std::size_t read(std::uint8_t* buf, std::size_t n);
    // After wait() gave finished: throws what the decoder threw
    // (arz::format_error for damaged, truncated or trailing data).
    void check();

private:
    struct queue_source;
    struct queue_sink;
    void run(arz::decode_options options);
    bool wants_input() const;

    std::mutex mutex_;
    std::condition_variable changed_;
    chunk_buffer input_, output_;
    bool input_ended_ = false, abandoned_ = false, done_ = false;
    bool source_waiting_ = false;
    std::exception_ptr error_;
    std::thread decoder_;
};

}  // namespace ari::python
