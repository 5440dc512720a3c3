/*
 * Runs an arz decoder on a thread of its own and connects it to the caller through two byte
 * queues. The decoder pulls coded bytes through queue_source and pushes decoded ones through
 * queue_sink, while the caller loops on wait(), feed() and read(). One mutex guards the queues and
 * flags, and one condition variable announces their changes to both sides. An error ends the
 * decoder thread, is stored, and reaches the caller through check().
 */
#include "frame_reader.hpp"

#include <algorithm>

namespace ari::python {

namespace {
// The reader asks for more coded bytes while fewer than this are queued, so
// the decoder rarely waits on Python; decoded bytes wait in a queue of the
// same size before the decoder does.
constexpr std::size_t QUEUE_BYTES = std::size_t{1} << 20;
}  // namespace

struct frame_reader::queue_source final : arz::byte_source {
    frame_reader& r;
    explicit queue_source(frame_reader& reader) : r(reader) {}
    std::size_t read(std::uint8_t* buf, std::size_t n) override {
        std::unique_lock lock(r.mutex_);
        std::size_t done = 0;
        while (done < n) {
            // Announces that the decoder has run dry, so that a caller in wait() returns
            // wants_input.
            if (r.input_.size() == 0 && !r.input_ended_) {
                r.source_waiting_ = true;
                r.changed_.notify_all();
                r.changed_.wait(lock, [&] { return r.abandoned_ || r.input_.size() > 0 || r.input_ended_; });
                r.source_waiting_ = false;
            }
            // Tested before the queue, so a closed reader stops even with bytes still queued.
            if (r.abandoned_) throw abandoned();
            // Still empty after the wait means end_input() was called; only then does read return
            // fewer than n bytes.
            if (r.input_.size() == 0) break;
            done += r.input_.take(buf + done, n - done);
            r.changed_.notify_all();
        }
        return done;
    }
};

struct frame_reader::queue_sink final : arz::byte_sink {
    frame_reader& r;
    explicit queue_sink(frame_reader& reader) : r(reader) {}
    void write(const std::uint8_t* data, std::size_t n) override {
        std::unique_lock lock(r.mutex_);
        // Waits for the queue to fall below the limit, not for room for n bytes: with 1048575
        // bytes queued, a whole block is still appended.
        r.changed_.wait(lock, [&] { return r.abandoned_ || r.output_.size() < QUEUE_BYTES; });
        if (r.abandoned_) throw abandoned();
        r.output_.append(data, n);
        r.changed_.notify_all();
    }
};

// decoder_ is the last member declared, so the mutex, queues and flags exist before the thread
// touches them. The options are captured by copy, as the caller's may be gone when run() starts.
frame_reader::frame_reader(const arz::decode_options& options) : decoder_([this, options] { run(options); }) {}

frame_reader::~frame_reader() {
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
    // The lock must be released before this, or the decoder could not wake to see abandoned_ and
    // the join would never return.
    decoder_.join();
}

void frame_reader::run(arz::decode_options options) {
    queue_source source(*this);
    queue_sink sink(*this);
    std::exception_ptr error;
    try {
        arz::decompress_stream(source, sink, options);
    } catch (...) {
        // Nothing may escape the thread function, as that would terminate the process; `abandoned`
        // also ends here.
        error = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    error_ = error;
    done_ = true;
    changed_.notify_all();
}

// The caller must hold mutex_.
bool frame_reader::wants_input() const {
    return !done_ && !input_ended_ && (source_waiting_ || input_.size() < QUEUE_BYTES);
}

frame_reader::event frame_reader::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return output_.size() > 0 || done_ || wants_input(); });
    if (output_.size() > 0) return event::output;
    if (done_) return event::finished;
    return event::wants_input;
}

void frame_reader::feed(std::span<const std::uint8_t> data) {
    const std::lock_guard lock(mutex_);
    // Appends without checking the limit; the queue stays bounded because the caller feeds only
    // after wants_input.
    input_.append(data.data(), data.size());
    changed_.notify_all();
}

void frame_reader::end_input() {
    const std::lock_guard lock(mutex_);
    input_ended_ = true;
    changed_.notify_all();
}

std::size_t frame_reader::read(std::uint8_t* buf, std::size_t n) {
    const std::lock_guard lock(mutex_);
    const std::size_t k = output_.take(buf, n);
    if (k > 0) changed_.notify_all();
    return k;
}

void frame_reader::check() {
    const std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(error_);
}

}  // namespace ari::python
