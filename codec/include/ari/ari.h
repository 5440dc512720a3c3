/* The ari coder from C and from other languages' foreign-function
 * interfaces: whole ari files in memory buffers, under one of the four
 * built-in variants or a settings string such as
 * "adaptive,target=25000,rate=1500" (see docs/settings.md).
 *
 * Calls code straight into the caller's buffer. No function allocates
 * memory the caller must free or keeps state between calls; a call that
 * fails before coding (settings, arguments, a buffer too small) writes
 * nothing to it. Every function is safe to call from several threads at
 * once. The library is C++ inside: libari.so brings its runtime along; a
 * program linking libari.a statically needs the C++ runtime on its link
 * line (`pkg-config --static --libs ari` adds it).
 */
#ifndef ARI_H
#define ARI_H

#include <stddef.h>
#include <stdint.h>

#include <ari/export.h>
#include <ari/version.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ari_status {
    ARI_OK = 0,
    ARI_ERROR_SHORT_HEADER = 1,    /* decode: fewer than the 4 length bytes */
    ARI_ERROR_DAMAGED = 2,         /* decode: the coded data is damaged */
    ARI_ERROR_TRUNCATED = 3,       /* decode: the coded data ends early */
    ARI_ERROR_TRAILING_BYTES = 4,  /* decode: bytes after the coded data */
    ARI_ERROR_SETTINGS = 5,        /* unknown variant, malformed settings string, field out of range */
    ARI_ERROR_DST_TOO_SMALL = 6,   /* the output does not fit dst_capacity */
    ARI_ERROR_INPUT_TOO_LARGE = 7, /* encode: 2^32 bytes or more */
    ARI_ERROR_ARGUMENT = 8,        /* a null pointer where one is not allowed */
    ARI_ERROR_NO_MEMORY = 9,
    ARI_ERROR_INTERNAL = 10        /* a fault in the library; please report it */
} ari_status;

/* The four built-in settings: the ari files of the programs ari_adaptive,
 * ari_blend, ari_order1 and ari_order0. Functions take them as int, so
 * that any value from C or a foreign interface is defined; another value
 * is ARI_ERROR_SETTINGS. */
typedef enum ari_variant {
    ARI_VARIANT_ADAPTIVE = 0,
    ARI_VARIANT_BLEND = 1,
    ARI_VARIANT_ORDER1 = 2,
    ARI_VARIANT_ORDER0 = 3
} ari_variant;

/* The largest input an ari file can hold (its length field is 32 bits). */
#define ARI_MAX_INPUT_SIZE 0xFFFFFFFFu

/* The largest ari file that n input bytes can give, under any settings:
 * the 9 bytes of length field and flush, plus 2 n + n / 256 + 7. (No
 * symbol costs more than 16 bits plus the coder's rounding loss, which is
 * at most -log2(1 - 2^-7) < 0.0114 bits: totals are at most 2^16 and the
 * range at least 2^24.) Needs n <= ARI_MAX_INPUT_SIZE and a size_t wide
 * enough for the result; ari_compress_bound checks both. */
#define ARI_COMPRESS_BOUND(n) ((n) * 2 + (n) / 256 + 16)

/* ARI_COMPRESS_BOUND(src_size), or 0 when src_size exceeds
 * ARI_MAX_INPUT_SIZE or the bound does not fit a size_t. */
ARI_API size_t ari_compress_bound(size_t src_size);

/* Codes src[0..src_size) into dst as a whole ari file and sets *dst_size
 * to its length. src may be null when src_size is 0. When the file needs
 * more than dst_capacity bytes, returns ARI_ERROR_DST_TOO_SMALL with
 * *dst_size set to the size needed (so dst may be null with capacity 0 to
 * ask for it); a dst of ari_compress_bound(src_size) bytes always fits.
 * Below that capacity the file's size is found first, by a pass that
 * stores nothing, so the input is coded twice. */
ARI_API ari_status ari_compress_variant(int variant, const void* src, size_t src_size, void* dst,
                                        size_t dst_capacity, size_t* dst_size);

/* The same under a settings string (a built-in name alone is that
 * variant). ari_check_settings says what is wrong with a refused one. */
ARI_API ari_status ari_compress_settings(const char* settings, const void* src, size_t src_size, void* dst,
                                         size_t dst_capacity, size_t* dst_size);

/* The number of bytes an ari file says it holds (its length field), into
 * *size; ARI_ERROR_SHORT_HEADER when src_size < 4. The field is not
 * checked against the coded data. */
ARI_API ari_status ari_decompressed_size(const void* src, size_t src_size, uint64_t* size);

/* Decodes the ari file src[0..src_size) into dst and sets *dst_size to the
 * number of bytes restored. It decodes only under the settings that wrote
 * it; other settings, damage or truncation give ARI_ERROR_DAMAGED,
 * ARI_ERROR_TRUNCATED or ARI_ERROR_TRAILING_BYTES as far as the decoder
 * detects it. It decodes into dst directly, so after such a failure dst
 * holds the bytes decoded before the fault was seen, which may already be
 * wrong, and nothing beyond the length field's count. When the length
 * field exceeds dst_capacity, returns ARI_ERROR_DST_TOO_SMALL with
 * *dst_size set to that length, before decoding. */
ARI_API ari_status ari_decompress_variant(int variant, const void* src, size_t src_size, void* dst,
                                          size_t dst_capacity, size_t* dst_size);

ARI_API ari_status ari_decompress_settings(const char* settings, const void* src, size_t src_size, void* dst,
                                           size_t dst_capacity, size_t* dst_size);

/* ARI_OK when the settings string is valid; otherwise ARI_ERROR_SETTINGS
 * with the reason (the field and its range, e.g. "rate=70000: rate must be
 * in 0..4454 (with dead_zone=2226)") in message, cut to message_capacity - 1
 * bytes and always terminated when message_capacity > 0. message may be
 * null when message_capacity is 0. */
ARI_API ari_status ari_check_settings(const char* settings, char* message, size_t message_capacity);

/* A short English phrase for a status (an ari_status value), never null: a
 * static string; an unknown value gives "unknown status". */
ARI_API const char* ari_status_message(int status);

/* The version of the library linked or loaded, which may differ from the
 * headers' ARI_VERSION_NUMBER and ARI_VERSION_STRING (ari/version.h): its
 * MAJOR * 10000 + MINOR * 100 + PATCH, and the same as "MAJOR.MINOR.PATCH"
 * (a static string). */
ARI_API unsigned ari_version_number(void);
ARI_API const char* ari_version_string(void);

#ifdef __cplusplus
}
#endif

#endif /* ARI_H */
