// One byte through model and coder, shared by every driver (files, memory
// buffers, tests, benchmarks) so the coding order exists once. Templates
// over the model and the byte sink/source: no virtual call per byte.
#pragma once

#include <cstdint>

#include "codec/decode_status.hpp"
#include "codec/mix_model.hpp"
#include "codec/range_coder.hpp"

namespace ari {

// The model's half of a step, as mix_model does it. The model never reads
// the coder's state and the coder never reads the model's, so counting the
// byte (model_update) before the coder codes it changes nothing. A faster
// model overloads these three (fast_model.hpp does) to fuse the step.
template <class Model>
inline coded_range model_encode_step(Model& m, std::uint8_t b) {
    const coded_range r = model_encode_range(m, b);
    model_update(m, b);
    return r;
}

// The decoded byte for the decoder's code and range. Returns false, leaving
// the model unchanged, when the target is outside the table (damaged data).
template <class Model>
inline bool model_decode_step(Model& m, std::uint32_t code, std::uint32_t range, decoded_symbol& out) {
    const std::uint32_t total = model_mix(m);
    symbol_range s;
    if (!model_find_symbol(m, rc_target(code, range, total), s)) return false;
    model_update(m, s.byte);
    out = {s.byte, {s.cum, s.upper - s.cum, total}};
    return true;
}

// How the coder divides by the total: by the total itself, or by a model's
// exact reciprocal.
template <class Model>
inline std::uint32_t model_divisor(const Model&, std::uint32_t total) {
    return total;
}

template <class Model, class Sink>
inline void encode_byte(Model& m, range_encoder<Sink>& enc, std::uint8_t b) {
    const coded_range r = model_encode_step(m, b);
    rc_encode(enc, r.cum, r.freq, model_divisor(m, r.total));
}

// Returns false, changing neither model nor decoder, when the target is
// outside the table (damaged data).
template <class Model, class Source>
inline bool decode_byte(Model& m, range_decoder<Source>& dec, std::uint8_t& b) {
    decoded_symbol s;
    if (!model_decode_step(m, dec.code, dec.range, s)) return false;
    rc_decode(dec, s.range.cum, s.range.freq, model_divisor(m, s.range.total));
    b = s.byte;
    return true;
}

// Starts the decoder and decodes `count` bytes into out(b). Stops at the
// first sign of damage: a target outside the table or a read past the end
// of the source (a valid stream is never read past its end). Leftover bytes
// after the last symbol are the caller's to check.
template <class Model, class Source, class Out>
decode_status decode_bytes(Model& m, range_decoder<Source>& dec, std::uint32_t count, Out&& out) {
    rc_start_decode(dec);
    if (dec.source.overrun != 0) return decode_status::read_past_end;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t b;
        if (!decode_byte(m, dec, b)) return decode_status::target_out_of_range;
        out(b);
        if (dec.source.overrun != 0) return decode_status::read_past_end;
    }
    return decode_status::ok;
}

}  // namespace ari
