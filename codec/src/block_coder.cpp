#include "codec/block_coder.hpp"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace ari {

void coded_output::hand(const std::uint8_t* bytes, std::size_t size) {
    if (!failed && size != 0 && !out.write(out.context, bytes, size)) failed = true;
    handed += size;
}

namespace {
// `count` copies of `fill`, a block at a time.
void hand_repeated(coded_output& o, std::uint8_t fill, std::uint64_t count) {
    std::uint8_t block[256];
    std::fill(std::begin(block), std::end(block), fill);
    for (; count != 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof block));
        o.hand(block, n);
        count -= n;
    }
}
}  // namespace

// A carry stops at the first byte below 0xFF, so everything before the
// last such byte is final, and so is what is held before it.
std::uint8_t* coded_output::drain(std::uint8_t* next) {
    const auto size = static_cast<std::size_t>(next - data);
    std::size_t last = size;  // the last byte below 0xFF, or size for none
    for (std::size_t i = size; i-- > 0;)
        if (data[i] != 0xFF) {
            last = i;
            break;
        }
    if (last == size) {
        // The stream's first byte is 0x00 and stays until a later byte
        // below 0xFF follows, so a buffer of 0xFF bytes has a held byte.
        assert(has_held);
        held_ff += size;
        return data;
    }
    if (has_held) {
        hand(&held, 1);
        hand_repeated(*this, 0xFF, held_ff);
        has_held = false;
        held_ff = 0;
    }
    hand(data, last);
    const std::size_t tail = size - last;
    if (tail > capacity / 2) {
        has_held = true;
        held = data[last];
        held_ff = tail - 1;
        return data;
    }
    std::memmove(data, data + last, tail);
    return data + tail;
}

void coded_output::finish(std::uint8_t* next) {
    if (has_held) {
        hand(&held, 1);
        hand_repeated(*this, 0xFF, held_ff);
        has_held = false;
        held_ff = 0;
    }
    hand(data, static_cast<std::size_t>(next - data));
}

// The held byte takes the carry (it is below 0xFF, as a carry never
// reaches a byte of 0xFF) and the 0xFF bytes after it become 0x00; all of
// them are then final.
void coded_output::carry_into_held() {
    assert(has_held && held != 0xFF);
    const auto byte = static_cast<std::uint8_t>(held + 1);
    hand(&byte, 1);
    hand_repeated(*this, 0x00, held_ff);
    has_held = false;
    held_ff = 0;
}

const std::uint8_t* coded_input::refill(const std::uint8_t* next, std::size_t need) {
    assert(need + PAD <= capacity);
    const auto available = static_cast<std::size_t>(end - next);
    if (at_end || available >= need) return next;
    consumed += static_cast<std::uint64_t>(next - data);
    std::memmove(data, next, available);
    std::uint8_t* fill = data + available;
    const std::size_t wanted = capacity - PAD - available;
    const std::size_t got = in.read(in.context, fill, wanted);
    fill += got;
    end = fill;
    if (got < wanted) {
        at_end = true;
        std::fill(fill, fill + PAD, std::uint8_t{0xFF});
    }
    return data;
}

bool coded_input::more_after(const std::uint8_t*& next) {
    next = refill(next, 1);
    return next < end;
}

}  // namespace ari
