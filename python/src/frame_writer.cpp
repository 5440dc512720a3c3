/*
 * Runs an arz coder on a thread of its own, fed through one byte queue and emptied through
 * another. write() waits when the input queue is full, queue_source hands the bytes to
 * compress_stream, and queue_sink collects the coded bytes for take_output() or finish(). One
 * mutex and one condition variable cover both queues and the flags. A coder error is stored and
 * rethrown by the next write() or by finish().
 */
#include "frame_writer.hpp"

#include <stdexcept>

namespace ari::python {

namespace {
// Input queued ahead of the coder. The coder reads a block at a time into
// its own buffers, so a small queue only bounds what write() holds extra.
constexpr std::size_t INPUT_QUEUE_BYTES = std::size_t{1} << 20;
}  // namespace

struct frame_writer::queue_source final : arz::byte_source {
    frame_writer& w;
    explicit queue_source(frame_writer& writer) : w(writer) {}
    std::size_t read(std::uint8_t* buf, std::size_t n) override {
        std::unique_lock lock(w.mutex_);
        std::size_t done = 0;
        while (done < n) {
            w.changed_.wait(lock, [&] { return w.abandoned_ || w.input_.size() > 0 || w.input_ended_; });
            if (w.abandoned_) throw abandoned();
            // No bytes and not abandoned means the input has ended, so the coder gets a short
            // read.
            if (w.input_.size() == 0) break;
            done += w.input_.take(buf + done, n - done);
            w.changed_.notify_all();
        }
        return done;
    }
};

struct frame_writer::queue_sink final : arz::byte_sink {
    frame_writer& w;
    explicit queue_sink(frame_writer& writer) : w(writer) {}
    void write(const std::uint8_t* data, std::size_t n) override {
        const std::lock_guard lock(w.mutex_);
        // Does not wait for the output to be taken. finish() depends on this: it blocks until the
        // coder is done while nobody empties this queue, so a limit here could leave both waiting.
        if (w.abandoned_) throw abandoned();
        w.output_.append(data, n);
    }
};

frame_writer::frame_writer(const arz::encode_options& options) : coder_([this, options] { run(options); }) {}

frame_writer::~frame_writer() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so the coder cannot miss it between testing its condition and going
        // to sleep.
        abandoned_ = true;
    }
    changed_.notify_all();
    coder_.join();
}

void frame_writer::run(arz::encode_options options) {
    queue_source source(*this);
    queue_sink sink(*this);
    std::exception_ptr error;
    try {
        arz::compress_stream(source, sink, options);
    } catch (...) {
        error = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    error_ = error;
    done_ = true;
    changed_.notify_all();
}

void frame_writer::write(std::span<const std::uint8_t> data) {
    std::unique_lock lock(mutex_);
    if (input_ended_) throw std::logic_error("write after the frame was finished");
    while (true) {
        // Also wakes on done_, since a coder that failed no longer empties the queue.
        changed_.wait(lock, [&] { return done_ || input_.size() < INPUT_QUEUE_BYTES; });
        if (error_) std::rethrow_exception(error_);
        if (data.empty()) return;
        // Cuts large writes into pieces: 2.5 MiB goes in as 1, 1 and 0.5 MiB, each once the queue
        // is below 1 MiB, so it stays under 2 MiB. The loop then waits once more before returning,
        // which can also reveal an error.
        const std::size_t k = std::min(data.size(), INPUT_QUEUE_BYTES);
        input_.append(data.data(), k);
        data = data.subspan(k);
        changed_.notify_all();
    }
}

std::vector<std::uint8_t> frame_writer::take_output() {
    const std::lock_guard lock(mutex_);
    return output_.take_all();
}

std::vector<std::uint8_t> frame_writer::finish() {
    std::unique_lock lock(mutex_);
    input_ended_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_; });
    // Output queued before the error is not returned here, but take_output() can still fetch it.
    if (error_) std::rethrow_exception(error_);
    return output_.take_all();
}

}  // namespace ari::python
