/*
 * Converts bytes to an ari file and back: a 4-byte little-endian length, then the range-coded
 * data. Each coding function checks the settings, wraps its buffers in a reader and a writer, and
 * passes both to the loops that coding_loops_for chooses. Only the writer decides whether output
 * grows a vector, fills a fixed span or is merely counted. The header holds no settings, so
 * decoding needs the ones used to encode.
 */
#include "ari/ari_file.hpp"

#include <algorithm>
#include <stdexcept>

#include "ari/settings_range.hpp"
#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
#include "codec/little_endian.hpp"
#include "codec/range_coder.hpp"

namespace ari {

// The largest total a table reaches (its limit + 1) is within the coder's.
static_assert(MAX_LIMIT + 1 <= MAX_TOTAL);

const char* describe(decode_status s) {
    switch (s) {
        case decode_status::ok: return "ok";
        case decode_status::short_header: return "shorter than its 4-byte length field";
        case decode_status::target_out_of_range: return "coded data is damaged";
        case decode_status::read_past_end: return "coded data ends early (truncated)";
        case decode_status::trailing_bytes: return "unexpected bytes after the coded data";
    }
    return "unknown status";
}

// Copies the field out before get_le32 reads it; the bytes 00 01 00 00 give 256. The value is
// unverified, so callers must bound it before sizing memory by it.
std::optional<std::uint32_t> ari_length(std::span<const std::uint8_t> ari) {
    if (ari.size() < ARI_HEADER_BYTES) return std::nullopt;
    std::uint8_t field[4];
    std::copy_n(ari.begin(), 4, field);
    return get_le32(field);
}

std::vector<std::uint8_t> ari_compress(const variant_settings& settings,
                                       std::span<const std::uint8_t> input) {
    require_settings_exact(settings);
    // Keeps the casts to 32 bits below exact: a length of 2^32 would otherwise be stored as 0.
    if (input.size() > MAX_INPUT_BYTES)
        throw std::length_error("input of 2^32 bytes or more does not fit the length field");
    std::vector<std::uint8_t> out;
    // Half the input plus 16 bytes is only a first guess; the vector grows when the data
    // compresses less well.
    out.reserve(input.size() / 2 + 16);
    std::uint8_t field[4];
    put_le32(field, static_cast<std::uint32_t>(input.size()));
    out.assign(field, field + 4);
    span_reader in{input};
    vector_writer writer{&out};
    coding_loops_for(settings).encode(settings, static_cast<std::uint32_t>(input.size()), in.input(),
                                      writer.output());
    return out;
}

std::uint64_t ari_compress_into(const variant_settings& settings, std::span<const std::uint8_t> input,
                                std::span<std::uint8_t> out) {
    require_settings_exact(settings);
    if (input.size() > MAX_INPUT_BYTES)
        throw std::length_error("input of 2^32 bytes or more does not fit the length field");
    std::uint8_t field[4];
    put_le32(field, static_cast<std::uint32_t>(input.size()));
    span_writer writer{out};
    // The header goes through the same writer as the coded data, so writer.count already includes
    // its four bytes.
    span_writer::write(&writer, field, sizeof field);
    span_reader in{input};
    coding_loops_for(settings).encode(settings, static_cast<std::uint32_t>(input.size()), in.input(),
                                      writer.output());
    return writer.count;
}

// Runs a full encode and costs accordingly. The counter sees only the coded data, so the header is
// added at the end, to match the count of ari_compress_into.
std::uint64_t ari_coded_size(const variant_settings& settings, std::span<const std::uint8_t> input) {
    require_settings_exact(settings);
    if (input.size() > MAX_INPUT_BYTES)
        throw std::length_error("input of 2^32 bytes or more does not fit the length field");
    span_reader in{input};
    counting_writer counter;
    coding_loops_for(settings).encode(settings, static_cast<std::uint32_t>(input.size()), in.input(),
                                      counter.output());
    return ARI_HEADER_BYTES + counter.count;
}

decode_status ari_decompress(const variant_settings& settings, std::span<const std::uint8_t> ari,
                             std::vector<std::uint8_t>& out) {
    require_settings_exact(settings);
    // Cleared before the header is examined, so a short header leaves out empty; a later failure
    // may leave a decoded prefix in it.
    out.clear();
    // For example, a 100-byte file that claims 4,000,000,000 bytes reserves only 6,400.
    const auto length = ari_length(ari);
    if (!length) return decode_status::short_header;
    // The length field is outside data: reserve no more than the coded size
    // could plausibly expand to, and let the vector grow beyond that.
    out.reserve(std::min<std::size_t>(*length, ari.size() * 64));
    // subspan requires at least four bytes, which the successful ari_length call has established.
    span_reader in{ari.subspan(ARI_HEADER_BYTES)};
    vector_writer writer{&out};
    return coding_loops_for(settings).decode(settings, *length, in.input(), writer.output()).status;
}

decode_status ari_decompress_into(const variant_settings& settings, std::span<const std::uint8_t> ari,
                                  std::span<std::uint8_t> out) {
    require_settings_exact(settings);
    const auto length = ari_length(ari);
    if (!length) return decode_status::short_header;
    // Must come before out.first(*length), which is undefined for a length beyond the span. It
    // throws before any byte is written.
    if (*length > out.size()) throw std::length_error("the ari file's length exceeds the output buffer");
    span_reader in{ari.subspan(ARI_HEADER_BYTES)};
    span_writer writer{out.first(*length)};
    return coding_loops_for(settings).decode(settings, *length, in.input(), writer.output()).status;
}

}  // namespace ari
