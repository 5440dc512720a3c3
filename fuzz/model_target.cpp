// The model fuzz target (input layout in model_input.hpp): the fast loops
// of one kernel, both directions, stepped beside mix_model over the
// payload. They must agree on the byte, its range, the weight, the context
// and the totals at every step, on every byte's range and the byte at
// both ends of every interval at many steps, and on the coded file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"
#include "fuzz_support.hpp"
#include "model_input.hpp"

namespace ari::fuzz {
namespace {

// Payloads up to this size get the whole-table check at every step; longer
// ones at every FULL_CHECK_EVERY-th step and the last.
constexpr std::size_t FULL_CHECK_ALL = 512;
// A 1000-byte payload, for example, is checked in full at steps 0, 64, ... 960 and at 999, 17
// times in all.
constexpr std::size_t FULL_CHECK_EVERY = 64;

// Runs a plain model in step with one observed loop and compares the two at each byte. The model
// and the step count carry over between calls, so each direction needs a checker of its own.
struct checker {
    // Keeps only a pointer and a view, so the settings and the payload must outlive the checker.
    checker(const variant_settings* settings, std::span<const std::uint8_t> bytes) : s(settings), payload(bytes) {}
    const variant_settings* s;
    std::span<const std::uint8_t> payload;
    std::unique_ptr<mix_model> plain = std::make_unique<mix_model>();
    std::size_t steps = 0;

    // The loops take an observer as an untyped pointer and a plain function; this turns the
    // pointer back into the checker.
    static void step(void* self, const loop_step& got) { static_cast<checker*>(self)->check_step(got); }

    // Compares the plain model's state before it learns the byte, the state in which the byte is
    // coded, and only then updates it.
    void check_step(const loop_step& got) {
        if (steps == 0) model_reset(*plain, *s);
        // Must come before the indexing below, which a surplus step would take past the payload.
        check(steps < payload.size(), "no more steps than bytes");
        const std::uint8_t b = payload[steps];
        const std::uint32_t total = model_mix(*plain);
        const std::uint32_t larger = plain->order0_total > plain->order1_total ? plain->order0_total : plain->order1_total;
        // 256 is the floor because each of the 256 byte values keeps a frequency of at least 1.
        check(total >= 256 && total <= larger, "mixed total within 256..the larger table total");
        const symbol_range want = model_cumulative(*plain, b);
        check(want.upper - want.cum >= 1, "every frequency at least 1");
        check(got.byte == b, "the step's byte");
        check(got.range.cum == want.cum && got.range.freq == want.upper - want.cum && got.range.total == total,
              "the byte's range");
        check(got.weight == plain->weight, "same weight");
        check(got.context == plain->context, "same context");
        // A table counts only if it can have a share in the mix. With a fixed weight of WEIGHT_ONE
        // order-0 has none, and with a fixed weight of 0 order-1 has none; the step must then
        // report 0 for that table's total.
        const bool order0 = s->adaptive || s->initial_weight != WEIGHT_ONE;
        const bool order1 = s->adaptive || s->initial_weight != 0;
        check(got.order0_total == (order0 ? plain->order0_total : 0u), "same order-0 total");
        check(got.order1_total == (order1 ? plain->order1_total : 0u), "same order-1 total");
        if (payload.size() <= FULL_CHECK_ALL || steps % FULL_CHECK_EVERY == 0 || steps + 1 == payload.size()) {
            std::uint32_t cum = 0;
            for (int k = 0; k < 256; ++k) {
                const auto byte = static_cast<std::uint8_t>(k);
                const std::uint32_t freq = plain->mixed_freqs[k];
                const coded_range r = got.range_of(got.model, byte);
                check(r.cum == cum && r.freq == freq && r.total == total, "every byte's range");
                // The interval is half-open: with cum 10 and freq 3 the targets tried are 10 and
                // 12, where an off-by-one in the search would show. At freq 1 both targets are the
                // same.
                for (const std::uint32_t target : {cum, cum + freq - 1}) {
                    decoded_symbol found{};
                    check(got.find(got.model, target, found), "find in the table");
                    check(found.byte == byte && found.range.cum == cum && found.range.freq == freq &&
                              found.range.total == total,
                          "find gives the byte whose interval holds the target");
                }
                cum += freq;
            }
            check(cum == total, "mixed frequencies sum to the mixed total");
            // The total is one past the last valid target, so no byte's interval holds it and find
            // must return false.
            decoded_symbol none{};
            check(!got.find(got.model, total, none), "find refuses the total");
        }
        model_update(*plain, b);
        ++steps;
    }
};

// The plain loop's output is the reference: the fast encoder must reproduce it byte for byte, and
// the fast decoder must then turn it back into the payload.
void run(const variant_settings& s, model_path path, std::span<const std::uint8_t> payload) {
    const coding_loops fast = coding_loops_for(s, path);
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::vector<std::uint8_t> want;
    span_reader plain_in{payload};
    vector_writer plain_out{&want};
    coding_loops_for(s, model_path::plain).encode(s, length, plain_in.input(), plain_out.output());

    checker enc{&s, payload};
    std::vector<std::uint8_t> coded;
    span_reader enc_in{payload};
    vector_writer enc_out{&coded};
    fast.encode_observed(s, length, enc_in.input(), enc_out.output(), {&enc, checker::step});
    // The checker itself only catches surplus steps; this count catches missing ones, including a
    // loop that never calls the observer.
    check(enc.steps == payload.size(), "an encoder step per byte");
    check(coded == want, "the fast loop codes the plain loop's bytes");

    // A fresh checker, since the encoder's has already learned the whole payload.
    checker dec{&s, payload};
    std::vector<std::uint8_t> restored;
    // The decoder reads the fast encoder's output, which the check above has shown equal to the
    // plain loop's.
    span_reader dec_in{coded};
    vector_writer dec_out{&restored};
    const decode_report r = fast.decode_observed(s, length, dec_in.input(), dec_out.output(), {&dec, checker::step});
    check(dec.steps == payload.size(), "a decoder step per byte");
    // The position is compared as well as the status, so coded bytes left unread also fail.
    check(r.status == decode_status::ok && r.position == coded.size(), "the decoder reads the whole stream");
    // The four-iterator form of std::equal compares lengths too, so short or overlong output
    // fails.
    check(std::equal(restored.begin(), restored.end(), payload.begin(), payload.end()), "decodes the payload");
}

}  // namespace

}  // namespace ari::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ari;
    const std::span<const std::uint8_t> input(data, size);
    const variant_settings s = fuzz::model_settings(input);
    // Tested before any loop runs, so a mistake in the input mapping shows up here and not as a
    // mismatch between the models.
    fuzz::check(fast_model_supports(s), "settings within the fast model's");
    const std::uint8_t flags = input.empty() ? 0 : input[0];
    const std::size_t header = fuzz::model_header_bytes(flags);
    // An offset past the end would be undefined for subspan, so it is capped at size. A 5-byte
    // input with custom settings calls for a 13-byte header: its bytes still feed the fields, and
    // the payload is empty.
    const auto payload = input.subspan(header < size ? header : size);
    // On a machine without AVX2 the flag falls back to the portable kernel, so the same input
    // still runs there.
    const model_path path = (flags & fuzz::MODEL_AVX2) && model_path_available(model_path::avx2) ? model_path::avx2
                                                                                                : model_path::portable;
    fuzz::run(s, path, payload);
    return 0;
}
