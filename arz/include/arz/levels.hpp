// Compression levels, as zstd's and xz's: each a choice of model, block size
// and effort, from the measured table in docs/arz.md. Callers that take a
// level or a model string (the command line, arz.h, the Python package)
// build their options here and then set threads and limits.
#pragma once

#include <string_view>

#include "arz/stream.hpp"

namespace arz {

inline constexpr int MIN_LEVEL = 1;
inline constexpr int MAX_LEVEL = 9;
inline constexpr int DEFAULT_LEVEL = 3;  // docs/arz.md says why

// The options of `level`, a version 2 frame; std::invalid_argument outside
// MIN_LEVEL..MAX_LEVEL.
encode_options level_options(int level);

// Options of a version 2 frame that codes every block with the model string
// `model` (as the tools' --model takes it) in blocks of `block_size`;
// std::invalid_argument (what(): the fault) when the string or the block
// size cannot be coded.
encode_options model_options(std::string_view model, std::uint32_t block_size = DEFAULT_BLOCK_SIZE);

}  // namespace arz
