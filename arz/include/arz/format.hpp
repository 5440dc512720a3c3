// The arz frame, version 1 (docs/arz-format.md has it byte by byte):
//
//   frame header  28 bytes: magic, version, flags (bit 0: blocks are
//                 block-sorted), checksum kind, the full coder settings, the
//                 block size, and a 32-bit check of those 24 bytes
//   blocks        each: type (coded or stored), raw length, payload length,
//                 the primary index (coded blocks of a sorted frame only),
//                 XXH3-64 of the raw bytes, a 32-bit check of the block's
//                 header and payload, then the payload: an ari file exactly
//                 as ari_compress writes it, or the raw bytes
//   frame end     type 0, the content size (64 bits) and XXH3-64 of the content
//
// Every integer is little-endian, written with explicit shifts. A block holds
// 1..block_size raw bytes; a coded payload is an ari file strictly shorter than
// its raw bytes (else the block is stored), so no payload exceeds block_size
// and every block moves the reader forward by at least 22 bytes.
//
// Two checks per block, because they catch different faults: the block check
// covers every stored byte, so it sees damage that the range decoder cannot
// (its first byte and the low bits of its flush do not change the symbols);
// the raw checksum covers the decoded bytes, so it sees a wrong decode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "ari/variant_settings.hpp"

namespace arz {

inline constexpr std::array<std::uint8_t, 4> MAGIC{0x61, 0x72, 0x7A, 0x1A};  // "arz" then 0x1A
inline constexpr std::uint8_t FORMAT_VERSION = 1;
inline constexpr std::uint8_t CHECK_XXH3_64 = 1;  // the only checksum kind of version 1
inline constexpr std::uint8_t FLAG_BLOCK_SORTED = 0x01;

inline constexpr std::size_t FRAME_HEADER_BYTES = 28;
inline constexpr std::size_t FRAME_END_BYTES = 17;
inline constexpr std::size_t BLOCK_HEADER_BYTES = 21;  // plus 4 for a primary index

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
    ari::variant_settings settings = ari::adaptive_settings;
    bool block_sorted = true;
    std::uint32_t block_size = DEFAULT_BLOCK_SIZE;
};

struct block_header {
    std::uint8_t type = BLOCK_CODED;  // BLOCK_CODED or BLOCK_STORED
    std::uint32_t raw_length = 0;
    std::uint32_t payload_length = 0;
    std::uint32_t primary_index = 0;  // present on disk for coded blocks of sorted frames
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

std::array<std::uint8_t, FRAME_HEADER_BYTES> write_frame_header(const frame_params& p);

// Checks everything the header states (magic, version, header check, flags,
// checksum kind, block size in 1..max_block_size, settings within their
// exact ranges) and throws format_error naming the first fault.
// With verify_check false the header check is not compared (the fields still are).
frame_params read_frame_header(std::span<const std::uint8_t, FRAME_HEADER_BYTES> bytes,
                               std::uint32_t max_block_size = MAX_BLOCK_SIZE, bool verify_check = true);

// The on-disk size of a block header of this type in a frame of these params.
std::size_t block_header_bytes(const frame_params& p, std::uint8_t type);

inline constexpr std::size_t MAX_BLOCK_HEADER_BYTES = BLOCK_HEADER_BYTES + 4;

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
// payload as long as its raw bytes, a coded one of 9 bytes or more and shorter,
// a primary index in 1..raw_length. Returns a description of the first fault.
std::optional<std::string> read_block_header(const frame_params& p, std::uint8_t type,
                                             std::span<const std::uint8_t> rest, block_header& h);

std::array<std::uint8_t, FRAME_END_BYTES> write_frame_end(const frame_end& e);
frame_end read_frame_end(std::span<const std::uint8_t, FRAME_END_BYTES - 1> rest);

std::uint64_t checksum(std::span<const std::uint8_t> data);

}  // namespace arz
