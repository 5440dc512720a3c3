// The C interface of ari.h over ari_file.hpp and settings_string.hpp. No
// exception leaves these functions: each becomes a status.
#include <ari/ari.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "ari/ari_file.hpp"
#include "ari/settings_string.hpp"

namespace {

using ari::variant_settings;

// ari.h numbers the built-ins by their place in builtin_variants.
static_assert(ari::builtin_variants.size() == 4);
static_assert(ari::builtin_variants[ARI_VARIANT_ADAPTIVE].name == "adaptive");
static_assert(ari::builtin_variants[ARI_VARIANT_BLEND].name == "blend");
static_assert(ari::builtin_variants[ARI_VARIANT_ORDER1].name == "order1");
static_assert(ari::builtin_variants[ARI_VARIANT_ORDER0].name == "order0");

// A number outside 0..3 gives nullopt, which both callers turn into ARI_ERROR_SETTINGS before any
// coding starts. The settings are returned as a copy.
std::optional<variant_settings> builtin(int v) {
    if (v < 0 || static_cast<std::size_t>(v) >= ari::builtin_variants.size()) return std::nullopt;
    return ari::builtin_variants[static_cast<std::size_t>(v)].settings;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// decode_status added later. Until then such a value falls through to ARI_ERROR_INTERNAL.
ari_status status_of(ari::decode_status s) {
    switch (s) {
        case ari::decode_status::ok: return ARI_OK;
        case ari::decode_status::short_header: return ARI_ERROR_SHORT_HEADER;
        case ari::decode_status::target_out_of_range: return ARI_ERROR_DAMAGED;
        case ari::decode_status::read_past_end: return ARI_ERROR_TRUNCATED;
        case ari::decode_status::trailing_bytes: return ARI_ERROR_TRAILING_BYTES;
    }
    return ARI_ERROR_INTERNAL;
}

// A view only: the caller's memory must outlive it. A null p is fine with n == 0 and gives an
// empty span.
std::span<const std::uint8_t> bytes(const void* p, std::size_t n) {
    return {static_cast<const std::uint8_t*>(p), n};
}

// Runs f, turning the exceptions of the C++ interface into statuses.
template <class F>
ari_status guarded(F&& f) noexcept {
    // The first matching handler wins, so the specific types stand before the catch-all. Since the
    // function is noexcept, anything that still escaped would end the process instead of unwinding
    // into C frames.
    try {
        return f();
    } catch (const ari::settings_error&) {
        return ARI_ERROR_SETTINGS;
    } catch (const std::length_error&) {
        return ARI_ERROR_INPUT_TOO_LARGE;
    } catch (const std::bad_alloc&) {
        return ARI_ERROR_NO_MEMORY;
    } catch (...) {
        return ARI_ERROR_INTERNAL;
    }
}

// Sets *dst_size on success, and on ARI_ERROR_DST_TOO_SMALL to the size that would be enough; on
// every other failure it stays as it was. May throw, so callers wrap it in guarded.
ari_status compress(const variant_settings& s, const void* src, std::size_t src_size, void* dst,
                    std::size_t dst_capacity, std::size_t* dst_size) {
    if (src_size > ARI_MAX_INPUT_SIZE) return ARI_ERROR_INPUT_TOO_LARGE;
    const auto input = bytes(src, src_size);
    // Below the bound the file may not fit, and a refused call writes
    // nothing: its size comes first, from a pass that stores no byte.
    if (dst_capacity < ARI_COMPRESS_BOUND(std::uint64_t{src_size})) {
        // This pass encodes the whole input, so a buffer below the bound costs two encodes when
        // the file does fit. It also serves as a size query: with dst null and dst_capacity 0,
        // needed counts at least the length field, exceeds 0 and is reported.
        const std::uint64_t needed = ari::ari_coded_size(s, input);
        if (needed > dst_capacity) {
            *dst_size = static_cast<std::size_t>(needed);
            return ARI_ERROR_DST_TOO_SMALL;
        }
    }
    const std::uint64_t size = ari::ari_compress_into(s, input, {static_cast<std::uint8_t*>(dst), dst_capacity});
    if (size > dst_capacity) return ARI_ERROR_INTERNAL;  // the bound or the counting pass was wrong
    *dst_size = static_cast<std::size_t>(size);
    return ARI_OK;
}

// Like compress, sets *dst_size on success and when dst is too small, here from the length field
// alone, before anything is decoded. After a decoding error *dst_size is unchanged, but dst may
// already hold some output.
ari_status decompress(const variant_settings& s, const void* src, std::size_t src_size, void* dst,
                      std::size_t dst_capacity, std::size_t* dst_size) {
    const auto length = ari::ari_length(bytes(src, src_size));
    if (!length) return ARI_ERROR_SHORT_HEADER;
    // Comparing here gives the caller the size it needs; ari_decompress_into would answer the same
    // case with a length_error, which guarded reports as ARI_ERROR_INPUT_TOO_LARGE.
    if (*length > dst_capacity) {
        *dst_size = *length;
        return ARI_ERROR_DST_TOO_SMALL;
    }
    const ari_status status = status_of(
        ari::ari_decompress_into(s, bytes(src, src_size), {static_cast<std::uint8_t*>(dst), dst_capacity}));
    if (status != ARI_OK) return status;
    *dst_size = *length;
    return ARI_OK;
}

// A null buffer passes only with a size of 0, so empty input and size queries need no dummy
// pointer. dst_size is always required, because compress and decompress write through it
// unchecked.
bool buffers_ok(const void* src, std::size_t src_size, const void* dst, std::size_t dst_capacity,
                const std::size_t* dst_size) {
    return dst_size && (src || src_size == 0) && (dst || dst_capacity == 0);
}

}  // namespace

extern "C" {

// Returns 0 when there is no usable bound: the input is too large for the format, or the bound
// does not fit size_t. The sum is formed in 64 bits because with a 32-bit size_t it could wrap to
// a small, wrong capacity.
size_t ari_compress_bound(size_t src_size) {
    if (src_size > ARI_MAX_INPUT_SIZE) return 0;
    const std::uint64_t n = src_size;
    const std::uint64_t bound = ARI_COMPRESS_BOUND(n);
    return bound > SIZE_MAX ? 0 : static_cast<size_t>(bound);
}

ari_status ari_compress_variant(int variant, const void* src, size_t src_size, void* dst,
                                size_t dst_capacity, size_t* dst_size) {
    // Pointer errors take precedence over an unknown variant, and neither check depends on
    // guarded.
    if (!buffers_ok(src, src_size, dst, dst_capacity, dst_size)) return ARI_ERROR_ARGUMENT;
    const auto s = builtin(variant);
    if (!s) return ARI_ERROR_SETTINGS;
    return guarded([&] { return compress(*s, src, src_size, dst, dst_capacity, dst_size); });
}

ari_status ari_compress_settings(const char* settings, const void* src, size_t src_size, void* dst,
                                 size_t dst_capacity, size_t* dst_size) {
    if (!settings || !buffers_ok(src, src_size, dst, dst_capacity, dst_size)) return ARI_ERROR_ARGUMENT;
    // Parsing happens inside the lambda because a malformed string makes parse_settings throw
    // settings_error, which must become a status before control returns to C.
    return guarded([&] {
        return compress(ari::parse_settings(settings), src, src_size, dst, dst_capacity, dst_size);
    });
}

// Reports what the length field claims and decodes nothing, so a file with damaged coded data
// still gives ARI_OK here and fails only in decompression.
ari_status ari_decompressed_size(const void* src, size_t src_size, uint64_t* size) {
    if (!size || (!src && src_size != 0)) return ARI_ERROR_ARGUMENT;
    const auto length = ari::ari_length(bytes(src, src_size));
    if (!length) return ARI_ERROR_SHORT_HEADER;
    *size = *length;
    return ARI_OK;
}

ari_status ari_decompress_variant(int variant, const void* src, size_t src_size, void* dst,
                                  size_t dst_capacity, size_t* dst_size) {
    if (!buffers_ok(src, src_size, dst, dst_capacity, dst_size)) return ARI_ERROR_ARGUMENT;
    const auto s = builtin(variant);
    if (!s) return ARI_ERROR_SETTINGS;
    return guarded([&] { return decompress(*s, src, src_size, dst, dst_capacity, dst_size); });
}

ari_status ari_decompress_settings(const char* settings, const void* src, size_t src_size, void* dst,
                                   size_t dst_capacity, size_t* dst_size) {
    if (!settings || !buffers_ok(src, src_size, dst, dst_capacity, dst_size)) return ARI_ERROR_ARGUMENT;
    return guarded([&] {
        return decompress(ari::parse_settings(settings), src, src_size, dst, dst_capacity, dst_size);
    });
}

// Parses the string and discards the result. The message buffer is optional: null is accepted with
// a capacity of 0, and only the status is then returned.
ari_status ari_check_settings(const char* settings, char* message, size_t message_capacity) {
    if (!settings || (!message && message_capacity != 0)) return ARI_ERROR_ARGUMENT;
    std::string reason;
    const ari_status status = guarded([&] {
        // guarded alone would yield the same status but lose the text, so the exception is caught
        // here first. If copying the text runs out of memory, that bad_alloc leaves this handler
        // and reaches guarded, giving ARI_ERROR_NO_MEMORY.
        try {
            ari::parse_settings(settings);
        } catch (const ari::settings_error& e) {
            reason = e.what();
            return ARI_ERROR_SETTINGS;
        }
        return ARI_OK;
    });
    // The test must precede message_capacity - 1, which would wrap at 0. A long reason is cut to
    // leave room for the terminator: a capacity of 8 holds 7 characters and the null. On success
    // reason is empty, so message becomes an empty string.
    if (message_capacity > 0) {
        const std::size_t n = std::min(reason.size(), message_capacity - 1);
        std::memcpy(message, reason.data(), n);
        message[n] = '\0';
    }
    return status;
}

// Takes an int, so a number that is no ari_status is answered too. Decoding errors share their
// text with the C++ interface through describe. The results are string literals, which the caller
// must not free.
const char* ari_status_message(int status) {
    switch (status) {
        case ARI_OK: return "ok";
        case ARI_ERROR_SHORT_HEADER: return ari::describe(ari::decode_status::short_header);
        case ARI_ERROR_DAMAGED: return ari::describe(ari::decode_status::target_out_of_range);
        case ARI_ERROR_TRUNCATED: return ari::describe(ari::decode_status::read_past_end);
        case ARI_ERROR_TRAILING_BYTES: return ari::describe(ari::decode_status::trailing_bytes);
        case ARI_ERROR_SETTINGS: return "invalid settings (unknown variant, malformed string or a field out of range)";
        case ARI_ERROR_DST_TOO_SMALL: return "the output buffer is too small";
        case ARI_ERROR_INPUT_TOO_LARGE: return "input of 2^32 bytes or more does not fit the length field";
        case ARI_ERROR_ARGUMENT: return "a null pointer where a buffer or string is needed";
        case ARI_ERROR_NO_MEMORY: return "out of memory";
        case ARI_ERROR_INTERNAL: return "internal error in the ari library";
    }
    return "unknown status";
}

unsigned ari_version_number(void) { return ARI_VERSION_NUMBER; }

const char* ari_version_string(void) { return ARI_VERSION_STRING; }

}  // extern "C"
