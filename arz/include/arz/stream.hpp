// Frames coded and decoded as streams, block by block, on a bounded ordered
// pipeline: one stage reads blocks in order, a parallel stage codes them, one
// stage writes them in order. At most `2 * threads` blocks are in flight, so
// memory stays bounded by the thread count and the block size, whatever the
// length of the stream (see memory_bound).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "arz/format.hpp"

namespace arz {

// A source returns fewer bytes than asked only at its end; errors throw.
struct byte_source {
    virtual ~byte_source() = default;
    virtual std::size_t read(std::uint8_t* buf, std::size_t n) = 0;
};

struct byte_sink {
    virtual ~byte_sink() = default;
    virtual void write(const std::uint8_t* data, std::size_t n) = 0;
};

struct span_byte_source final : byte_source {
    std::span<const std::uint8_t> data;
    explicit span_byte_source(std::span<const std::uint8_t> d) : data(d) {}
    std::size_t read(std::uint8_t* buf, std::size_t n) override;
};

struct vector_byte_sink final : byte_sink {
    std::vector<std::uint8_t> data;
    void write(const std::uint8_t* d, std::size_t n) override { data.insert(data.end(), d, d + n); }
};

// Called from the ordered output stage after each block: bytes read and
// written so far.
using progress_fn = std::function<void(std::uint64_t in, std::uint64_t out)>;

struct encode_options {
    // Must satisfy frame_problem. In version 2 every block is coded with
    // each model of the table and keeps the shortest.
    frame_params frame;
    unsigned threads = 1;  // 0: one per hardware thread
    // At most this many bytes (0: no limit): the thread count is lowered
    // until memory_bound fits, and a block that would need more than the
    // limit on one thread is refused (memory_limit_error).
    std::uint64_t memory_limit = 0;
    // The input's length when known (0: unknown): blocks no longer than it
    // need less memory, so more threads may fit the limit.
    std::uint64_t input_size = 0;
    progress_fn progress;
};

struct decode_options {
    unsigned threads = 1;                       // 0: one per hardware thread
    std::uint32_t max_block_size = MAX_BLOCK_SIZE;  // frames with larger blocks are refused
    // At most this many bytes (0: no limit), as for encoding: each frame's
    // thread count is lowered to fit, and a block that needs more than the
    // limit on one thread is refused before its payload is read.
    std::uint64_t memory_limit = 0;
    // Skips the header and block checks (every field is still validated, and
    // the raw and content checksums still compared): lets a fuzzer reach the
    // block decoder with damaged payloads.
    bool ignore_checks = false;
    progress_fn progress;
};

struct stream_totals {
    std::uint64_t in = 0;
    std::uint64_t out = 0;
    std::uint64_t frames = 0;
};

// A memory limit that even one thread cannot meet. what(): the need and
// the limit ("a block of 1 GiB needs 6.0 GiB of memory, more than the
// limit of 4 GiB").
struct memory_limit_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes one frame holding all of `in`. Throws std::invalid_argument for a
// frame that frame_problem refuses (what(): its message).
stream_totals compress_stream(byte_source& in, byte_sink& out, const encode_options& options);

// Decodes one frame or more, written one after another, and requires the
// source to end right after the last. Checks every block's checksum before
// writing it, and the content size and checksum at every frame end. Throws
// format_error (or memory_limit_error) on the first fault in stream order
// (what(): where and what, e.g. "frame 1 block 3 (at byte 4136): raw
// checksum mismatch"); blocks before it have been written. Allocates at
// most about memory_bound(threads, block size) whatever the input, and
// within options.memory_limit when one is set.
stream_totals decompress_stream(byte_source& in, byte_sink& out, const decode_options& options);

// The frames' structure without decoding: headers, blocks, ends. Checks the
// same structure as decompress_stream (not the checksums).
struct frame_listing {
    frame_params params;
    std::uint64_t offset = 0;        // of the frame header in the stream
    std::uint64_t frame_bytes = 0;   // header to end, inclusive
    std::uint64_t content_size = 0;
    std::uint64_t content_checksum = 0;
    std::uint64_t coded_blocks = 0;
    std::uint64_t stored_blocks = 0;
    std::vector<block_header> blocks;  // every block, in order
};
std::vector<frame_listing> list_stream(byte_source& in);

// Blocks in flight, and the bytes a coder or decoder may hold at once: each
// of `threads` workers worker_bytes_per_byte(frame) per raw byte of its
// block and the tables of the largest of the frame's models, each block
// waiting between stages at most 1 byte per raw byte (its input or its
// output), plus MEMORY_OVERHEAD for the program and its libraries
// (measured: 4.6 MiB on one thread, 9 MiB on 15 with one block). The frame
// defaults to version 1's.
inline constexpr std::uint64_t MEMORY_OVERHEAD = 16u << 20;
unsigned pipeline_tokens(unsigned threads);
std::uint64_t memory_bound(unsigned threads, std::uint32_t block_size, const frame_params& frame = {});

// A worker's bytes per raw byte: 6 in version 1 (input, transform and the
// sort's 4-byte suffix array; when decoding, the ari output, the restored
// block and the inverse transform's 4-byte table); 7 in a sorted frame of
// several pieces: the block sort now takes the pieces' rows from its
// suffix array's pass and needs the same 6, and the seventh byte is kept
// as room for the sort's work space, which is allocated in huge pages.
std::uint64_t worker_bytes_per_byte(const frame_params& frame);
// The most any of the frame's models holds in tables while it codes or
// decodes a block, whatever the block's length (0 in version 1, within
// MEMORY_OVERHEAD).
std::uint64_t model_table_bytes(const frame_params& frame);

// Resolves 0 to the number of hardware threads.
unsigned effective_threads(unsigned threads);

// The most threads, up to effective_threads(threads), whose memory_bound
// for blocks of `block_size` is within `limit` (0: no limit); at least 1.
unsigned threads_within(unsigned threads, std::uint32_t block_size, std::uint64_t limit,
                        const frame_params& frame = {});

// In-memory wrappers, for tests and small data.
std::vector<std::uint8_t> compress_bytes(std::span<const std::uint8_t> data, const encode_options& options);
std::vector<std::uint8_t> decompress_bytes(std::span<const std::uint8_t> frames,
                                           const decode_options& options = {});

}  // namespace arz
