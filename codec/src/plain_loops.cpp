/*
 * Runs a whole encode or decode pass with the plain model, moving bytes through fixed-size blocks
 * between the caller's read and write callbacks and the range coder. The sink and source adapters
 * give the coder single bytes and deal with full or empty blocks. Both passes reset the model
 * first and then code byte by byte, so encoder and decoder go through the same model states. The
 * public functions differ only in whether an observer is passed; with one, each step is mixed and
 * reported before it is coded.
 */
#include "plain_loops.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "codec/mix_model.hpp"
#include "codec/range_coder.hpp"

namespace ari {
namespace {

// Input and output move in blocks of BLOCK bytes.
constexpr std::size_t BLOCK = 16384;

// Between calls used stays below to->capacity, so put has room for its byte; it hands the block on
// as soon as it fills. What is left at the end of a pass has to be handed over by the caller.
struct plain_sink {
    coded_output* to;
    std::uint8_t* data;
    std::size_t used = 0;
    void put(std::uint8_t b) {
        data[used++] = b;
        if (used == to->capacity) {
            to->hand(data, used);
            used = 0;
        }
    }
};

// Past the end of the input, get returns 0xFF and counts it in overrun. The decoder can thus
// finish the byte it is working on, and decode_pass looks at the count afterwards.
struct plain_source {
    coded_input* from;
    const std::uint8_t* next;
    std::uint64_t overrun = 0;
    std::uint8_t get() {
        // A refill is asked for only when the block is used up; if next still equals end after it,
        // the input has ended.
        if (next == from->end) next = from->refill(next, 1);
        if (next < from->end) return *next++;
        ++overrun;
        return 0xFF;
    }
};

// model must be the mix_model that report passed. The answer comes from the stored blend, so it
// describes the reported step only until the model is mixed again.
coded_range plain_range(const void* model, std::uint8_t b) {
    const auto& m = *static_cast<const mix_model*>(model);
    const symbol_range r = model_cumulative(m, b);
    return {r.cum, r.upper - r.cum, m.mixed_total};
}

bool plain_find(const void* model, std::uint32_t target, decoded_symbol& out) {
    const auto& m = *static_cast<const mix_model*>(model);
    symbol_range r;
    if (!model_find_symbol(m, target, r)) return false;
    out = {r.byte, {r.cum, r.upper - r.cum, m.mixed_total}};
    return true;
}

// The step of b as the model stands after model_mix.
void report(const step_observer& o, const mix_model& m, std::uint8_t b) {
    const loop_step seen{b, plain_range(&m, b), m.weight, m.context, m.order0_total, m.order1_total, &m,
                         plain_range, plain_find};
    o.step(o.context, seen);
}

// `observer` may be null.
encode_report encode_pass(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out,
                          const step_observer* observer) {
    // The memory starts uninitialised, so model_reset has to run before anything reads the model.
    const auto m = std::make_unique_for_overwrite<mix_model>();
    model_reset(*m, s);
    const auto input = std::make_unique_for_overwrite<std::uint8_t[]>(BLOCK);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(BLOCK);
    coded_output coded{buffer.get(), BLOCK, out};
    range_encoder<plain_sink> enc{.sink = {&coded, buffer.get()}};
    for (std::uint32_t left = length; left != 0;) {
        const std::size_t want = std::min<std::size_t>(left, BLOCK);
        const std::size_t got = in.read(in.context, input.get(), want);
        for (std::size_t i = 0; i < got; ++i) {
            if (observer) {
                // Mixing here changes no count, so it leaves the coded output as it would be
                // without an observer.
                model_mix(*m);
                report(*observer, *m, input[i]);
            }
            encode_byte(*m, enc, input[i]);
        }
        // A short read ends the pass with a false first field, before the coder is flushed and
        // without handing over the part-filled block.
        if (got < want) return {false, !coded.failed, coded.handed};
        left -= static_cast<std::uint32_t>(want);
    }
    // The flush writes its last bytes through the sink, so the rest of the buffer can be handed
    // over only after it.
    rc_flush(enc);
    coded.hand(buffer.get(), enc.sink.used);
    return {true, !coded.failed, coded.handed};
}

decode_report decode_pass(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out,
                          const step_observer* observer) {
    const auto m = std::make_unique_for_overwrite<mix_model>();
    model_reset(*m, s);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(BLOCK + coded_input::PAD);
    const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(BLOCK);
    coded_input coded{buffer.get(), BLOCK + coded_input::PAD, in};
    range_decoder<plain_source> dec{.source = {&coded, coded.data}};
    rc_start_decode(dec);
    // The coder's start already reads input, so a stream too short for that is reported before any
    // byte is decoded.
    decode_status status = dec.source.overrun != 0 ? decode_status::read_past_end : decode_status::ok;
    std::uint64_t decoded = 0;
    std::size_t n = 0;
    bool written = true;
    for (std::uint32_t i = 0; i < length && status == decode_status::ok && written; ++i) {
        if (observer) {
            // The step as the decoder will see it: the byte is the one the
            // target selects, so this looks it up before decode_byte does.
            model_mix(*m);
            symbol_range r;
            if (model_find_symbol(*m, rc_get_target(dec, m->mixed_total), r)) report(*observer, *m, r.byte);
        }
        std::uint8_t b;
        if (!decode_byte(*m, dec, b)) {
            status = decode_status::target_out_of_range;
            break;
        }
        output[n++] = b;
        // A byte decoded with the help of made-up input is still stored and written, but it is the
        // last one.
        if (dec.source.overrun != 0) status = decode_status::read_past_end;
        // The block goes out when full, at the last byte, or on an overrun, so n is 0 whenever the
        // loop ends by its own condition.
        if (n == BLOCK || i + 1 == length || status != decode_status::ok) {
            written = out.write(out.context, output.get(), n);
            decoded += n;
            n = 0;
        }
    }
    // Only the break above leaves bytes here: those decoded before the step that failed.
    if (n != 0) {
        written = written && out.write(out.context, output.get(), n);
        decoded += n;
    }
    // Asked only of a pass that went well, so an earlier error is not replaced by trailing_bytes.
    // With length 0 the check still runs.
    if (status == decode_status::ok && written && coded.more_after(dec.source.next))
        status = decode_status::trailing_bytes;
    // The position includes the bytes that were asked for beyond the end of the input.
    return {status, written, decoded, coded.position(dec.source.next) + dec.source.overrun};
}

}  // namespace

encode_report plain_encode(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out) {
    return encode_pass(s, length, in, out, nullptr);
}
decode_report plain_decode(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out) {
    return decode_pass(s, length, in, out, nullptr);
}
encode_report plain_encode_observed(const variant_settings& s, std::uint32_t length, byte_input in,
                                    byte_output out, step_observer observer) {
    return encode_pass(s, length, in, out, &observer);
}
decode_report plain_decode_observed(const variant_settings& s, std::uint32_t length, byte_input in,
                                    byte_output out, step_observer observer) {
    return decode_pass(s, length, in, out, &observer);
}

}  // namespace ari
