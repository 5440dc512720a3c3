// The decode fuzz target: arbitrary bytes taken as an ari file.
//
// Input layout: one byte whose low two bits choose the settings (adaptive,
// blend, order1, order0), then the ari file. An empty input is an empty ari
// file under the adaptive settings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ari/decode_status.hpp"

namespace ari::fuzz {

// Bounds the work per input whatever the length field says.
inline constexpr std::uint32_t DECODE_SYMBOL_CAP = 1u << 16;

// Decodes at most DECODE_SYMBOL_CAP symbols and aborts unless the outcome is
// the library's: the status and bytes of ari_decompress, and a byte count
// consistent with the encoder's for the bytes decoded. Returns the status,
// or nothing when the cap ended a decode that had met no damage.
std::optional<decode_status> run_decode_target(std::span<const std::uint8_t> input);

}  // namespace ari::fuzz
