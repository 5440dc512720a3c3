// The arz frame (docs/arz-format.md has both versions byte by byte):
//
//   frame header  version 1: 28 bytes: magic, version, flags (bit 0: blocks
//                 are block-sorted), checksum kind, the full coder settings,
//                 the block size, and a 32-bit check of those 24 bytes.
//                 Version 2: magic, version, flags, checksum kind, the
//                 number of pieces the block sort records, the block size,
//                 then a table of 1..MAX_MODELS models (family name and
//                 parameter values) and a 32-bit check of all before it
//   blocks        each: type (coded or stored), raw length, payload length,
//                 in version 2 the index of the model that coded it (coded
//                 blocks only), the primary index and in version 2 the
//                 pieces' rows (coded blocks of a sorted frame only),
//                 XXH3-64 of the raw bytes, a 32-bit check of the block's
//                 header and payload, then the payload: the model's output
//                 (in version 1 an ari file exactly as ari_compress writes
//                 it), or the raw bytes
//   frame end     type 0, the content size (64 bits) and XXH3-64 of the content
//
// Every integer is little-endian, written with explicit shifts. A block holds
// 1..block_size raw bytes; a coded payload is strictly shorter than its raw
// bytes (else the block is stored), so no payload exceeds block_size and
// every block moves the reader forward by at least 22 bytes.
//
// Two checks per block, because they catch different faults: the block check
// covers every stored byte, so it sees damage that a decoder cannot (the
// range coder's first byte and the low bits of its flush do not change the
// symbols); the raw checksum covers the decoded bytes, so it sees a wrong
// decode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "ari/variant_settings.hpp"
#include "models/model_choice.hpp"

namespace arz {

inline constexpr std::array<std::uint8_t, 4> MAGIC{0x61, 0x72, 0x7A, 0x1A};  // "arz" then 0x1A
inline constexpr std::uint8_t FORMAT_VERSION = 2;  // the newest; a decoder reads 1 and 2
inline constexpr std::uint8_t CHECK_XXH3_64 = 1;  // the only checksum kind
inline constexpr std::uint8_t FLAG_BLOCK_SORTED = 0x01;

inline constexpr std::size_t FRAME_HEADER_BYTES = 28;  // of version 1
inline constexpr std::size_t FRAME_END_BYTES = 17;
inline constexpr std::size_t BLOCK_HEADER_BYTES = 21;  // plus 4 for a primary index (version 1)

// Version 2's limits: the model table stays small, and a family name or a
// value list that a header states is bounded before it is read.
inline constexpr std::size_t MAX_MODELS = 16;
inline constexpr std::size_t MAX_FAMILY_NAME = 32;
inline constexpr std::size_t MAX_MODEL_VALUES = 32;
inline constexpr unsigned MAX_PARTS = 8;  // the block sort's limit on pieces
inline constexpr unsigned DEFAULT_PARTS = 8;

inline constexpr std::uint8_t BLOCK_END = 0;  // the frame end's type byte
inline constexpr std::uint8_t BLOCK_CODED = 1;
inline constexpr std::uint8_t BLOCK_STORED = 2;

// The block sort indexes with signed 32-bit integers and the ari length field
// is 32 bits; 2^30 keeps a block's working memory (6 bytes per raw byte while
// sorting) within reach of ordinary machines.
inline constexpr std::uint32_t MAX_BLOCK_SIZE = 1u << 30;
inline constexpr std::uint32_t DEFAULT_BLOCK_SIZE = 4u << 20;

// Empty when `size` can be a frame's block size (1..MAX_BLOCK_SIZE);
// otherwise what is wrong, e.g. "block size 0 outside 1..1073741824". The
// encoder, the frame header's reader and the command line all ask this.
std::string block_size_problem(std::uint64_t size);

// The header's view of the frame: what a decoder needs and nothing else.
struct frame_params {
    ari::variant_settings settings = ari::adaptive_settings;  // version 1: every coded block's
    bool block_sorted = true;
    std::uint32_t block_size = DEFAULT_BLOCK_SIZE;
    std::uint8_t version = 1;
    // Version 2: the pieces each sorted block records rows for (1..MAX_PARTS,
    // 1 when the frame is not sorted), and the models blocks name by index.
    unsigned parts = 1;
    std::vector<ari::models::model_choice> models;
};

struct block_header {
    std::uint8_t type = BLOCK_CODED;  // BLOCK_CODED or BLOCK_STORED
    std::uint32_t raw_length = 0;
    std::uint32_t payload_length = 0;
    std::uint8_t model = 0;           // version 2, coded blocks: an index into frame_params::models
    std::uint32_t primary_index = 0;  // present on disk for coded blocks of sorted frames
    // Version 2, coded blocks of sorted frames: the row each later piece
    // starts from, parts - 1 of them.
    std::array<std::uint32_t, MAX_PARTS - 1> part_rows{};
    std::uint64_t checksum = 0;       // XXH3-64 of the raw bytes
    std::uint32_t check = 0;          // block_check of the header bytes before it and the payload
};

struct frame_end {
    std::uint64_t content_size = 0;
    std::uint64_t content_checksum = 0;  // XXH3-64 of the whole content
};

// A frame that cannot be decoded: damaged, truncated, foreign, or beyond the
// decoder's limits. what() is one line without the file name.
struct format_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Empty when `p` can be written: version 1 with settings within their exact
// ranges, or version 2 with 1..MAX_MODELS models that their families accept
// (values within 32 signed bits) and parts in 1..MAX_PARTS (1 unsorted);
// otherwise what is wrong. The block size is block_size_problem's.
std::string frame_problem(const frame_params& p);

// Requires frame_problem(p) empty.
std::vector<std::uint8_t> write_frame_header(const frame_params& p);

// Fills all n bytes of buf from the stream, or throws.
using header_input = std::function<void(std::uint8_t* buf, std::size_t n)>;

// Reads a header of version 1 or 2 through `in`, bounding every length it
// states before reading what it counts, and checks everything the header
// states (magic, version, header check, flags, checksum kind, block size in
// 1..max_block_size, parts, every model's family, value count and values)
// and throws format_error naming the first fault. With verify_check false
// the header check is not compared (the fields still are).
frame_params read_frame_header(const header_input& in, std::uint32_t max_block_size = MAX_BLOCK_SIZE,
                               bool verify_check = true);

// The on-disk size of a block header of this type in a frame of these params.
std::size_t block_header_bytes(const frame_params& p, std::uint8_t type);

inline constexpr std::size_t MAX_BLOCK_HEADER_BYTES = BLOCK_HEADER_BYTES + 1 + 4 * MAX_PARTS;

// Writes block_header_bytes(p, h.type) bytes into out (room for
// MAX_BLOCK_HEADER_BYTES), the check computed from them and `payload`.
std::size_t write_block_header(const frame_params& p, const block_header& h,
                               std::span<const std::uint8_t> payload, std::uint8_t* out);

// The low 32 bits of XXH3-64 of the payload, seeded with XXH3-64 of the
// header's bytes before its check field.
std::uint32_t block_check(std::span<const std::uint8_t> header_before_check,
                          std::span<const std::uint8_t> payload);

// Reads the fields after the type byte (`rest`: block_header_bytes - 1 bytes)
// and checks them against the frame: raw length in 1..block_size, a stored
// payload as long as its raw bytes, a coded one shorter (version 1: of 9
// bytes or more), a model index within the table, a primary index in
// 1..raw_length and part rows in 0..raw_length. Returns a description of the
// first fault.
std::optional<std::string> read_block_header(const frame_params& p, std::uint8_t type,
                                             std::span<const std::uint8_t> rest, block_header& h);

std::array<std::uint8_t, FRAME_END_BYTES> write_frame_end(const frame_end& e);
frame_end read_frame_end(std::span<const std::uint8_t, FRAME_END_BYTES - 1> rest);

std::uint64_t checksum(std::span<const std::uint8_t> data);

}  // namespace arz
