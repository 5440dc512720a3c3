// The binary arithmetic coder: a 32-bit interval [low, high] narrowed by
// one bit at a time with a 12-bit probability, no carries. When low and
// high agree in their top byte that byte is settled and moves out. The
// interval always holds at least two values when a bit is coded (it holds
// 256 or more after a shift), so both halves are non-empty for any
// probability in 1..4095.
//
// The encoder ends by writing low in full, so the decoder, which reads four
// bytes at the start and one per shift, ends exactly at the last coded
// byte with its value equal to low: a stream that ends elsewhere, or with
// another value, is damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ari::models::cm {

// The point where the interval splits: [low, mid] codes a 1, whose
// probability is p1 / 4096, and [mid + 1, high] a 0.
inline std::uint32_t split(std::uint32_t low, std::uint32_t high, int p1) {
    return low + static_cast<std::uint32_t>((std::uint64_t{high - low} * static_cast<std::uint32_t>(p1)) >> 12);
}

class binary_encoder {
public:
    explicit binary_encoder(std::vector<std::uint8_t>& out) : out_(out) {}

    // Requires 1 <= p1 <= 4095: the probability of a 1 in 1/4096.
    void code(int bit, int p1) {
        const std::uint32_t mid = split(low_, high_, p1);
        if (bit) high_ = mid;
        else low_ = mid + 1;
        while (((low_ ^ high_) >> 24) == 0) {
            out_.push_back(static_cast<std::uint8_t>(high_ >> 24));
            low_ <<= 8;
            high_ = high_ << 8 | 0xFF;
        }
    }

    void finish() {
        for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(low_ >> shift));
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t low_ = 0;
    std::uint32_t high_ = 0xFFFFFFFF;
};

class binary_decoder {
public:
    explicit binary_decoder(std::span<const std::uint8_t> in) : in_(in) {
        for (int i = 0; i < 4; ++i) x_ = x_ << 8 | next();
    }

    // The same p1 as the encoder's for this bit. Past the end of the input
    // it reads zeros and remembers the overrun.
    int code(int p1) {
        const std::uint32_t mid = split(low_, high_, p1);
        const int bit = x_ <= mid;
        if (bit) high_ = mid;
        else low_ = mid + 1;
        while (((low_ ^ high_) >> 24) == 0) {
            low_ <<= 8;
            high_ = high_ << 8 | 0xFF;
            x_ = x_ << 8 | next();
        }
        return bit;
    }

    // Whether more was read than the input holds: then the bits decoded
    // since are not the input's.
    bool overrun() const { return overrun_; }
    // Whether the input ended exactly where the encoder's output did.
    bool ended_cleanly() const { return !overrun_ && pos_ == in_.size() && x_ == low_; }

private:
    std::uint32_t next() {
        if (pos_ < in_.size()) return in_[pos_++];
        overrun_ = true;
        return 0;
    }

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::uint32_t low_ = 0;
    std::uint32_t high_ = 0xFFFFFFFF;
    std::uint32_t x_ = 0;
    bool overrun_ = false;
};

}  // namespace ari::models::cm
