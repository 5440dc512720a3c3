// The ari file: a 4-byte little-endian length, then the coded stream of
// 5 + N bytes (N normalisation shifts). No signature or checksum: a file
// decodes only under the settings that wrote it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ari/decode_status.hpp"
#include "ari/export.h"
#include "ari/variant_settings.hpp"

namespace ari {

inline constexpr std::size_t ARI_HEADER_BYTES = 4;
inline constexpr std::uint64_t MAX_INPUT_BYTES = 0xFFFFFFFFu;  // the length field's range

// The length field of an ari file, or nothing when it is shorter than four bytes.
ARI_API std::optional<std::uint32_t> ari_length(std::span<const std::uint8_t> ari);

// Every function below taking settings first checks them against the
// ranges of settings_range.hpp and throws settings_error (a
// std::invalid_argument naming the field and its range) for settings
// outside them, before reading any input.

// The whole ari file for `input`. Requires input.size() <= MAX_INPUT_BYTES
// (throws std::length_error otherwise).
ARI_API std::vector<std::uint8_t> ari_compress(const variant_settings& settings,
                                       std::span<const std::uint8_t> input);

// The same file written straight into `out`, with no buffer of its own;
// returns its size. When that size exceeds out.size(), out holds only the
// file's first out.size() bytes: a buffer of 2 n + n / 256 + 16 bytes
// (ARI_COMPRESS_BOUND, ari.h) always holds it. Same requirement on the size.
ARI_API std::uint64_t ari_compress_into(const variant_settings& settings, std::span<const std::uint8_t> input,
                                        std::span<std::uint8_t> out);

// ari_compress(settings, input).size(), found without storing the output.
// Same requirement on the size.
ARI_API std::uint64_t ari_coded_size(const variant_settings& settings, std::span<const std::uint8_t> input);

// Decodes a whole ari file into `out` (replaced). Reads nothing outside
// `ari`. On any status but ok, `out` holds the bytes decoded before the
// damage was seen, which may already be wrong.
ARI_API decode_status ari_decompress(const variant_settings& settings, std::span<const std::uint8_t> ari,
                             std::vector<std::uint8_t>& out);

// Decodes a whole ari file straight into out[0, length), length being its
// length field, and writes nothing beyond. Requires out.size() >= length
// (throws std::length_error otherwise, before decoding). On any status but
// ok, out holds the bytes decoded before the damage was seen.
ARI_API decode_status ari_decompress_into(const variant_settings& settings, std::span<const std::uint8_t> ari,
                                          std::span<std::uint8_t> out);

}  // namespace ari
