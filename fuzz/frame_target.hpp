// The frame fuzz target: arbitrary bytes taken as a stream of arz frames.
#pragma once

#include <cstdint>
#include <span>

namespace ari::fuzz {

// Frames with larger blocks are refused, which bounds the work per input.
inline constexpr std::uint32_t FRAME_BLOCK_CAP = 1u << 16;

// Decodes the input on one thread and aborts unless the outcome is sound:
// success or a format_error with a message (nothing else may escape); a
// stream that decodes also lists, its frames cover the input exactly and
// their content sizes add up to the output; and the output of each frame,
// coded again under that frame's header, decodes back to itself. Returns
// whether the input decoded. The same input is then decoded again with the
// header and block checks ignored, which must also end in success or a
// format_error, so that damaged payloads reach the block decoder.
bool run_frame_target(std::span<const std::uint8_t> input);

}  // namespace ari::fuzz
