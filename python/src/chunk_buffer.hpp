// Bytes queued between two threads, kept as the chunks they came in so that
// neither side copies more than once. Not synchronised: its owner locks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

namespace ari::python {

// Thrown inside a coder's thread when the Python side has closed or dropped
// its stream, so that the coder stops instead of finishing unread work.
struct abandoned : std::runtime_error {
    abandoned() : std::runtime_error("the stream was closed") {}
};

class chunk_buffer {
public:
    void append(const std::uint8_t* data, std::size_t n) {
        if (n == 0) return;
        chunks_.emplace_back(data, data + n);
        size_ += n;
    }
    void append(std::vector<std::uint8_t>&& chunk) {
        size_ += chunk.size();
        if (!chunk.empty()) chunks_.push_back(std::move(chunk));
    }
    // Moves up to n bytes into buf; returns how many.
    std::size_t take(std::uint8_t* buf, std::size_t n) {
        std::size_t done = 0;
        while (done < n && !chunks_.empty()) {
            std::vector<std::uint8_t>& front = chunks_.front();
            const std::size_t k = std::min(n - done, front.size() - offset_);
            std::memcpy(buf + done, front.data() + offset_, k);
            done += k;
            offset_ += k;
            if (offset_ == front.size()) {
                chunks_.pop_front();
                offset_ = 0;
            }
        }
        size_ -= done;
        return done;
    }
    std::vector<std::uint8_t> take_all() {
        std::vector<std::uint8_t> out(size_);
        take(out.data(), out.size());
        return out;
    }
    std::size_t size() const { return size_; }

private:
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::size_t offset_ = 0;  // into chunks_.front()
    std::size_t size_ = 0;
};

}  // namespace ari::python
