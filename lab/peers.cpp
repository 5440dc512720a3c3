/*
 * Wraps several general compression libraries as coder objects, so that they can be run and
 * compared through one interface. parse_peer_list splits a list such as "xz:9e,gzip", finds each
 * name in peer_table, and has that entry's make function read the level and call the matching
 * factory. Each factory fills in two callables that work on whole buffers in memory. Compressing
 * throws when it fails, while decompressing returns an empty string on success or a description of
 * what was wrong with the data, and throws std::bad_alloc when memory runs out.
 */
#include "peers.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <bzlib.h>
#include <fmt/format.h>
extern "C" {  // libbz3.h declares its functions without C linkage
#include <libbz3.h>
}
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#if ARILAB_WITH_ARZ
#include "arz/stream.hpp"
#include "codec/coding_loop.hpp"
#include "codec/model_path.hpp"
#include "ari/settings_string.hpp"
#include "machine_info.hpp"
#endif

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "codec/little_endian.hpp"

namespace arilab {

namespace {

using bytes = std::vector<std::uint8_t>;
using input_span = std::span<const std::uint8_t>;

// A whole number in lo..hi, the whole of `text`.
std::optional<int> level_number(std::string_view text, int lo, int hi) {
    int v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so "9x" yields 9 but leaves end short
    // of the text and is refused. Empty text and numbers too large for int come back as errors.
    // "09" is accepted as 9.
    if (error != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// A valid pointer even for an empty buffer: libbz2 refuses null ones.
char* nonnull(const std::uint8_t* p) {
    // Static, so the address stays valid after the return. It stands for buffers of length zero,
    // so its one byte is not part of any data.
    static char empty = 0;
    return p ? const_cast<char*>(reinterpret_cast<const char*>(p)) : &empty;
}

// For libraries that count bytes in 32 bits. It has to come before the casts to unsigned, which
// would otherwise wrap: 4294967295 bytes pass, and 4294967296 would become 0.
void need_32_bits(std::size_t n, const char* what) {
    if (n > std::numeric_limits<unsigned>::max()) throw std::length_error(std::string(what) + ": input too large");
}

// bzip2 ---------------------------------------------------------------------

std::string bzip2_version() {
    const std::string v = BZ2_bzlibVersion();  // "1.0.8, 13-Jul-2019"
    // Cuts at the comma, giving "libbz2 1.0.8". Without a comma, find returns npos and the whole
    // string stays.
    return "libbz2 " + v.substr(0, v.find(','));
}

// The level is bzip2's block size in units of 100,000 bytes, so 9 means blocks of 900,000. The
// zeros after it in the compress call ask for no diagnostics and the default work factor.
coder bzip2_coder(int level) {
    coder c{"bzip2", std::to_string(level), bzip2_version(), 1e-7, {}, {}};
    c.compress = [level](input_span in) {
        need_32_bits(in.size(), "bzip2");
        // bzip2's documented bound: 1% more than the input plus 600 bytes.
        bytes out(in.size() + in.size() / 100 + 600);
        // Goes in as the room available and comes back as the number of bytes written, which is
        // why the buffer is resized to it afterwards.
        auto size = static_cast<unsigned>(out.size());
        const int r = BZ2_bzBuffToBuffCompress(nonnull(out.data()), &size, nonnull(in.data()),
                                               static_cast<unsigned>(in.size()), level, 0, 0);
        if (r == BZ_MEM_ERROR) throw std::bad_alloc();
        if (r != BZ_OK) throw std::runtime_error(fmt::format("bzip2: compression failed ({})", r));
        out.resize(size);
        return out;
    };
    c.decompress = [](input_span coded, std::size_t original, bytes& out) {
        need_32_bits(std::max(coded.size(), original), "bzip2");
        // The room is exactly the expected size, so data that decodes to more ends in an error and
        // does not grow the buffer.
        out.assign(original, 0);
        auto size = static_cast<unsigned>(original);
        const int r = BZ2_bzBuffToBuffDecompress(nonnull(out.data()), &size, nonnull(coded.data()),
                                                 static_cast<unsigned>(coded.size()), 0, 0);
        if (r == BZ_MEM_ERROR) throw std::bad_alloc();
        // A stream that decodes to fewer bytes is still BZ_OK. The buffer is then cut to the real
        // length, and comparing it with the input is left to the caller.
        out.resize(size);
        return r == BZ_OK ? std::string() : fmt::format("libbz2 error {}", r);
    };
    return c;
}

// bzip3 ---------------------------------------------------------------------
// The file of the bzip3 tool: "BZ3v1", the block size, then per block its
// coded size, its input size (both 32-bit little-endian) and its bytes.

constexpr std::int32_t BZ3_MIN_BLOCK = 65 * 1024;
// 535,822,336 bytes, which still fits the signed 32-bit sizes that the library takes.
constexpr std::int32_t BZ3_MAX_BLOCK = 511 * 1024 * 1024;
// An array of characters and not a string literal, so sizeof gives 5 with no terminating zero.
constexpr char BZ3_MAGIC[] = {'B', 'Z', '3', 'v', '1'};
// 5 bytes of magic and 4 of block size: the first block's header starts at offset 9.
constexpr std::size_t BZ3_HEADER_BYTES = sizeof BZ3_MAGIC + 4;

std::string bzip3_version() { return std::string("libbzip3 ") + bz3_version(); }

// Lets a unique_ptr free the state on every way out, including the early returns and exceptions
// below.
struct bz3_deleter {
    void operator()(bz3_state* s) const { bz3_free(s); }
};
using bz3_handle = std::unique_ptr<bz3_state, bz3_deleter>;

// bz3_new also returns null for a block size outside its limits, so callers must pass one within
// them. The compressor clamps it or takes 1 to 511 MiB, and the decompressor checks the header
// first.
bz3_handle new_bz3(std::int32_t block) {
    bz3_handle s(bz3_new(block));
    if (!s) throw std::bad_alloc();
    return s;
}

// `mib` 0: a block as large as the input, within bzip3's limits.
coder bzip3_coder(int mib) {
    const std::string level = mib == 0 ? "whole" : std::to_string(mib);
    coder c{"bzip3", level, bzip3_version(), 2e-7, {}, {}};
    c.compress = [mib](input_span in) {
        // A 10-byte input still gets the smallest block, 66,560 bytes. A 1 GiB input exceeds the
        // largest and is split into two blocks of 535,822,336 bytes and one of 2,097,152.
        const std::int32_t block =
            mib == 0 ? static_cast<std::int32_t>(std::clamp<std::size_t>(
                           in.size(), BZ3_MIN_BLOCK, BZ3_MAX_BLOCK))
                     : mib * 1024 * 1024;
        const bz3_handle s = new_bz3(block);
        bytes out(BZ3_MAGIC, BZ3_MAGIC + sizeof BZ3_MAGIC);
        ari::append_le(out, static_cast<std::uint32_t>(block), 4);
        // Blocks are coded in place, and coded data can be longer than its input, so the buffer
        // needs the library's bound and not just the block size.
        bytes buffer(bz3_bound(static_cast<std::size_t>(block)));
        // An empty input is one empty block, as the tool writes it.
        std::size_t at = 0;
        do {
            // The last block takes what is left, which may be less than a full block.
            const auto n =
                static_cast<std::int32_t>(std::min<std::size_t>(in.size() - at, static_cast<std::size_t>(block)));
            std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
            const std::int32_t coded = bz3_encode_block(s.get(), buffer.data(), n);
            // A negative result is an error code, and has to be caught before the value is used as
            // a length.
            if (coded < 0) throw std::runtime_error(std::string("bzip3: ") + bz3_strerror(s.get()));
            ari::append_le(out, static_cast<std::uint32_t>(coded), 4);
            ari::append_le(out, static_cast<std::uint32_t>(n), 4);
            out.insert(out.end(), buffer.begin(), buffer.begin() + coded);
            at += static_cast<std::size_t>(n);
        } while (at < in.size());
        return out;
    };
    c.decompress = [](input_span coded, std::size_t original, bytes& out) {
        out.clear();
        // The length test comes first, so that neither the comparison nor the read of the block
        // size runs past the end of a short input.
        if (coded.size() < BZ3_HEADER_BYTES || !std::equal(BZ3_MAGIC, BZ3_MAGIC + sizeof BZ3_MAGIC, coded.begin()))
            return std::string("not a bzip3 file");
        const std::uint32_t block = ari::get_le32(coded.data() + sizeof BZ3_MAGIC);
        // Checked before anything is allocated from it, since the value comes from the data.
        if (block < BZ3_MIN_BLOCK || block > BZ3_MAX_BLOCK) return std::string("bad block size");
        const bz3_handle s = new_bz3(static_cast<std::int32_t>(block));
        bytes buffer(bz3_bound(block));
        out.reserve(original);
        for (std::size_t at = BZ3_HEADER_BYTES; at < coded.size();) {
            // The loop condition keeps at below coded.size(), so this subtraction cannot wrap.
            if (coded.size() - at < 8) return std::string("truncated block header");
            const std::uint32_t size = ari::get_le32(coded.data() + at), n = ari::get_le32(coded.data() + at + 4);
            at += 8;
            // The coded bytes must fit the buffer they are copied to and be present in the input,
            // and the decoded size may not exceed the block the state was made for. Dropping one
            // of these tests would let a damaged header cause access outside a buffer.
            if (size > buffer.size() || n > block || size > coded.size() - at)
                return std::string("bad block header");
            std::copy_n(coded.begin() + static_cast<std::ptrdiff_t>(at), size, buffer.begin());
            at += size;
            // Decodes in place: the buffer holds size coded bytes before the call and n decoded
            // bytes after it.
            if (bz3_decode_block(s.get(), buffer.data(), static_cast<std::int32_t>(size),
                                 static_cast<std::int32_t>(n)) < 0)
                return std::string("bzip3: ") + bz3_strerror(s.get());
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        }
        return std::string();
    };
    return c;
}

// xz ------------------------------------------------------------------------

std::string xz_version() { return std::string("liblzma ") + lzma_version_string(); }

// Running out of memory says nothing about the data, so it is thrown and not returned as a
// description like the others.
std::string lzma_problem(lzma_ret r) {
    switch (r) {
        case LZMA_MEM_ERROR: throw std::bad_alloc();
        case LZMA_FORMAT_ERROR: return "not an xz file";
        case LZMA_DATA_ERROR: return "damaged xz data";
        case LZMA_BUF_ERROR: return "xz data truncated or longer than expected";
        default: return fmt::format("liblzma error {}", static_cast<int>(r));
    }
}

coder xz_coder(int preset, bool extreme) {
    coder c{"xz", std::to_string(preset) + (extreme ? "e" : ""), xz_version(), 1e-6, {}, {}};
    // The extreme variant is a flag bit combined with the preset number, so level "9e" is 9 with
    // that bit set.
    const std::uint32_t flags = static_cast<std::uint32_t>(preset) | (extreme ? LZMA_PRESET_EXTREME : 0u);
    // The stream encoder, as the tool uses: the one-call buffer encoder
    // would also record the block's sizes in its header, a few bytes more.
    c.compress = [flags](input_span in) {
        lzma_stream z = LZMA_STREAM_INIT;
        lzma_ret r = lzma_easy_encoder(&z, flags, LZMA_CHECK_CRC64);
        if (r == LZMA_MEM_ERROR) throw std::bad_alloc();
        if (r != LZMA_OK) throw std::runtime_error(fmt::format("xz: set-up failed ({})", static_cast<int>(r)));
        bytes out(lzma_stream_buffer_bound(in.size()));
        z.next_in = in.data();
        // All the input and the whole output buffer are offered at once, so a single lzma_code
        // call with LZMA_FINISH is expected to reach LZMA_STREAM_END. Any other result is treated
        // as a failure.
        z.avail_in = in.size();
        z.next_out = out.data();
        z.avail_out = out.size();
        r = lzma_code(&z, LZMA_FINISH);
        out.resize(z.total_out);
        // Releases the encoder before the results are tested, so that the throws below do not leak
        // it.
        lzma_end(&z);
        if (r == LZMA_MEM_ERROR) throw std::bad_alloc();
        if (r != LZMA_STREAM_END)
            throw std::runtime_error(fmt::format("xz: compression failed ({})", static_cast<int>(r)));
        return out;
    };
    c.decompress = [](input_span coded, std::size_t original, bytes& out) {
        out.assign(original, 0);
        // The decoder takes its memory limit by pointer; the largest value means no limit.
        std::uint64_t memlimit = UINT64_MAX;
        std::size_t in_pos = 0, out_pos = 0;
        const lzma_ret r = lzma_stream_buffer_decode(&memlimit, 0, nullptr, coded.data(), &in_pos,
                                                     coded.size(), out.data(), &out_pos, out.size());
        // out_pos moves only when decoding succeeds, so a failure leaves the buffer empty.
        out.resize(out_pos);
        return r == LZMA_OK ? std::string() : lzma_problem(r);
    };
    return c;
}

// zstd ----------------------------------------------------------------------

// zstd --long's window.
constexpr int ZSTD_LONG_WINDOW_LOG = 27;

std::string zstd_version() { return std::string("libzstd ") + ZSTD_versionString(); }

coder zstd_coder(int level, bool long_matching) {
    coder c{"zstd", std::to_string(level) + (long_matching ? "-long" : ""), zstd_version(),
            level >= 20 ? 1.5e-6 : 6e-7, {}, {}};
    c.compress = [level, long_matching](input_span in) {
        // The context is freed by the unique_ptr, also when setting a parameter throws.
        const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
        if (!cctx) throw std::bad_alloc();
        const auto set = [&](ZSTD_cParameter p, int v) {
            // Parameters are refused through the return value only. Without this test a rejected
            // setting would go unnoticed and the row would show figures for a different level.
            const std::size_t r = ZSTD_CCtx_setParameter(cctx.get(), p, v);
            if (ZSTD_isError(r)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(r));
        };
        set(ZSTD_c_compressionLevel, level);
        set(ZSTD_c_checksumFlag, 1);  // as the tool writes by default
        // The window is set explicitly to 2^27 bytes, 128 MiB, so it does not depend on the level.
        if (long_matching) {
            set(ZSTD_c_enableLongDistanceMatching, 1);
            set(ZSTD_c_windowLog, ZSTD_LONG_WINDOW_LOG);
        }
        // With room for the worst case, compression cannot fail for lack of space, even on data
        // that does not shrink.
        bytes out(ZSTD_compressBound(in.size()));
        const std::size_t size = ZSTD_compress2(cctx.get(), out.data(), out.size(), in.data(), in.size());
        if (ZSTD_isError(size)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(size));
        out.resize(size);
        return out;
    };
    c.decompress = [](input_span coded, std::size_t original, bytes& out) {
        out.assign(original, 0);
        const std::size_t size = ZSTD_decompress(out.data(), out.size(), coded.data(), coded.size());
        // Errors arrive as very large size values, so this has to be tested before resize uses the
        // number.
        if (ZSTD_isError(size)) {
            out.clear();
            return std::string("zstd: ") + ZSTD_getErrorName(size);
        }
        out.resize(size);
        // Data that decodes to more than the buffer holds is already an error above, so this
        // catches shorter results.
        if (size != original) return fmt::format("zstd data of {} bytes, expected {}", size, original);
        return std::string();
    };
    return c;
}

// brotli --------------------------------------------------------------------

std::string brotli_version() {
    const std::uint32_t v = BrotliEncoderVersion();  // 0xMMMmmmppp
    // Twelve bits each for minor and patch, with the major number above them: 0x1001002 reads as
    // 1.1.2.
    return fmt::format("libbrotlienc {}.{}.{}", v >> 24, (v >> 12) & 0xFFF, v & 0xFFF);
}

// The window the tool picks when not told: the smallest that holds the
// whole input, at most 2^24 - 16 bytes, the largest of the standard format.
std::uint32_t brotli_window(std::size_t size) {
    // For 100,000 bytes the loop stops at 17: 2^16 - 16 is 65,520 and too small, 2^17 - 16 is
    // 131,056 and enough. An empty input stays at the minimum.
    std::uint32_t bits = BROTLI_MIN_WINDOW_BITS;
    while ((std::size_t{1} << bits) - 16 < size && bits < BROTLI_MAX_WINDOW_BITS) ++bits;
    return bits;
}

// The tool's way: the streaming encoder, told the input's size; with
// `large`, the large-window format with a 2^30 window (--large_window=30).
coder brotli_coder(int quality, bool large) {
    coder c{"brotli", std::to_string(quality) + (large ? "-large" : ""), brotli_version(),
            quality >= 10 ? 3e-6 : 3e-8, {}, {}};
    c.compress = [quality, large](input_span in) {
        const std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> s(
            BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), BrotliEncoderDestroyInstance);
        if (!s) throw std::bad_alloc();
        BrotliEncoderSetParameter(s.get(), BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(quality));
        if (large) {
            BrotliEncoderSetParameter(s.get(), BROTLI_PARAM_LARGE_WINDOW, 1);
            BrotliEncoderSetParameter(s.get(), BROTLI_PARAM_LGWIN, BROTLI_LARGE_MAX_WINDOW_BITS);
        } else {
            BrotliEncoderSetParameter(s.get(), BROTLI_PARAM_LGWIN, brotli_window(in.size()));
        }
        // The hint is a 32-bit parameter, so larger sizes are capped at 2^30; a plain cast would
        // turn 4 GiB into 0. An empty input sets no hint.
        if (!in.empty())
            BrotliEncoderSetParameter(s.get(), BROTLI_PARAM_SIZE_HINT,
                                      static_cast<std::uint32_t>(std::min<std::size_t>(in.size(), 1u << 30)));
        bytes out(BrotliEncoderMaxCompressedSize(in.size()));
        if (out.empty()) out.resize(in.size() + 1024);  // 0 means "too large to bound"
        std::size_t avail_in = in.size(), avail_out = out.size();
        const std::uint8_t* next_in = in.data();
        std::uint8_t* next_out = out.data();
        // FINISH is repeated until the encoder has handed over all its output. Each call moves the
        // pointers and reduces the counts, so the next one continues where it stopped.
        while (!BrotliEncoderIsFinished(s.get())) {
            if (avail_out == 0) {
                const std::size_t used = out.size();
                out.resize(used * 2);
                // resize may move the buffer, so the write position is worked out again from its
                // new start. A full buffer of 1024 bytes grows to 2048, with writing resumed at
                // offset 1024 and 1024 bytes free.
                next_out = out.data() + used;
                avail_out = out.size() - used;
            }
            if (!BrotliEncoderCompressStream(s.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in, &avail_out,
                                             &next_out, nullptr))
                throw std::runtime_error("brotli: compression failed");
        }
        // What is left unused at the end is cut off, leaving just the bytes written.
        out.resize(out.size() - avail_out);
        return out;
    };
    c.decompress = [large](input_span coded, std::size_t original, bytes& out) {
        out.assign(original, 0);
        const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> s(
            BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
        if (!s) throw std::bad_alloc();
        // The large-window format is an extension that the decoder refuses unless told to expect
        // it, so this has to match the flag used for compressing.
        if (large) BrotliDecoderSetParameter(s.get(), BROTLI_DECODER_PARAM_LARGE_WINDOW, 1);
        std::size_t avail_in = coded.size(), avail_out = out.size();
        const std::uint8_t* next_in = coded.data();
        std::uint8_t* next_out = out.data();
        // One call is enough, as it gets the complete input and all the room allowed. A request
        // for more output therefore means the data is longer than expected, and one for more input
        // that it is cut short.
        const BrotliDecoderResult r =
            BrotliDecoderDecompressStream(s.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.resize(out.size() - avail_out);
        if (r == BROTLI_DECODER_RESULT_SUCCESS)
            return avail_in == 0 ? std::string() : std::string("bytes after the brotli stream");
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::string("brotli data longer than expected");
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::string("brotli data truncated");
        return std::string("damaged brotli data: ") +
               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(s.get()));
    };
    return c;
}

// gzip ----------------------------------------------------------------------

constexpr int GZIP_WINDOW_BITS = 15 + 16;  // 32 KiB window, gzip wrapper
// memLevel 9 gives deflate a 32 Ki-symbol block buffer, gzip(1)'s LIT_BUFSIZE,
// which brings its block boundaries closest to the tool's.
constexpr int GZIP_MEM_LEVEL = 9;

std::string zlib_library_version() { return std::string("zlib ") + zlibVersion(); }

coder gzip_coder(int level) {
    coder c{"gzip", std::to_string(level), zlib_library_version(), 5e-8, {}, {}};
    c.compress = [level](input_span in) {
        need_32_bits(in.size(), "gzip");
        z_stream z{};
        // The level is the only setting that varies between gzip rows; window and memory use are
        // the same for all.
        if (deflateInit2(&z, level, Z_DEFLATED, GZIP_WINDOW_BITS, GZIP_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        // Asked after deflateInit2, because the bound depends on the stream's settings. It covers
        // a single deflate call with Z_FINISH, so one call completes the stream.
        bytes out(deflateBound(&z, static_cast<uLong>(in.size())));
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        // Ends the stream before the result is tested, so the throw below does not leak its state.
        deflateEnd(&z);
        if (r != Z_STREAM_END) throw std::runtime_error(fmt::format("gzip: compression failed ({})", r));
        return out;
    };
    c.decompress = [](input_span coded, std::size_t original, bytes& out) {
        // Both sizes are narrowed to zlib's 32-bit counts below, the coded one as input and the
        // original as room for output.
        need_32_bits(std::max(coded.size(), original), "gzip");
        out.assign(original, 0);
        z_stream z{};
        if (inflateInit2(&z, GZIP_WINDOW_BITS) != Z_OK) throw std::bad_alloc();
        z.next_in = const_cast<Bytef*>(coded.data());
        z.avail_in = static_cast<uInt>(coded.size());
        // inflate refuses a null output buffer even with no room asked for,
        // which an empty vector may hold.
        Bytef no_room = 0;
        z.next_out = out.empty() ? &no_room : out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_FINISH);
        // Z_STREAM_END alone is not enough: input left over after the end of the stream also
        // counts as a failure, and gets its own message.
        const bool whole = r == Z_STREAM_END && z.avail_in == 0;
        out.resize(z.total_out);
        inflateEnd(&z);
        if (whole) return std::string();
        if (r == Z_STREAM_END) return std::string("bytes after the gzip stream");
        // With all the input given at once, a buffer error with no room left is reported as too
        // much output. Other failures share the last message.
        if (r == Z_BUF_ERROR && z.avail_out == 0) return std::string("gzip data longer than expected");
        return std::string("damaged or truncated gzip data");
    };
    return c;
}

#if ARILAB_WITH_ARZ
// arz ------------------------------------------------------------------------
// The arz library, as `arz --variant NAME` runs it (a version 1 frame) but on
// one thread, so that its speeds compare with the other rows'; its frame is
// the program's whatever the thread count.

// arz is built from this tree, so its version is the project's.
std::string arz_version() { return "arz " + tool_version(); }

coder arz_coder(const ari::builtin_variant& variant, bool block_sorted) {
    arz::frame_params frame;
    frame.settings = variant.settings;
    frame.block_sorted = block_sorted;
    // The name of the coding path chosen for these settings goes into the version text and is also
    // kept as a field of its own.
    const std::string path = ari::model_path_name(ari::coding_loops_for(variant.settings).path);
    coder c{"arz", std::string(variant.name) + (block_sorted ? "" : "-nobwt"),
            fmt::format("{} (format {}, {}, 1 thread)", arz_version(), frame.version, path),
            block_sorted ? 1.2e-7 : 6e-8, {}, {}, path};
    // The frame settings are captured by value, so the coder does not depend on the variant passed
    // in.
    c.compress = [frame](input_span in) {
        arz::encode_options options;
        options.frame = frame;
        options.threads = 1;
        return arz::compress_bytes(in, options);
    };
    c.decompress = [](input_span coded, std::size_t original, bytes& out) {
        out.clear();
        arz::decode_options options;
        options.threads = 1;
        try {
            // Only a format_error describes the data and becomes the returned text; other
            // exceptions pass through to the caller.
            out = arz::decompress_bytes(coded, options);
        } catch (const arz::format_error& e) {
            return std::string("arz: ") + e.what();
        }
        if (out.size() != original) return fmt::format("arz data of {} bytes, expected {}", out.size(), original);
        return std::string();
    };
    return c;
}
#endif

// The table -----------------------------------------------------------------

struct peer_entry {
    // Its default_level is what a name without a colon gets, so make has to accept it.
    peer_info info;
    // The coder for `level`, or nothing when the level is not one of the peer's.
    std::optional<coder> (*make)(std::string_view level);
};

// Each entry pairs what help and error messages show with the function that builds the coder. A
// new peer needs an entry here to be found by name, and the order is the one in which known_peers
// and known_names list them.
const peer_entry peer_table[] = {
#if ARILAB_WITH_ARZ
    {{"arz", "adaptive, blend, order1 or order0 (the settings; one thread), or NAME-nobwt (blocks not sorted)",
      "adaptive", arz_version},
     [](std::string_view l) -> std::optional<coder> {
         constexpr std::string_view suffix = "-nobwt";
         // The strict comparison keeps a bare "-nobwt" from being split into an empty name and a
         // suffix.
         const bool unsorted = l.size() > suffix.size() && l.substr(l.size() - suffix.size()) == suffix;
         const std::string_view name = unsorted ? l.substr(0, l.size() - suffix.size()) : l;
         for (const auto& v : ari::builtin_variants)
             if (v.name == name) return arz_coder(v, !unsorted);
         return std::nullopt;
     }},
#endif
    {{"bzip2", "1..9", "9", bzip2_version},
     [](std::string_view l) -> std::optional<coder> {
         if (const auto n = level_number(l, 1, 9)) return bzip2_coder(*n);
         return std::nullopt;
     }},
    {{"bzip3", "whole (a block that holds the input), or 1..511 (MiB per block)", "whole", bzip3_version},
     [](std::string_view l) -> std::optional<coder> {
         // "whole" is passed on as 0, which cannot clash with a typed number because those start
         // at 1.
         if (l == "whole") return bzip3_coder(0);
         if (const auto n = level_number(l, 1, 511)) return bzip3_coder(*n);
         return std::nullopt;
     }},
    {{"xz", "0..9, or 0e..9e (extreme)", "9e", xz_version},
     [](std::string_view l) -> std::optional<coder> {
         // "9e" becomes 9 with extreme set. A lone "e" leaves empty text, which level_number
         // refuses.
         const bool extreme = !l.empty() && l.back() == 'e';
         if (const auto n = level_number(extreme ? l.substr(0, l.size() - 1) : l, 0, 9))
             return xz_coder(*n, extreme);
         return std::nullopt;
     }},
    {{"zstd", "1..22, or 1-long..22-long (long-distance matching)", "19-long", zstd_version},
     [](std::string_view l) -> std::optional<coder> {
         constexpr std::string_view suffix = "-long";
         // "19-long" splits into 19 and the suffix. A bare "-long" stays whole and then fails as a
         // number.
         const bool long_matching = l.size() > suffix.size() && l.substr(l.size() - suffix.size()) == suffix;
         // The upper limit is asked of the linked library, so it follows what that library
         // supports.
         if (const auto n = level_number(long_matching ? l.substr(0, l.size() - suffix.size()) : l, 1,
                                         ZSTD_maxCLevel()))
             return zstd_coder(*n, long_matching);
         return std::nullopt;
     }},
    {{"brotli", "0..11, or 0-large..11-large (the large-window format)", "11", brotli_version},
     [](std::string_view l) -> std::optional<coder> {
         constexpr std::string_view suffix = "-large";
         const bool large = l.size() > suffix.size() && l.substr(l.size() - suffix.size()) == suffix;
         if (const auto n = level_number(large ? l.substr(0, l.size() - suffix.size()) : l, BROTLI_MIN_QUALITY,
                                         BROTLI_MAX_QUALITY))
             return brotli_coder(*n, large);
         return std::nullopt;
     }},
    {{"gzip", "1..9", "9", zlib_library_version},
     [](std::string_view l) -> std::optional<coder> {
         if (const auto n = level_number(l, 1, 9)) return gzip_coder(*n);
         return std::nullopt;
     }},
};

std::string known_names() {
    std::string out;
    for (const auto& p : peer_table) {
        if (!out.empty()) out += ", ";
        out += p.info.name;
    }
    return out;
}

}  // namespace

std::vector<peer_info> known_peers() {
    std::vector<peer_info> out;
    for (const auto& p : peer_table) out.push_back(p.info);
    return out;
}

std::vector<coder> parse_peer_list(std::string_view list) {
    std::vector<coder> out;
    // Only as the whole list: in "none,xz" it is looked up as a peer name and refused.
    if (list == "none") return out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // After the last comma the count is npos, which takes the rest of the list. An empty list
        // or a trailing comma gives an empty item, which is reported as an empty peer name.
        const std::string_view item = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const std::size_t colon = item.find(':');
        const std::string_view name = item.substr(0, colon);
        const auto entry = std::find_if(std::begin(peer_table), std::end(peer_table),
                                        [&](const peer_entry& p) { return name == p.info.name; });
        if (entry == std::end(peer_table))
            throw std::invalid_argument(item.empty() ? "empty peer name in '" + std::string(list) + "'"
                                                     : "unknown peer '" + std::string(name) +
                                                           "' (known: " + known_names() + ", or none)");
        // The default applies only when there is no colon. "xz:" asks for an empty level and is
        // refused.
        const std::string_view level =
            colon == std::string_view::npos ? std::string_view(entry->info.default_level) : item.substr(colon + 1);
        std::optional<coder> c = entry->make(level);
        if (!c)
            throw std::invalid_argument("unknown level '" + std::string(level) + "' for " + entry->info.name +
                                        " (levels: " + entry->info.levels + ")");
        // Compares the built coders and not the text, so "gzip,gzip:9" and "gzip:9,gzip:09" both
        // count as naming one peer twice. Different levels of one peer may stand side by side.
        for (const auto& seen : out)
            if (seen.codec == c->codec && seen.level == c->level)
                throw std::invalid_argument("peer " + seen.codec + ":" + seen.level + " named twice");
        out.push_back(std::move(*c));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace arilab
