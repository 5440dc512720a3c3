// One byte through model and coder, shared by every driver (files, memory
// buffers, tests, benchmarks) so the coding order exists once. Templates
// over the model and the byte sink/source: no virtual call per byte.
#pragma once

#include <cstdint>

#include "codec/decode_status.hpp"
#include "codec/mix_model.hpp"
#include "codec/range_coder.hpp"

namespace ari {

// Hooks a faster model may overload (fast_model.hpp does): how the coder
// divides by a total, and a guess at the decoded byte that is tested
// against the decoder's state before any division. mix_model uses these.
template <class Model>
inline std::uint32_t model_divisor(const Model&, std::uint32_t total) {
    return total;
}
template <class Model>
inline bool model_likely_symbol(Model&, std::uint32_t /*code*/, std::uint32_t /*range*/,
                                std::uint32_t /*total*/, symbol_range& /*out*/) {
    return false;
}

// The encoder's step: the model's range for b (model_mix and
// model_cumulative, fused where the model can), rc_encode, model_update.
template <class Model, class Sink>
inline void encode_byte(Model& m, range_encoder<Sink>& enc, std::uint8_t b) {
    const coded_range r = model_encode_range(m, b);
    rc_encode(enc, r.cum, r.freq, model_divisor(m, r.total));
    model_update(m, b);
}

// The decoder's mirror step. Returns false, changing neither model nor
// decoder, when the target is outside the table (damaged data).
template <class Model, class Source>
inline bool decode_byte(Model& m, range_decoder<Source>& dec, std::uint8_t& b) {
    const std::uint32_t total = model_mix(m);
    symbol_range s;
    if (!model_likely_symbol(m, dec.code, dec.range, total, s)) {
        const std::uint32_t target = rc_get_target(dec, total);
        if (!model_find_symbol(m, target, s)) return false;
    }
    rc_decode(dec, s.cum, s.upper - s.cum, model_divisor(m, total));
    model_update(m, s.byte);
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
