// The model fuzz target (input layout in model_input.hpp): an encoder-side
// and a decoder-side fast model stepped beside mix_model over the payload,
// which must agree on the weight, the totals and the coded byte's range at
// every step, and on every byte's range and the counts at many steps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "codec/fast_model.hpp"
#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"
#include "codec/range_coder.hpp"
#include "fuzz_support.hpp"
#include "model_input.hpp"

namespace ari::fuzz {
namespace {

// Payloads up to this size get the whole-table check at every step; longer
// ones at every FULL_CHECK_EVERY-th step and the last.
constexpr std::size_t FULL_CHECK_ALL = 512;
constexpr std::size_t FULL_CHECK_EVERY = 64;

// The fields a decoder-side step compares before and after a refused target.
struct decoder_view {
    std::uint16_t weight;
    std::uint8_t context;
    bool run_ready;
    std::uint32_t run_cum, run_freq, run_total, order0_total, order1_total;
    const fast_steps* steps;
    bool operator==(const decoder_view&) const = default;
};

decoder_view view(const fast_model& m) {
    return {m.weight, m.context, m.run_ready, m.run_cum, m.run_freq, m.run_total,
            m.order0_total, order1_total(m), m.steps};
}

// A code under `range` whose target floor(code * total / range) is `target`:
// the least such code or, with `last`, the greatest, so that the decoder's
// division-free interval test meets both ends.
std::uint32_t code_for(std::uint32_t target, std::uint32_t total, std::uint32_t range, bool last) {
    const std::uint64_t t = last ? target + 1u : target;
    return static_cast<std::uint32_t>((t * range + total - 1) / total) - (last ? 1u : 0u);
}

// Every byte's range from the encoder side and the byte at both ends of
// every interval from the decoder side, the counts that this step reads,
// and a refused target at the total.
void check_whole_table(const mix_model& plain, const fast_model& enc, const fast_model& dec, std::uint32_t total) {
    std::uint32_t cum = 0;
    for (int k = 0; k < 256; ++k) {
        const auto byte = static_cast<std::uint8_t>(k);
        const std::uint32_t freq = plain.mixed_freqs[k];
        const coded_range got = fast_model_range(enc, byte);
        check(got.cum == cum && got.freq == freq && got.total == total, "every byte's range");
        for (const std::uint32_t target : {cum, cum + freq - 1}) {
            decoded_symbol found{};
            check(fast_model_find(dec, target, found), "find in the table");
            check(found.byte == byte && found.range.cum == cum && found.range.freq == freq &&
                      found.range.total == total,
                  "find gives the byte whose interval holds the target");
        }
        check(enc.order0_counts[k] == plain.order0_counts[k] && dec.order0_counts[k] == plain.order0_counts[k],
              "order-0 counts");
        check(enc.order1_counts[enc.context][k] == plain.order1_counts[plain.context][k] &&
                  dec.order1_counts[dec.context][k] == plain.order1_counts[plain.context][k],
              "order-1 counts of the context");
        cum += freq;
    }
    check(cum == total, "mixed frequencies sum to the mixed total");
    decoded_symbol none{};
    check(!fast_model_find(dec, total, none), "find refuses the total");
}

void run(const variant_settings& s, model_path path, std::span<const std::uint8_t> payload) {
    const auto plain = std::make_unique<mix_model>();
    const auto enc = std::make_unique<fast_model>();
    const auto dec = std::make_unique<fast_model>();
    model_reset(*plain, s);
    model_reset(*enc, s, path);
    model_reset(*dec, s, path);
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ payload.size();  // picks the decoder's (code, range)
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const std::uint8_t b = payload[i];
        const std::uint32_t total = model_mix(*plain);
        const std::uint32_t larger = plain->order0_total > plain->order1_total ? plain->order0_total : plain->order1_total;
        check(total >= 256 && total <= larger, "mixed total within 256..the larger table total");
        for (const fast_model* m : {enc.get(), dec.get()}) {
            check(m->weight == plain->weight, "same weight");
            check(m->context == plain->context, "same context");
            check(m->order0_total == plain->order0_total, "same order-0 total");
            check(order1_total(*m) == plain->order1_total, "same order-1 total");
        }
        if (payload.size() <= FULL_CHECK_ALL || i % FULL_CHECK_EVERY == 0 || i + 1 == payload.size())
            check_whole_table(*plain, *enc, *dec, total);

        const symbol_range want = model_cumulative(*plain, b);
        const std::uint32_t freq = want.upper - want.cum;
        check(freq >= 1, "every frequency at least 1");
        const coded_range got = model_encode_step(*enc, b);
        check(got.cum == want.cum && got.freq == freq && got.total == total, "encoder step range");

        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const auto bits = static_cast<std::uint32_t>(state >> 32);
        const std::uint32_t range = RANGE_TOP + bits % (0xFFFFFFFFu - RANGE_TOP + 1u);
        const decoder_view before = view(*dec);
        decoded_symbol decoded{};
        check(!model_decode_step(*dec, range, range, decoded), "decoder refuses a target at the total");
        check(view(*dec) == before, "a refused target changes nothing");
        const std::uint32_t target = want.cum + (bits >> 8) % freq;
        const std::uint32_t code = code_for(target, total, range, (bits & 1u) != 0);
        check(rc_target(code, range, total) == target, "constructed code gives its target");
        check(model_decode_step(*dec, code, range, decoded), "decoder step finds a byte");
        check(decoded.byte == b && decoded.range.cum == want.cum && decoded.range.freq == freq &&
                  decoded.range.total == total,
              "decoder step range");

        model_update(*plain, b);
    }
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 256; ++k)
            check(enc->order1_counts[c][k] == plain->order1_counts[c][k] &&
                      dec->order1_counts[c][k] == plain->order1_counts[c][k],
                  "every order-1 count after the pass");
}

}  // namespace

}  // namespace ari::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ari;
    const std::span<const std::uint8_t> input(data, size);
    const variant_settings s = fuzz::model_settings(input);
    fuzz::check(fast_model_supports(s), "settings within the fast model's");
    const std::uint8_t flags = input.empty() ? 0 : input[0];
    const std::size_t header = 1 + ((flags & fuzz::MODEL_CUSTOM) ? fuzz::MODEL_FIELD_BYTES : 0);
    const auto payload = input.subspan(header < size ? header : size);
    fuzz::run(s, (flags & fuzz::MODEL_AVX2) ? model_path::avx2 : model_path::portable, payload);
    return 0;
}
