// The size of the ari file that ari_compress would write, found by coding
// into a counting sink: no output buffer, nothing written.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

#include "codec/ari_file.hpp"
#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
#include "codec/mix_model.hpp"
#include "codec/variant_settings.hpp"

namespace ari::research {

// Any model with model_reset / model_mix / model_cumulative / model_update
// (found by argument-dependent lookup) that gives the plain model's
// frequencies. Throws std::length_error for input.size() > MAX_INPUT_BYTES.
template <class Model>
std::uint64_t coded_size_with(const variant_settings& settings, std::span<const std::uint8_t> input) {
    if (input.size() > MAX_INPUT_BYTES)
        throw std::length_error("input of 2^32 bytes or more does not fit the length field");
    const auto model = std::make_unique<Model>();
    model_reset(*model, settings);
    range_encoder<counting_sink> enc{};
    for (const std::uint8_t b : input) encode_byte(*model, enc, b);
    rc_flush(enc);
    return ARI_HEADER_BYTES + enc.sink.count;
}

// With the plain model: equals ari_compress(settings, input).size().
std::uint64_t coded_size(const variant_settings& settings, std::span<const std::uint8_t> input);

}  // namespace ari::research
