// Files coded by any model family, for compress and decompress --model. A
// seed-family file is the ari file itself (which begins with its length);
// every other family's file is the block's length, 4 bytes little-endian,
// then the family's coded bytes.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "models/model_choice.hpp"

namespace arilab {

// -s/--set/--variant SETTINGS (the seed family's settings) or --model MODEL,
// exactly one of them, both checked while parsing. The strings must outlive
// the parse.
void add_model_options(CLI::App& cmd, std::string& settings, std::string& model, const std::string& role);

// The model the two options name: --model's model string, or the seed family under
// the settings string.
ari::models::model_choice chosen_model(const std::string& settings, const std::string& model);

// Requires input.size() <= ari::models::MAX_BLOCK_BYTES (throws lab_error for `shown` otherwise).
std::vector<std::uint8_t> encode_model_file(const ari::models::model_choice& m, std::span<const std::uint8_t> input,
                                            const std::string& shown);

// Empty on success; otherwise what the decoder found.
std::string decode_model_file(const ari::models::model_choice& m, std::span<const std::uint8_t> file,
                              std::vector<std::uint8_t>& out);

}  // namespace arilab
