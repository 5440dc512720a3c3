/*
 * Moves bytes between the caller and the coding thread through two rings, with one mutex over all
 * the state and one condition variable for both sides. Each wait sits in a loop that tests the
 * state again, because a wake-up does not say what changed.
 */
#include "stream_pipe.hpp"

#include <utility>

namespace arz::capi {

arz_status stream_pipe::feed(const std::uint8_t* src, std::size_t size, std::size_t& consumed) {
    std::unique_lock lock(mutex_);
    consumed = 0;
    for (;;) {
        if (error_ != ARZ_OK) return error_;
        if (input_ended_) return ARZ_ERROR_ARGUMENT;
        if (size == 0) return ARZ_OK;
        consumed = input_.push(src, size);
        if (consumed != 0) {
            changed_.notify_all();
            return ARZ_OK;
        }
        // A coder waiting for output room can only be helped by a drain, so waiting here would
        // block both sides for good.
        if (writer_waiting_ || finished_) return ARZ_OK;
        changed_.wait(lock);
    }
}

arz_status stream_pipe::end() {
    const std::lock_guard lock(mutex_);
    input_ended_ = true;
    changed_.notify_all();
    return error_;
}

arz_status stream_pipe::drain(std::uint8_t* dst, std::size_t capacity, std::size_t& produced) {
    std::unique_lock lock(mutex_);
    produced = 0;
    for (;;) {
        // Output comes before the error, so bytes written before a failure are still delivered.
        if (output_.size() != 0) {
            produced = output_.pop(dst, capacity);
            if (produced != 0) changed_.notify_all();
            return output_.size() == 0 && finished_ ? ARZ_STREAM_END : ARZ_OK;
        }
        if (error_ != ARZ_OK) return error_;
        if (finished_) return ARZ_STREAM_END;
        // reader_waiting_ stays set until the coder has woken, so the flag alone is not enough:
        // after a feed or an end, the coder still has work and drain must wait for it.
        if (reader_waiting_ && input_.size() == 0 && !input_ended_) return ARZ_OK;
        changed_.wait(lock);
    }
}

std::string stream_pipe::error_message() {
    const std::lock_guard lock(mutex_);
    return message_;
}

void stream_pipe::cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

std::size_t stream_pipe::read(std::uint8_t* buf, std::size_t n) {
    std::unique_lock lock(mutex_);
    std::size_t got = 0;
    for (;;) {
        if (cancelled_) throw stream_cancelled{};
        // Takes what is there and loops, so n may exceed the ring's size. Only the end of the
        // input makes the result shorter than n.
        got += input_.pop(buf + got, n - got);
        changed_.notify_all();
        if (got == n || input_ended_) return got;
        reader_waiting_ = true;
        changed_.wait(lock);
        reader_waiting_ = false;
    }
}

void stream_pipe::write(const std::uint8_t* data, std::size_t n) {
    std::unique_lock lock(mutex_);
    std::size_t put = 0;
    for (;;) {
        if (cancelled_) throw stream_cancelled{};
        put += output_.push(data + put, n - put);
        // This comes before writer_waiting_ is set, but the lock is held until the wait, so a feed
        // woken here sees the flag.
        changed_.notify_all();
        if (put == n) return;
        writer_waiting_ = true;
        changed_.wait(lock);
        writer_waiting_ = false;
    }
}

void stream_pipe::finish() {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void stream_pipe::fail(arz_status status, std::string message) {
    const std::lock_guard lock(mutex_);
    error_ = status;
    message_ = std::move(message);
    changed_.notify_all();
}

}  // namespace arz::capi
