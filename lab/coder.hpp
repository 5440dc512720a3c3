// A row of compare: something that codes a whole file in memory and
// restores it. The ari variants and the peer compressors (peers.hpp) are
// all coders, so measurement, scheduling and reports treat them alike; a new
// container or peer is one more function returning a coder.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ari/variant_settings.hpp"
#include "models/model_choice.hpp"

namespace arilab {

struct coder {
    std::string codec;    // "ari", "bwt+ari", "bzip2"
    std::string level;    // as the codec's own tool spells it: "adaptive", "9", "9e", "19-long"
    std::string library;  // what ran, with its version: "libbz2 1.0.8", "ari 0.1.0 (avx2)"
    // Seconds per input byte, roughly, so the longest jobs can start first
    // before anything has been measured.
    double cost_hint;
    std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> input)> compress;
    // Restores `coded` into `out` (replaced), told the original size as
    // in-memory benchmarks are; returns "" or what went wrong. Reads nothing
    // outside `coded`; a wrong size or damage is an error, never a crash.
    std::function<std::string(std::span<const std::uint8_t> coded, std::size_t original_size,
                              std::vector<std::uint8_t>& out)>
        decompress;
    // The ari model path its coding runs ("avx2", "portable" or "plain", as
    // the codec picks it for the settings); empty for a coder without the
    // ari model.
    std::string model_path{};
};

// An ari variant coding the file as it is: the whole ari file.
// With `block_sort`, the coder of the text: forward_bwt, the ari file of the
// transformed bytes, then the 4-byte primary index (little-endian), so that
// its time includes the transform and its size the index; decompress undoes
// both.
coder ari_coder(const std::string& name, const ari::variant_settings& settings, bool block_sort);

// Any model family's coder (models/): the family's coded bytes, which
// decode under the original size compare knows. Codec "FAMILY" (or
// "bwt+FAMILY" with `block_sort`, adding the transform and its 4-byte
// index as ari_coder does), level the model string after the family ("default"
// when it is the family's defaults). For the seed family the bytes are
// the ari file, as ari_coder's.
coder model_coder(const ari::models::model_choice& model, bool block_sort);

// Bytes the block-sorting coder adds after the ari file.
inline constexpr std::size_t PRIMARY_INDEX_BYTES = 4;

}  // namespace arilab
