// arz.h's whole-buffer calls, over compress_stream and decompress_stream
// with the caller's buffers as source and sink, so no byte is copied twice.
#include <arz/arz.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "arz/format.hpp"
#include "arz/levels.hpp"
#include "arz/stream.hpp"
#include "c_status.hpp"

namespace {

using arz::capi::guarded;

// arz.h spells these limits as plain C macros, so the build stops here if one drifts from its C++
// constant.
static_assert(ARZ_MIN_LEVEL == arz::MIN_LEVEL && ARZ_MAX_LEVEL == arz::MAX_LEVEL &&
              ARZ_DEFAULT_LEVEL == arz::DEFAULT_LEVEL && ARZ_MAX_BLOCK_SIZE == arz::MAX_BLOCK_SIZE);
// The bound's room: version 1's frame and its largest block header.
static_assert(arz::FRAME_HEADER_BYTES + arz::FRAME_END_BYTES <= 512 && arz::MAX_BLOCK_HEADER_BYTES <= 64);

// Writes into the caller's buffer. Past its end an encoder's sink counts on,
// so the caller learns the size needed; a decoder's stops the decode.
struct span_sink final : arz::byte_sink {
    std::span<std::uint8_t> out;
    bool stop_when_full;
    // Counts the bytes offered, not the bytes stored, so for an encoder it can pass out.size().
    std::uint64_t count = 0;

    span_sink(void* dst, std::size_t capacity, bool stop)
        : out(static_cast<std::uint8_t*>(dst), capacity), stop_when_full(stop) {}
    void write(const std::uint8_t* data, std::size_t n) override {
        // Checking n first keeps the subtraction from wrapping. With a capacity of 10 and count at
        // 8, a write of 3 fails the test (8 > 7), so nothing is copied and count becomes 11. From
        // then on no write fits, so no later piece lands after a gap.
        if (n <= out.size() && count <= out.size() - n) {
            // memcpy needs valid pointers even for 0 bytes, and out.data() is null when the caller
            // passed a null dst with capacity 0.
            if (n != 0) std::memcpy(out.data() + count, data, n);
        } else if (stop_when_full) {
            // Unwinds through decompress_stream to guarded, which returns ARZ_ERROR_DST_TOO_SMALL.
            throw arz::capi::output_full();
        }
        count += n;
    }
};

std::span<const std::uint8_t> bytes(const void* p, std::size_t n) { return {static_cast<const std::uint8_t*>(p), n}; }

// A null buffer is accepted only with a size of 0. dst_size has no such exception, because the
// length is reported through it.
bool buffers_ok(const void* src, std::size_t src_size, const void* dst, std::size_t dst_capacity,
                const std::size_t* dst_size) {
    return dst_size && (src || src_size == 0) && (dst || dst_capacity == 0);
}

// Runs the whole coding even when dst is too small, because only the finished count tells the size
// needed. A 140-byte frame with a capacity of 100 sets *dst_size to 140 and returns
// ARZ_ERROR_DST_TOO_SMALL. An exception leaves *dst_size as it was.
arz_status compress(arz::encode_options options, unsigned threads, const void* src, std::size_t src_size,
                    void* dst, std::size_t dst_capacity, std::size_t* dst_size) {
    options.threads = threads;
    arz::span_byte_source in(bytes(src, src_size));
    span_sink out(dst, dst_capacity, false);
    arz::compress_stream(in, out, options);
    *dst_size = static_cast<std::size_t>(out.count);
    return out.count > dst_capacity ? ARZ_ERROR_DST_TOO_SMALL : ARZ_OK;
}

// Empty when arz_compress_model can code with these; else the reason.
std::string model_problem(const char* model, std::uint32_t block_size) {
    std::string problem = arz::block_size_problem(block_size);
    if (problem.empty()) {
        try {
            // Called only for the exception it throws on a model it rejects; the options are
            // dropped. Exceptions of other types pass on to the guarded call in arz_check_model,
            // so running out of memory is not reported as a bad model.
            arz::model_options(model, block_size);
        } catch (const std::invalid_argument& e) {
            problem = e.what();
        }
    }
    return problem;
}

// Smaller blocks mean more block headers, so the smallest size gives the largest bound, one that
// holds for every level.
std::uint32_t smallest_level_block_size() {
    std::uint32_t smallest = arz::MAX_BLOCK_SIZE;
    for (int level = arz::MIN_LEVEL; level <= arz::MAX_LEVEL; ++level)
        smallest = std::min(smallest, arz::level_options(level).frame.block_size);
    return smallest;
}

}  // namespace

extern "C" {

size_t arz_compress_bound(size_t src_size, uint32_t block_size) {
    if (block_size > ARZ_MAX_BLOCK_SIZE) return 0;
    if (block_size == 0) {
        // This function returns a size, not a status, so it cannot use guarded; the exception is
        // stopped here and becomes 0, the value that means no bound.
        try {
            block_size = smallest_level_block_size();
        } catch (...) {
            return 0;
        }
    }
    // Rounds up without forming src_size + block_size - 1, which could wrap. 10,000,000 bytes in
    // blocks of 4,194,304 give 2 full blocks and a remainder, so 3, and a bound of 10,000,000 + 3
    // * 64 + 512 = 10,000,704. An empty input has 0 blocks and a bound of 512.
    const size_t blocks = src_size / block_size + (src_size % block_size != 0);
    size_t bound = 0;
    if (__builtin_mul_overflow(blocks, size_t{64}, &bound) || __builtin_add_overflow(bound, src_size, &bound) ||
        __builtin_add_overflow(bound, size_t{512}, &bound))
        return 0;
    return bound;
}

arz_status arz_compress(int level, unsigned threads, const void* src, size_t src_size, void* dst,
                        size_t dst_capacity, size_t* dst_size) {
    if (!buffers_ok(src, src_size, dst, dst_capacity, dst_size)) return ARZ_ERROR_ARGUMENT;
    return guarded([&] {
        // level_options is evaluated inside the lambda so that an exception from it becomes a
        // status and does not cross the C boundary.
        return compress(arz::level_options(level), threads, src, src_size, dst, dst_capacity, dst_size);
    });
}

arz_status arz_compress_model(const char* model, uint32_t block_size, unsigned threads, const void* src,
                              size_t src_size, void* dst, size_t dst_capacity, size_t* dst_size) {
    if (!model || !buffers_ok(src, src_size, dst, dst_capacity, dst_size)) return ARZ_ERROR_ARGUMENT;
    return guarded([&] {
        if (!arz::block_size_problem(block_size).empty()) return ARZ_ERROR_PARAMETER;
        return compress(arz::model_options(model, block_size), threads, src, src_size, dst, dst_capacity,
                        dst_size);
    });
}

arz_status arz_check_model(const char* model, uint32_t block_size, char* message, size_t message_capacity) {
    if (!model || (!message && message_capacity != 0)) return ARZ_ERROR_ARGUMENT;
    std::string problem;
    // problem stays empty if model_problem throws, so the caller then gets an error status with an
    // empty message.
    const arz_status status = guarded([&] {
        problem = model_problem(model, block_size);
        return problem.empty() ? ARZ_OK : ARZ_ERROR_PARAMETER;
    });
    // copy_message computes capacity - 1, so a capacity of 0 must not reach it.
    if (message_capacity > 0) arz::capi::copy_message(problem, message, message_capacity);
    return status;
}

arz_status arz_decompressed_size(const void* src, size_t src_size, uint64_t* size) {
    if (!size || (!src && src_size != 0)) return ARZ_ERROR_ARGUMENT;
    return guarded([&] {
        arz::span_byte_source in(bytes(src, src_size));
        std::uint64_t total = 0;
        // Adds up what each frame states, so frames of 100 and 50 bytes give 150. *size is written
        // only after the loop, so a list_stream that throws leaves it untouched.
        for (const arz::frame_listing& f : arz::list_stream(in)) total += f.content_size;
        *size = total;
        return ARZ_OK;
    });
}

arz_status arz_decompress(unsigned threads, const void* src, size_t src_size, void* dst, size_t dst_capacity,
                          size_t* dst_size) {
    if (!buffers_ok(src, src_size, dst, dst_capacity, dst_size)) return ARZ_ERROR_ARGUMENT;
    return guarded([&] {
        arz::decode_options options;
        options.threads = threads;
        arz::span_byte_source in(bytes(src, src_size));
        // Stopping at the first write that does not fit saves decoding the rest. *dst_size is then
        // not set, unlike in arz_compress; arz_decompressed_size gives the size instead.
        span_sink out(dst, dst_capacity, true);
        arz::decompress_stream(in, out, options);
        *dst_size = static_cast<std::size_t>(out.count);
        return ARZ_OK;
    });
}

// Takes an int so that foreign callers can pass any value; one without a case leaves the switch
// and gets the last string.
const char* arz_status_message(int status) {
    switch (status) {
        case ARZ_OK: return "ok";
        case ARZ_STREAM_END: return "end of the stream";
        case ARZ_ERROR_ARGUMENT: return "a null pointer where a buffer or stream is needed, or input after the end";
        case ARZ_ERROR_PARAMETER: return "a level, model string or block size that cannot code";
        case ARZ_ERROR_DST_TOO_SMALL: return "the output buffer is too small";
        case ARZ_ERROR_FORMAT: return "not arz data, or damaged or truncated";
        case ARZ_ERROR_NO_MEMORY: return "out of memory";
        case ARZ_ERROR_INTERNAL: return "internal error in the arz library";
    }
    return "unknown status";
}

}  // extern "C"
