// The range coder of range_coder.hpp over buffers, for the coding loops:
// the same arithmetic (rc_narrow, rc_target) and the same bytes, but the
// normalisation moves all of a symbol's bytes at once, with no loop.
//
// - Encoder: after a symbol, n = (leading zeros of range) / 8 shifts bring
//   range back to 2^24 or above, exactly as rc_encode's loop does (range is
//   at least 1, so n <= 3). The shifts' n bytes are the top n bytes of low;
//   the encoder stores all four and advances by n.
// - Carries: range_coder.hpp holds back the last written byte (`cache`) and
//   the 0xFF bytes after it until no carry can reach them. Here every byte
//   is stored at once and a carry out of low is added into the stored
//   bytes right away, running back through 0xFF bytes (which become 0x00)
//   to the first byte that takes it. Those are exactly the held bytes, so
//   the results agree; the stream's first byte is range_coder.hpp's initial
//   cache, 0x00. A buffer can therefore be handed on only up to its last
//   byte that is not 0xFF (see coded_output::drain).
// - Decoder: reads n bytes at once from a buffer padded with 0xFF past the
//   end of the data, so a read past the end gives 0xFF as the byte-wise
//   decoder's does; it happened when the read position passes the end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/exact_divide.hpp"
#include "codec/range_coder.hpp"

namespace ari {

// Where a pass's bytes go to and come from, a block at a time. The calls
// are per block, never per byte.
struct byte_output {
    void* context;
    // Appends size bytes; false when the write failed.
    bool (*write)(void* context, const std::uint8_t* data, std::size_t size);
};

struct byte_input {
    void* context;
    // Reads up to capacity bytes into buffer and returns how many; fewer
    // than asked for only at the end of the data or on a read error.
    std::size_t (*read)(void* context, std::uint8_t* buffer, std::size_t capacity);
};

namespace detail {
inline void store_be32(std::uint8_t* p, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline std::uint32_t load_be32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
}
// Shifts that bring range to RANGE_TOP or above: 0..3 for a range of at least 1.
inline int shifts_for(std::uint32_t range) { return __builtin_clz(range) >> 3; }  // range >= 1
}  // namespace detail

// The encoder's buffer, and the bytes it has handed on. A byte that a carry
// may still reach stays in the buffer, or, when 0xFF bytes after it would
// fill the buffer, is held outside it with a count of those 0xFF bytes.
struct coded_output {
    std::uint8_t* data;
    std::size_t capacity;
    byte_output out;
    bool failed = false;       // a write failed; later writes are skipped
    std::uint64_t handed = 0;  // bytes handed to `out`
    bool has_held = false;
    std::uint8_t held = 0;
    std::uint64_t held_ff = 0;  // 0xFF bytes after `held`, before data[0]

    // Hands on every byte before `next` that no carry can reach any more;
    // returns where the next byte goes now.
    std::uint8_t* drain(std::uint8_t* next);
    // Hands on everything up to `next` (the stream is complete).
    void finish(std::uint8_t* next);
    // A carry ran back through every byte of the buffer.
    void carry_into_held();
    void hand(const std::uint8_t* bytes, std::size_t size);
};

struct block_encoder {
    std::uint32_t low = 0;
    std::uint32_t range = 0xFFFFFFFFu;
    std::uint8_t* next;  // where the next byte goes; 4 bytes of room from here

    // The initial cache, 0x00, is the stream's first byte.
    explicit block_encoder(std::uint8_t* start) : next(start) { *next++ = 0x00; }

    template <class Total>
    void encode(coded_output& out, std::uint32_t cum, std::uint32_t freq, const Total& total) {
        const detail::narrowed n = detail::rc_narrow(range, cum, freq, total);
        const std::uint32_t before = low;
        low += n.lower;
        if (low < before) [[unlikely]] carry(out);
        const int shifts = detail::shifts_for(n.range);
        detail::store_be32(next, low);
        next += shifts;
        low <<= 8 * shifts;
        range = n.range << (8 * shifts);
    }

    // rc_flush: five shifts release low's four bytes; the fifth cache is never written.
    void flush() {
        detail::store_be32(next, low);
        next += 4;
    }

    // Out of line, so that the common step has no call to prepare for.
    [[gnu::noinline]] void carry(coded_output& out) {
        for (std::uint8_t* p = next; p != out.data;)
            if (++*--p != 0) return;
        out.carry_into_held();
    }
};

// The decoder's buffer: data[0..end) are coded bytes, followed by
// PAD bytes of 0xFF once the input is exhausted.
struct coded_input {
    static constexpr std::size_t PAD = 8;
    std::uint8_t* data;
    std::size_t capacity;  // including room for PAD
    byte_input in;
    const std::uint8_t* end;
    bool at_end = false;
    std::uint64_t consumed = 0;  // bytes dropped from the front so far

    coded_input(std::uint8_t* buffer, std::size_t size, byte_input input)
        : data(buffer), capacity(size), in(input), end(buffer) {}

    // Makes at least `need` bytes (or all that remain, then padded)
    // available from `next`; returns next's new place.
    const std::uint8_t* refill(const std::uint8_t* next, std::size_t need);
    // Whether any coded byte is left at or after `next`.
    bool more_after(const std::uint8_t*& next);
    // Coded bytes before `next` since the start.
    std::uint64_t position(const std::uint8_t* next) const { return consumed + static_cast<std::uint64_t>(next - data); }
};

struct block_decoder {
    std::uint32_t code = 0;
    std::uint32_t range = 0xFFFFFFFFu;
    const std::uint8_t* next;

    // rc_start_decode: the first of the five bytes leaves code entirely.
    explicit block_decoder(const std::uint8_t* start) : code(detail::load_be32(start + 1)), next(start + 5) {}

    std::uint32_t target(std::uint32_t total) const { return rc_target(code, range, total); }

    template <class Total>
    void decode(std::uint32_t cum, std::uint32_t freq, const Total& total) {
        advance(detail::rc_narrow(range, cum, freq, total));
    }

    // The second half of decode, for a caller that has narrowed already.
    void advance(const detail::narrowed& n) {
        const int shifts = detail::shifts_for(n.range);
        // The code's bits and the next four coded bytes, shifted as one.
        const std::uint64_t window = std::uint64_t{code - n.lower} << 32 | detail::load_be32(next);
        code = static_cast<std::uint32_t>((window << (8 * shifts)) >> 32);
        next += shifts;
        range = n.range << (8 * shifts);
    }
};

}  // namespace ari
