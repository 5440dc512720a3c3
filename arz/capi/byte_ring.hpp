// A bounded first-in first-out queue of bytes, the buffer between a
// stream's caller and its coding thread. Not synchronised: its owner locks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace arz::capi {

class byte_ring {
public:
    explicit byte_ring(std::size_t capacity) : data_(capacity) {}

    std::size_t size() const { return size_; }
    std::size_t room() const { return data_.size() - size_; }

    // Appends min(n, room()) bytes of p; returns how many.
    std::size_t push(const std::uint8_t* p, std::size_t n) {
        const std::size_t k = std::min(n, room());
        const std::size_t tail = (head_ + size_) % data_.size();
        const std::size_t first = std::min(k, data_.size() - tail);
        copy(data_.data() + tail, p, first);
        copy(data_.data(), p + first, k - first);
        size_ += k;
        return k;
    }

    // Moves min(n, size()) bytes from the front into p; returns how many.
    std::size_t pop(std::uint8_t* p, std::size_t n) {
        const std::size_t k = std::min(n, size_);
        const std::size_t first = std::min(k, data_.size() - head_);
        copy(p, data_.data() + head_, first);
        copy(p + first, data_.data(), k - first);
        head_ = (head_ + k) % data_.size();
        size_ -= k;
        return k;
    }

private:
    // memcpy with null pointers is undefined even for 0 bytes.
    static void copy(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
        if (n != 0) std::memcpy(to, from, n);
    }

    std::vector<std::uint8_t> data_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace arz::capi
