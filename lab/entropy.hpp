// Empirical entropies: the size in bytes that a static model of the given
// order, fitted to the data itself (and not stored), would code it to at
// best. Lower bounds for the ari variants' figures only in that sense: an
// adaptive model may beat them on data whose statistics drift.
#pragma once

#include <cstdint>
#include <span>

namespace arilab {

// sum over bytes b of n(b) * log2(N / n(b)) bits, in bytes.
double order0_entropy_bytes(std::span<const std::uint8_t> data);

// sum over pairs (c, b) of n(c, b) * log2(n(c) / n(c, b)) bits, in bytes,
// where c is the previous byte and 0 before the first, as in the codec's model.
double order1_entropy_bytes(std::span<const std::uint8_t> data);

// What such a model costs to describe, in bytes: a static coder has to send
// it before the data. Each context's counts of the 256 byte values, when
// the context is seen n times, are one of C(n+255, 255) possibilities,
// log2 of that in bits. Order 0 has one context of data.size() bytes.
// Order 1 sends the order-0 counts and the last byte first (8 bits), which
// give how often each context occurs, then each context's counts.
double order0_model_bytes(std::span<const std::uint8_t> data);
double order1_model_bytes(std::span<const std::uint8_t> data);

}  // namespace arilab
