// The model fuzz target's input (model_target.cpp steps the fast model
// beside the plain one over the payload).
//
// Layout: a flags byte, then (with custom settings) six little-endian
// 16-bit fields, then the bytes to model. Missing bytes read as 0.
//   flags bits 0-1: built-in settings (adaptive, blend, order1, order0);
//         bit 2: custom settings from the fields instead; bit 3: the AVX2
//         kernel (portable otherwise, or where the machine lacks AVX2);
//         bit 4: custom settings adapt their weight; bit 5 (with bit 2):
//         a seventh field gives the increment.
//   fields, each reduced into its range: order0_limit and order1_limit
//         (256 + v mod 32511: 256..32766), initial_weight and target
//         (v mod 32769), dead_zone (v mod 32768), rate (v mod
//         (max_adapt_rate(dead_zone) + 1)), increment (1 + v mod the
//         number of increments the fast model takes beside both limits).
// Every setting reachable this way lies within fast_model_supports and the
// plain model's exact ranges.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ari/variant_settings.hpp"

namespace ari::fuzz {

inline constexpr std::uint8_t MODEL_BUILTIN_MASK = 0x03;
inline constexpr std::uint8_t MODEL_CUSTOM = 0x04;
inline constexpr std::uint8_t MODEL_AVX2 = 0x08;
inline constexpr std::uint8_t MODEL_ADAPTIVE = 0x10;
inline constexpr std::uint8_t MODEL_INCREMENT = 0x20;
inline constexpr std::uint32_t MODEL_MIN_LIMIT = 256;

// The bytes before the payload: the flags and the fields they call for.
std::size_t model_header_bytes(std::uint8_t flags);

// The settings an input's header selects (see above).
variant_settings model_settings(std::span<const std::uint8_t> input);

// An input for the target: flags, then, when flags has MODEL_CUSTOM, the
// fields that model_settings reads back as `custom` (which must lie in the
// ranges above; its adaptive flag is taken from flags, and its increment is
// written only with MODEL_INCREMENT), then payload.
std::vector<std::uint8_t> model_input(std::uint8_t flags, const variant_settings& custom,
                                      std::span<const std::uint8_t> payload);

}  // namespace ari::fuzz
