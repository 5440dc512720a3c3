// A whole pass of either direction, for every driver (files, memory
// buffers, tests, benchmarks): coding_loops_for picks, once per pass, the
// loop that codes the settings (the fast ones in codec/src/coding_loops.hpp,
// the plain ones in codec/src/plain_loops.cpp), which then runs with no
// indirect call per byte. Bytes come and go a block at a time through
// byte_input and byte_output (block_coder.hpp).
//
// Below, the plain model's step with the byte-wise coder of
// range_coder.hpp: the readable definition that the plain loops run and
// that every faster loop must match bit for bit.
#pragma once

#include <cstdint>

#include "codec/block_coder.hpp"
#include "ari/decode_status.hpp"
#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"
#include "codec/range_coder.hpp"
#include "ari/variant_settings.hpp"

namespace ari {

struct encode_report {
    bool input_complete;        // all `length` input bytes were read
    bool output_ok;             // every write succeeded
    std::uint64_t coded_bytes;  // handed to the output: 5 + N for a complete input
};

struct decode_report {
    decode_status status;
    bool output_ok;          // every write succeeded
    std::uint64_t decoded;   // bytes handed to the output
    std::uint64_t position;  // coded bytes the decoder had read (past the end included)
};

// One step as a loop saw it, before counting the byte, for the agreement
// tests: the byte and its range, the state the step started from, and
// questions about the step's whole table that change nothing. A total
// that the loop's kind of weight does not keep is 0.
struct loop_step {
    std::uint8_t byte;
    coded_range range;
    std::uint16_t weight;
    std::uint8_t context;
    std::uint32_t order0_total;
    std::uint32_t order1_total;
    const void* model;
    coded_range (*range_of)(const void* model, std::uint8_t byte);
    // The byte whose interval holds target; false for target >= the total.
    bool (*find)(const void* model, std::uint32_t target, decoded_symbol& out);
};

struct step_observer {
    void* context;
    void (*step)(void* context, const loop_step& s);
};

// The loops of a pass. encode reads exactly `length` bytes and writes the
// coded stream (no length field); decode reads a coded stream, writes
// `length` bytes, stops at the first sign of damage (a target outside the
// table: that byte is not written; a read past the end: it is) and reports
// bytes after the last symbol as trailing_bytes.
struct coding_loops {
    model_path path;  // plain when the fast model does not support the settings
    encode_report (*encode)(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out);
    decode_report (*decode)(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out);
    // The same loops, reporting every step (slower; for tests).
    encode_report (*encode_observed)(const variant_settings& s, std::uint32_t length, byte_input in,
                                     byte_output out, step_observer observer);
    decode_report (*decode_observed)(const variant_settings& s, std::uint32_t length, byte_input in,
                                     byte_output out, step_observer observer);
};

// The one place that chooses how a pass codes: mix_model when the fast
// model does not support the settings or path is plain, else the fast
// loop for the settings' kind of weight (0, 32768, another fixed weight,
// or adaptive) built for path's kernel; avx2 where the machine lacks it
// gives the portable kernel. The result's path says which ran.
coding_loops coding_loops_for(const variant_settings& settings, model_path path);
inline coding_loops coding_loops_for(const variant_settings& settings) {
    return coding_loops_for(settings, current_model_path());
}

// The plain model's step: model_mix, the byte's range, the coder, the update.
template <class Sink>
inline void encode_byte(mix_model& m, range_encoder<Sink>& enc, std::uint8_t b) {
    const coded_range r = model_encode_range(m, b);
    rc_encode(enc, r.cum, r.freq, r.total);
    model_update(m, b);
}

// Returns false, changing neither model nor decoder, when the target is
// outside the table (damaged data).
template <class Source>
inline bool decode_byte(mix_model& m, range_decoder<Source>& dec, std::uint8_t& b) {
    const std::uint32_t total = model_mix(m);
    symbol_range s;
    if (!model_find_symbol(m, rc_get_target(dec, total), s)) return false;
    rc_decode(dec, s.cum, s.upper - s.cum, total);
    model_update(m, s.byte);
    b = s.byte;
    return true;
}

}  // namespace ari
