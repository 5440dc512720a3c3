// arz.h's streams: compress_stream or decompress_stream running on a thread
// of the stream's own, reading and writing through a stream_pipe, so the
// format stays the library's alone.
#include <arz/arz.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "arz/format.hpp"
#include "arz/levels.hpp"
#include "arz/stream.hpp"
#include "c_status.hpp"
#include "stream_pipe.hpp"

// Lives on the heap and is never moved, because the coder thread holds a reference to pipe from
// start until it is joined.
struct arz_stream {
    arz::capi::stream_pipe pipe{ARZ_STREAM_BUFFER_SIZE};
    std::thread coder;
    std::string message;  // the last error_message, kept for the caller's pointer

    // Cancel must come before join: the coder may be blocked in the pipe's read or write, and join
    // would then wait forever. The join must come before the members go, since the coder uses pipe
    // and destroying a joinable std::thread terminates the program. If the thread never started,
    // there is nothing to join.
    ~arz_stream() {
        pipe.cancel();
        if (coder.joinable()) coder.join();
    }
};

namespace {

using arz::capi::guarded;

using stream_options = std::variant<arz::encode_options, arz::decode_options>;

// The body of the coder thread. No exception may leave it, as that would terminate the program, so
// each outcome is recorded in the pipe, where feed and drain find it: finish after the last write,
// or fail with a status and message.
void code(arz::capi::stream_pipe& pipe, const stream_options& options) {
    try {
        arz::capi::pipe_source in(pipe);
        arz::capi::pipe_sink out(pipe);
        if (const auto* e = std::get_if<arz::encode_options>(&options))
            arz::compress_stream(in, out, *e);
        else
            arz::decompress_stream(in, out, std::get<arz::decode_options>(options));
        pipe.finish();
    } catch (const arz::capi::stream_cancelled&) {
        // Freed: nobody reads the outcome.
    } catch (...) {
        std::string message;
        const arz_status status = arz::capi::current_exception_status(message);
        pipe.fail(status, std::move(message));
    }
}

arz_status start(stream_options options, arz_stream** stream) {
    auto s = std::make_unique<arz_stream>();
    // The thread gets its own copy of options, since start returns while coding goes on, but a
    // reference to the pipe, which holds a mutex and cannot be copied. If the thread cannot be
    // created, the exception frees s and *stream stays null.
    s->coder = std::thread(code, std::ref(s->pipe), std::move(options));
    *stream = s.release();
    return ARZ_OK;
}

arz_status start_compressor(arz::encode_options options, unsigned threads, arz_stream** stream) {
    options.threads = threads;
    return start(std::move(options), stream);
}

}  // namespace

extern "C" {

arz_status arz_compressor_create(int level, unsigned threads, arz_stream** stream) {
    if (!stream) return ARZ_ERROR_ARGUMENT;
    *stream = nullptr;
    // The options are built on the caller's thread, so a bad level is reported by this call and
    // not later by feed or drain.
    return guarded([&] { return start_compressor(arz::level_options(level), threads, stream); });
}

arz_status arz_compressor_create_model(const char* model, uint32_t block_size, unsigned threads,
                                       arz_stream** stream) {
    if (!stream) return ARZ_ERROR_ARGUMENT;
    *stream = nullptr;
    if (!model) return ARZ_ERROR_ARGUMENT;
    return guarded([&] {
        if (!arz::block_size_problem(block_size).empty()) return ARZ_ERROR_PARAMETER;
        return start_compressor(arz::model_options(model, block_size), threads, stream);
    });
}

arz_status arz_decompressor_create(unsigned threads, arz_stream** stream) {
    if (!stream) return ARZ_ERROR_ARGUMENT;
    *stream = nullptr;
    return guarded([&] {
        arz::decode_options options;
        options.threads = threads;
        return start(options, stream);
    });
}

arz_status arz_stream_feed(arz_stream* stream, const void* src, size_t src_size, size_t* consumed) {
    if (!stream || !consumed || (!src && src_size != 0)) return ARZ_ERROR_ARGUMENT;
    return guarded([&] { return stream->pipe.feed(static_cast<const std::uint8_t*>(src), src_size, *consumed); });
}

arz_status arz_stream_end(arz_stream* stream) {
    if (!stream) return ARZ_ERROR_ARGUMENT;
    return guarded([&] { return stream->pipe.end(); });
}

arz_status arz_stream_drain(arz_stream* stream, void* dst, size_t dst_capacity, size_t* produced) {
    if (!stream || !produced || (!dst && dst_capacity != 0)) return ARZ_ERROR_ARGUMENT;
    return guarded([&] { return stream->pipe.drain(static_cast<std::uint8_t*>(dst), dst_capacity, *produced); });
}

const char* arz_stream_error_message(arz_stream* stream) {
    if (!stream) return "";
    try {
        // Copied under the pipe's lock into the stream's own string, because the coder may set the
        // pipe's message at any moment. The next call here overwrites the copy.
        stream->message = stream->pipe.error_message();
    } catch (...) {
        return "out of memory";
    }
    return stream->message.c_str();
}

// Blocks until the coder thread has ended, which the destructor waits for.
void arz_stream_free(arz_stream* stream) { delete stream; }

}  // extern "C"
