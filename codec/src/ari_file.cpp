#include "codec/ari_file.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
#include "codec/fast_model.hpp"
#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"
#include "codec/settings_range.hpp"

namespace ari {

const char* describe(decode_status s) {
    switch (s) {
        case decode_status::ok: return "ok";
        case decode_status::short_header: return "shorter than its 4-byte length field";
        case decode_status::target_out_of_range: return "coded data is damaged";
        case decode_status::read_past_end: return "coded data ends early (truncated)";
        case decode_status::trailing_bytes: return "unexpected bytes after the coded data";
    }
    return "unknown status";
}

std::optional<std::uint32_t> ari_length(std::span<const std::uint8_t> ari) {
    if (ari.size() < ARI_HEADER_BYTES) return std::nullopt;
    std::uint8_t field[4];
    std::copy_n(ari.begin(), 4, field);
    return get_le32(field);
}

namespace {

void reset_model(mix_model& m, const variant_settings& settings, model_path) {
    model_reset(m, settings);
}
void reset_model(fast_model& m, const variant_settings& settings, model_path path) {
    model_reset(m, settings, path);
}

// Each pass on a fresh model of either kind; `path` picks the fast kernel.
// Returns the sink as the encoder left it.
template <class Model, class Sink>
Sink encode_all(const variant_settings& settings, model_path path, std::span<const std::uint8_t> input,
                Sink sink) {
    const auto model = std::make_unique<Model>();
    reset_model(*model, settings, path);
    range_encoder<Sink> enc{.sink = sink};
    for (const std::uint8_t b : input) encode_byte(*model, enc, b);
    rc_flush(enc);
    return enc.sink;
}

template <class Sink>
Sink encode_any(const variant_settings& settings, std::span<const std::uint8_t> input, Sink sink) {
    if (input.size() > MAX_INPUT_BYTES)
        throw std::length_error("input of 2^32 bytes or more does not fit the length field");
    const model_path path = model_path_for(settings);
    return path == model_path::plain ? encode_all<mix_model>(settings, path, input, sink)
                                     : encode_all<fast_model>(settings, path, input, sink);
}

template <class Model>
decode_status decode_all(const variant_settings& settings, model_path path, std::span<const std::uint8_t> coded,
                         std::uint32_t length, std::vector<std::uint8_t>& out) {
    const auto model = std::make_unique<Model>();
    reset_model(*model, settings, path);
    range_decoder<span_source> dec{.source = span_source{coded}};
    const auto status = decode_bytes(*model, dec, length, [&](std::uint8_t b) { out.push_back(b); });
    if (status != decode_status::ok) return status;
    return dec.source.remaining() == 0 ? decode_status::ok : decode_status::trailing_bytes;
}

}  // namespace

std::vector<std::uint8_t> ari_compress(const variant_settings& settings,
                                       std::span<const std::uint8_t> input) {
    require_settings_exact(settings);
    if (input.size() > MAX_INPUT_BYTES)
        throw std::length_error("input of 2^32 bytes or more does not fit the length field");
    std::vector<std::uint8_t> out;
    out.reserve(input.size() / 2 + 16);
    std::uint8_t field[4];
    put_le32(field, static_cast<std::uint32_t>(input.size()));
    out.assign(field, field + 4);
    encode_any(settings, input, vector_sink{&out});
    return out;
}

std::uint64_t ari_coded_size(const variant_settings& settings, std::span<const std::uint8_t> input) {
    require_settings_exact(settings);
    return ARI_HEADER_BYTES + encode_any(settings, input, counting_sink{}).count;
}

decode_status ari_decompress(const variant_settings& settings, std::span<const std::uint8_t> ari,
                             std::vector<std::uint8_t>& out) {
    require_settings_exact(settings);
    out.clear();
    const auto length = ari_length(ari);
    if (!length) return decode_status::short_header;
    // The length field is outside data: reserve no more than the coded size
    // could plausibly expand to, and let the vector grow beyond that.
    out.reserve(std::min<std::size_t>(*length, ari.size() * 64));
    const model_path path = model_path_for(settings);
    const auto coded = ari.subspan(ARI_HEADER_BYTES);
    return path == model_path::plain ? decode_all<mix_model>(settings, path, coded, *length, out)
                                     : decode_all<fast_model>(settings, path, coded, *length, out);
}

}  // namespace ari
