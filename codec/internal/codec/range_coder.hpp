// Carry-propagating range coder over a 32-bit interval.
//
// Read first:
// - The encoder keeps low (32 bits) plus a carry bit, range (32 bits), one
//   held byte `cache` and a count `pending` of held 0xFF bytes. A carry out of
//   low is added to cache when the held bytes are released, and turns every
//   pending 0xFF into 0x00, so no byte is revisited after it reaches the sink.
// - After every rc_encode / rc_decode, range >= RANGE_TOP (2^24).
// - Output is big-endian in the sense that the top byte of low leaves first.
//   The first byte written is always 0x00 (the interval never grows past its
//   start value 0xFFFFFFFF), and a stream is 5 + N bytes for N normalisation
//   shifts: rc_flush writes the last five.
// - The decoder reads exactly the bytes the encoder wrote, never one more,
//   provided it sees the same (cum, freq, total) triples in the same order.
// - Sinks provide `void put(std::uint8_t)`; sources provide
//   `std::uint8_t get()` and return 0xFF for every read past their end.
//   Both are template parameters so the per-symbol path has no virtual call.
#pragma once

#include <cassert>
#include <cstdint>

#include "codec/exact_divide.hpp"

namespace ari {

inline constexpr std::uint32_t RANGE_TOP = 0x1000000u;
inline constexpr std::uint32_t CARRY_LIMIT = 0xFF000000u;
inline constexpr int FLUSH_BYTES = 5;
// Largest total the coder accepts: with range >= 2^24 every symbol of
// frequency 1 still gets a sub-interval of at least 2 (see rc_encode).
inline constexpr std::uint32_t MAX_TOTAL = 1u << 23;

template <class Sink>
struct range_encoder {
    std::uint32_t low = 0;
    std::uint32_t carry = 0;  // 0 or 1: at most one carry between releases
    std::uint32_t range = 0xFFFFFFFFu;
    std::uint8_t cache = 0;
    std::uint32_t pending = 0;
    std::uint64_t shifts = 0;  // normalisation shifts so far
    Sink sink;
};

template <class Source>
struct range_decoder {
    std::uint32_t code = 0;  // coded value minus the interval's lower bound
    std::uint32_t range = 0xFFFFFFFFu;
    Source source;
};

// Releases the held bytes when no carry can reach them any more (low below
// CARRY_LIMIT) or when a carry has arrived; otherwise holds one more 0xFF.
template <class Sink>
inline void rc_shift_low(range_encoder<Sink>& enc) {
    if (enc.low < CARRY_LIMIT || enc.carry != 0) {
        enc.sink.put(static_cast<std::uint8_t>(enc.cache + enc.carry));
        const auto fill = static_cast<std::uint8_t>(enc.carry - 1u);
        for (; enc.pending > 0; --enc.pending) enc.sink.put(fill);
        enc.cache = static_cast<std::uint8_t>(enc.low >> 24);
        enc.carry = 0;
    } else {
        ++enc.pending;
    }
    enc.low <<= 8;
}

// The sub-interval runs from floor(range*cum/total) + 1 up to, not including,
// floor(range*(cum+freq)/total). The +1 makes every code value in it map back
// into [cum, cum+freq) under the decoder's floor(code*total/range).
// The total comes as itself (two 64-bit divisions) or as an exact_divisor
// (a multiply and a shift each, the same quotients).
namespace detail {
inline std::uint32_t rc_scale(std::uint64_t x, std::uint32_t total) {
    return static_cast<std::uint32_t>(x / total);
}
inline std::uint32_t rc_scale(std::uint64_t x, const exact_divisor& total) { return total.divide(x); }

// The symbol's sub-interval relative to the old lower bound: it starts at
// `lower` and is `range` wide. Shared by both coders of each direction.
struct narrowed {
    std::uint32_t lower;
    std::uint32_t range;
};
template <class Total>
inline narrowed rc_narrow(std::uint32_t range, std::uint32_t cum, std::uint32_t freq, const Total& total) {
    const std::uint64_t r = range;
    const std::uint32_t lower = rc_scale(r * cum, total) + 1u;
    const std::uint32_t upper = rc_scale(r * (cum + freq), total);
    return {lower, upper - lower};
}

template <class Sink, class Total>
inline void rc_encode(range_encoder<Sink>& enc, std::uint32_t cum, std::uint32_t freq, const Total& total) {
    const narrowed n = rc_narrow(enc.range, cum, freq, total);
    const std::uint32_t before = enc.low;
    enc.low += n.lower;
    enc.carry += enc.low < before ? 1u : 0u;
    enc.range = n.range;
    while (enc.range < RANGE_TOP) {
        enc.range <<= 8;
        ++enc.shifts;
        rc_shift_low(enc);
    }
}
}  // namespace detail

template <class Sink>
inline void rc_encode(range_encoder<Sink>& enc, std::uint32_t cum, std::uint32_t freq,
                      std::uint32_t total) {
    assert(freq >= 1 && cum + freq <= total && total <= MAX_TOTAL);
    detail::rc_encode(enc, cum, freq, total);
}

template <class Sink>
inline void rc_encode(range_encoder<Sink>& enc, std::uint32_t cum, std::uint32_t freq,
                      const exact_divisor& total) {
    assert(freq >= 1 && cum + freq <= total.value);
    detail::rc_encode(enc, cum, freq, total);
}

// After four shifts low is 0, so the fifth always releases every held byte.
template <class Sink>
inline void rc_flush(range_encoder<Sink>& enc) {
    for (int i = 0; i < FLUSH_BYTES; ++i) rc_shift_low(enc);
}

// The first of the five bytes (0x00 in a valid stream) leaves code entirely.
template <class Source>
inline void rc_start_decode(range_decoder<Source>& dec) {
    dec.code = 0;
    for (int i = 0; i < FLUSH_BYTES; ++i) dec.code = (dec.code << 8) + dec.source.get();
    dec.range = 0xFFFFFFFFu;
}

// Below total whenever code < range, which holds for every valid stream.
// A damaged stream can give total or more; the caller must check.
inline std::uint32_t rc_target(std::uint32_t code, std::uint32_t range, std::uint32_t total) {
    return static_cast<std::uint32_t>(std::uint64_t{code} * total / range);
}
template <class Source>
inline std::uint32_t rc_get_target(const range_decoder<Source>& dec, std::uint32_t total) {
    return rc_target(dec.code, dec.range, total);
}

namespace detail {
template <class Source, class Total>
inline void rc_decode(range_decoder<Source>& dec, std::uint32_t cum, std::uint32_t freq, const Total& total) {
    const narrowed n = rc_narrow(dec.range, cum, freq, total);
    dec.code -= n.lower;
    dec.range = n.range;
    while (dec.range < RANGE_TOP) {
        dec.range <<= 8;
        dec.code = (dec.code << 8) + dec.source.get();
    }
}
}  // namespace detail

template <class Source>
inline void rc_decode(range_decoder<Source>& dec, std::uint32_t cum, std::uint32_t freq,
                      std::uint32_t total) {
    assert(freq >= 1 && cum + freq <= total && total <= MAX_TOTAL);
    detail::rc_decode(dec, cum, freq, total);
}

template <class Source>
inline void rc_decode(range_decoder<Source>& dec, std::uint32_t cum, std::uint32_t freq,
                      const exact_divisor& total) {
    assert(freq >= 1 && cum + freq <= total.value);
    detail::rc_decode(dec, cum, freq, total);
}

}  // namespace ari
