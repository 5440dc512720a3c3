// A carry-less binary arithmetic coder. The interval [low, high] lives in
// 32 bits; its top byte leaves as soon as low and high agree on it, so no
// later step can change a byte already written and no carry is kept.
// Probabilities are 16-bit: p is the chance of a 1 in 65536ths, 1..65535.
//
// The stream is the bytes shifted out, then the shortest tail that, padded
// with zero bytes, falls inside the final interval. The decoder reads zeros
// past the end of its input; stream_size() and matches_encoder() tell
// whether the input is exactly what the encoder would have written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ari::models::mtf {

// [low, mid] codes a 1 and [mid + 1, high] a 0. Both are non-empty because
// high > low (normalisation leaves them differing in the top byte) and p <
// 65536 keeps the product below the width.
inline std::uint32_t split_point(std::uint32_t low, std::uint32_t high, std::uint32_t p) {
    return low + static_cast<std::uint32_t>((std::uint64_t{high - low} * p) >> 16);
}

// Keeps [low, mid] for a 1 and [mid + 1, high] for a 0, with masks rather
// than a branch on the bit, which is too close to even to predict.
inline void narrow(std::uint32_t& low, std::uint32_t& high, bool bit, std::uint32_t mid) {
    const std::uint32_t zeros = static_cast<std::uint32_t>(bit) - 1u;  // all ones for a 0
    high = mid + ((high - mid) & zeros);
    low += (mid + 1 - low) & zeros;
}

// The final tail: `bytes` (0 or 1) top bytes of `value`, whose lower bytes
// are zero, with low <= value <= high.
struct stream_tail {
    std::uint32_t value;
    unsigned bytes;
};

inline stream_tail tail_for(std::uint32_t low) {
    if (low == 0) return {0, 0};
    if ((low & 0xFFFFFFu) == 0) return {low, 1};
    // The next multiple of 2^24 is at most high: high's top byte exceeds low's.
    return {((low >> 24) + 1) << 24, 1};
}

class bit_encoder {
public:
    explicit bit_encoder(std::vector<std::uint8_t>& out) : out_(out), used_(out.size()) {}

    // Codes `count` decisions, the i-th being next(i): its bit and its
    // chance of a 1 (next may update its model as it answers). The
    // interval and the output position stay in locals for the whole loop.
    template <class Next>
    void encode_each(std::size_t count, Next next) {
        // A decision narrows the interval at least to one place, which
        // normalisation widens again with at most four bytes out.
        if (out_.size() - used_ < 4 * count + 4) out_.resize(std::max(2 * out_.size(), used_ + 4 * count + 4));
        std::uint32_t low = low_;
        std::uint32_t high = high_;
        std::uint8_t* at = out_.data() + used_;
        for (std::size_t i = 0; i < count; ++i) {
            const decision d = next(i);
            narrow(low, high, d.bit, split_point(low, high, d.p));
            while (((low ^ high) >> 24) == 0) {
                *at++ = static_cast<std::uint8_t>(high >> 24);
                low <<= 8;
                high = high << 8 | 0xFFu;
            }
        }
        low_ = low;
        high_ = high;
        used_ = static_cast<std::size_t>(at - out_.data());
    }

    // Writes the tail and leaves `out` holding exactly the stream.
    void finish() {
        const stream_tail t = tail_for(low_);
        out_.resize(used_);
        if (t.bytes) out_.push_back(static_cast<std::uint8_t>(t.value >> 24));
    }

    struct decision {
        bool bit;
        std::uint32_t p;
    };

private:
    std::vector<std::uint8_t>& out_;
    std::size_t used_;  // bytes of out_ written; the rest is room
    std::uint32_t low_ = 0;
    std::uint32_t high_ = 0xFFFFFFFFu;
};

class bit_decoder {
public:
    explicit bit_decoder(std::span<const std::uint8_t> in) : in_(in) {
        for (int i = 0; i < 4; ++i) code_ = code_ << 8 | next();
    }

    bool decode(std::uint32_t p) {
        const std::uint32_t mid = split_point(low_, high_, p);
        const bool bit = code_ <= mid;
        narrow(low_, high_, bit, mid);
        while (((low_ ^ high_) >> 24) == 0) {
            // In the encoder's stream the byte leaving the window is the
            // one low and high agree on.
            strayed_ |= ((code_ ^ low_) >> 24) != 0;
            low_ <<= 8;
            high_ = high_ << 8 | 0xFFu;
            code_ = code_ << 8 | next();
        }
        return bit;
    }

    // True once a byte read differs from the one the encoder would have
    // written there: the input is damaged.
    bool strayed() const { return strayed_; }

    // True once more zeros were read past the end than any stream the
    // encoder writes leaves in the window: the input is cut short.
    bool overrun() const { return taken_ > in_.size() + 4; }

    // The length of the stream the encoder writes when it finishes here.
    std::size_t stream_size() const { return taken_ - 4 + tail_for(low_).bytes; }

    // Whether every byte read so far is the encoder's and the window holds
    // its tail and the zeros after it: with stream_size() equal to the
    // input's, the input is exactly the stream the encoder writes for the
    // decisions taken.
    bool matches_encoder() const { return !strayed_ && code_ == tail_for(low_).value; }

private:
    std::uint32_t next() { return taken_ < in_.size() ? in_[taken_++] : (++taken_, 0u); }

    std::span<const std::uint8_t> in_;
    std::size_t taken_ = 0;  // bytes read, the zeros past the end included
    std::uint32_t low_ = 0;
    std::uint32_t high_ = 0xFFFFFFFFu;
    std::uint32_t code_ = 0;
    bool strayed_ = false;
};

}  // namespace ari::models::mtf
