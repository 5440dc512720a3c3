/* arz from C and other languages' foreign-function interfaces: checksummed
 * frames of ari-coded blocks (docs/arz-format.md), coded on several
 * threads, as whole buffers or as streams fed and drained piece by piece.
 *
 * Thread safety: the library keeps no global state of its own. Any
 * function may be called from several threads at once; a stream is used by
 * one thread at a time (any one, not necessarily the one that created it).
 * A thread count of 0 means one per hardware thread; concurrent calls share
 * one pool of worker threads (oneTBB's), so a count is an upper bound.
 *
 * Memory: a call holds about 6 bytes per raw byte of a block per thread
 * (4 MiB blocks by default), whatever the input's length; a stream adds
 * two buffers of ARZ_STREAM_BUFFER_SIZE bytes.
 *
 * libarz.so brings the codec and the C++ runtime along; a program linking
 * libarz.a statically also links libari.a, oneTBB, libxxhash,
 * libdivsufsort and the C++ runtime (`pkg-config --static --libs arz`).
 */
#ifndef ARZ_H
#define ARZ_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define ARZ_API __attribute__((visibility("default")))
#else
#define ARZ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum arz_status {
    ARZ_OK = 0,
    ARZ_STREAM_END = 1,           /* drain: all of the stream's output has been delivered */
    ARZ_ERROR_ARGUMENT = 2,       /* a null pointer where one is not allowed, or feeding after the end */
    ARZ_ERROR_PARAMETER = 3,      /* a level, model string or block size that cannot code */
    ARZ_ERROR_DST_TOO_SMALL = 4,  /* the output does not fit dst_capacity */
    ARZ_ERROR_FORMAT = 5,         /* decode: damaged, truncated or not arz data */
    ARZ_ERROR_NO_MEMORY = 6,
    ARZ_ERROR_INTERNAL = 7        /* a fault in the library; please report it */
} arz_status;

#define ARZ_MIN_LEVEL 1
#define ARZ_MAX_LEVEL 9
#define ARZ_DEFAULT_LEVEL 6
#define ARZ_MAX_BLOCK_SIZE (1u << 30)

/* The largest frame that n input bytes give in blocks of block_size (at
 * least 1): n, since a block that coding does not shrink is stored, plus
 * 512 bytes a frame and 64 a block. Version 1 of the format needs 45 bytes a
 * frame (header and end) and at most 25 a block header; the rest leaves
 * room for a model table in the frame header and more fields in each block
 * header, which later versions of the format add. */
#define ARZ_COMPRESS_BOUND(n, block_size) \
    ((n) + 512u + 64u * (((n) + (block_size) - 1u) / (block_size)))

/* ARZ_COMPRESS_BOUND(src_size, block_size); block_size 0 stands for the
 * smallest block size of any level, so the result fits every level. 0 when
 * block_size exceeds ARZ_MAX_BLOCK_SIZE or the bound does not fit a size_t. */
ARZ_API size_t arz_compress_bound(size_t src_size, uint32_t block_size);

/* Codes src[0..src_size) as one frame at `level` (ARZ_MIN_LEVEL ..
 * ARZ_MAX_LEVEL) on up to `threads` threads into dst, and sets *dst_size to
 * its length. src may be null when src_size is 0. A dst of
 * arz_compress_bound(src_size, 0) bytes always fits; otherwise a frame too
 * long gives ARZ_ERROR_DST_TOO_SMALL with *dst_size set to the size it
 * needs. dst's contents are unspecified after a failure. */
ARZ_API arz_status arz_compress(int level, unsigned threads, const void* src, size_t src_size, void* dst,
                                size_t dst_capacity, size_t* dst_size);

/* The same with every block coded under the model string `model` (as
 * `arz --model` takes it, e.g. "seed:adaptive" or "seed:blend,increment=128") in blocks of
 * block_size bytes (1 .. ARZ_MAX_BLOCK_SIZE); a dst of
 * arz_compress_bound(src_size, block_size) bytes always fits. */
ARZ_API arz_status arz_compress_model(const char* model, uint32_t block_size, unsigned threads, const void* src,
                                      size_t src_size, void* dst, size_t dst_capacity, size_t* dst_size);

/* ARZ_OK when arz_compress_model can code with this model string and block
 * size; otherwise ARZ_ERROR_PARAMETER with the reason in message, cut to
 * message_capacity - 1 bytes and always terminated when message_capacity >
 * 0. message may be null when message_capacity is 0. */
ARZ_API arz_status arz_check_model(const char* model, uint32_t block_size, char* message, size_t message_capacity);

/* The total content size the frames in src[0..src_size) state, into *size,
 * after checking their structure (headers, block headers, ends) but not
 * decoding them: ARZ_ERROR_FORMAT for anything that is not whole frames. */
ARZ_API arz_status arz_decompressed_size(const void* src, size_t src_size, uint64_t* size);

/* Decodes the frames src[0..src_size) (one or more, one after another, and
 * nothing after them) on up to `threads` threads into dst and sets *dst_size
 * to the number of bytes restored. Every block's checksum is checked before
 * its bytes are written to dst. Damage, truncation or bytes that are not arz
 * give ARZ_ERROR_FORMAT; a content longer than dst_capacity gives
 * ARZ_ERROR_DST_TOO_SMALL (arz_decompressed_size tells the size needed).
 * dst's contents are unspecified after a failure. */
ARZ_API arz_status arz_decompress(unsigned threads, const void* src, size_t src_size, void* dst,
                                  size_t dst_capacity, size_t* dst_size);

/* A short English phrase for a status (an arz_status value), never null: a
 * static string; an unknown value gives "unknown status". */
ARZ_API const char* arz_status_message(int status);

/* Streams, in zstd's and liblzma's manner: create, feed input, drain
 * output, end the input, drain to ARZ_STREAM_END, free. A stream codes on
 * worker threads of its own between the calls, so feeding and draining
 * overlap with the coding. The output is the same bytes that the
 * whole-buffer calls give for the same input. */
typedef struct arz_stream arz_stream;

/* The size of each of a stream's two buffers (input and output). */
#define ARZ_STREAM_BUFFER_SIZE (1u << 20)

/* A stream that codes one frame at `level`, or under `model` in blocks of
 * block_size, into *stream. ARZ_ERROR_PARAMETER for a level, model string
 * or block size that cannot code, and then *stream is null. */
ARZ_API arz_status arz_compressor_create(int level, unsigned threads, arz_stream** stream);
ARZ_API arz_status arz_compressor_create_model(const char* model, uint32_t block_size, unsigned threads,
                                               arz_stream** stream);

/* A stream that decodes frames, one after another, into *stream. */
ARZ_API arz_status arz_decompressor_create(unsigned threads, arz_stream** stream);

/* Takes up to src_size bytes of src and sets *consumed to how many it took.
 * Blocks until it takes at least one byte, unless the output must be
 * drained first (then *consumed may be 0): call arz_stream_drain and feed
 * the rest. Returns the stream's error once it has failed, and
 * ARZ_ERROR_ARGUMENT after arz_stream_end. */
ARZ_API arz_status arz_stream_feed(arz_stream* stream, const void* src, size_t src_size, size_t* consumed);

/* The input is complete: no feed may follow. A decompressor whose input ends
 * inside a frame then fails with ARZ_ERROR_FORMAT. */
ARZ_API arz_status arz_stream_end(arz_stream* stream);

/* Copies up to dst_capacity bytes of output into dst and sets *produced to
 * how many. Blocks until there is output, or the stream needs more input
 * (then ARZ_OK with *produced possibly 0: feed it, or end it), or it is done.
 * ARZ_STREAM_END once the input has ended and every output byte has been
 * delivered, this call's included; with dst_capacity 0 it waits the same way,
 * so it also tells whether a full dst took the whole output. After a
 * failure, the output produced before it is delivered first, then the error
 * is returned. */
ARZ_API arz_status arz_stream_drain(arz_stream* stream, void* dst, size_t dst_capacity, size_t* produced);

/* What went wrong, in one line (for a decoder, where: e.g. "frame 1 block 3
 * (at byte 4136): raw checksum mismatch"), or "" while nothing has. Valid
 * until the next call on the stream. */
ARZ_API const char* arz_stream_error_message(arz_stream* stream);

/* Stops the stream's threads, whatever its state, and releases it. A null
 * stream is ignored. */
ARZ_API void arz_stream_free(arz_stream* stream);

#ifdef __cplusplus
}
#endif

#endif /* ARZ_H */
