#include "arz/format.hpp"

#include <xxhash.h>

#include <algorithm>

#include "codec/little_endian.hpp"
#include "ari/settings_range.hpp"

namespace arz {

namespace {

using ari::get_le;
using ari::get_le16;
using ari::get_le32;
using ari::put_le;

constexpr std::size_t HEADER_CHECKED_BYTES = FRAME_HEADER_BYTES - 4;

std::uint32_t header_check(const std::uint8_t* header) {
    return static_cast<std::uint32_t>(XXH3_64bits(header, HEADER_CHECKED_BYTES));
}

}  // namespace

std::uint64_t checksum(std::span<const std::uint8_t> data) {
    return XXH3_64bits(data.data(), data.size());
}

std::string block_size_problem(std::uint64_t size) {
    if (size != 0 && size <= MAX_BLOCK_SIZE) return {};
    return "block size " + std::to_string(size) + " outside 1.." + std::to_string(MAX_BLOCK_SIZE);
}

std::array<std::uint8_t, FRAME_HEADER_BYTES> write_frame_header(const frame_params& p) {
    // Every field of a settings within its exact ranges fits 16 bits.
    const ari::variant_settings& s = p.settings;
    std::array<std::uint8_t, FRAME_HEADER_BYTES> h{};
    std::copy(MAGIC.begin(), MAGIC.end(), h.begin());
    h[4] = FORMAT_VERSION;
    h[5] = p.block_sorted ? FLAG_BLOCK_SORTED : 0;
    h[6] = CHECK_XXH3_64;
    h[7] = s.adaptive ? 1 : 0;
    put_le(&h[8], p.block_size, 4);
    put_le(&h[12], s.initial_weight, 2);
    put_le(&h[14], s.order0_limit, 2);
    put_le(&h[16], s.order1_limit, 2);
    put_le(&h[18], static_cast<std::uint32_t>(s.adapt.target_prob), 2);
    put_le(&h[20], static_cast<std::uint32_t>(s.adapt.dead_zone), 2);
    put_le(&h[22], static_cast<std::uint32_t>(s.adapt.adapt_rate), 2);
    put_le(&h[24], header_check(h.data()), 4);
    return h;
}

frame_params read_frame_header(std::span<const std::uint8_t, FRAME_HEADER_BYTES> bytes,
                               std::uint32_t max_block_size, bool verify_check) {
    const std::uint8_t* h = bytes.data();
    if (!std::equal(MAGIC.begin(), MAGIC.end(), h)) throw format_error("not an arz frame (bad magic)");
    if (h[4] != FORMAT_VERSION)
        throw format_error("frame format version " + std::to_string(h[4]) + " is not supported (only " +
                           std::to_string(FORMAT_VERSION) + ")");
    if (verify_check && get_le32(&h[24]) != header_check(h)) throw format_error("frame header damaged (header check fails)");
    if ((h[5] & ~FLAG_BLOCK_SORTED) != 0) throw format_error("frame header has unknown flags");
    if (h[6] != CHECK_XXH3_64)
        throw format_error("unknown checksum kind " + std::to_string(h[6]));
    if (h[7] > 1) throw format_error("frame header: adaptive must be 0 or 1");
    frame_params p;
    p.block_sorted = (h[5] & FLAG_BLOCK_SORTED) != 0;
    p.block_size = get_le32(&h[8]);
    if (const std::string problem = block_size_problem(p.block_size); !problem.empty())
        throw format_error("frame header: " + problem);
    if (p.block_size > max_block_size)
        throw format_error("frame block size " + std::to_string(p.block_size) + " exceeds the limit of " +
                           std::to_string(max_block_size));
    ari::variant_settings& s = p.settings;
    s.adaptive = h[7] == 1;
    s.initial_weight = get_le16(&h[12]);
    s.order0_limit = get_le16(&h[14]);
    s.order1_limit = get_le16(&h[16]);
    s.adapt.target_prob = get_le16(&h[18]);
    s.adapt.dead_zone = get_le16(&h[20]);
    s.adapt.adapt_rate = get_le16(&h[22]);
    if (const std::string problem = ari::settings_problem(s); !problem.empty())
        throw format_error("frame header: settings out of range: " + problem);
    return p;
}

std::size_t block_header_bytes(const frame_params& p, std::uint8_t type) {
    return BLOCK_HEADER_BYTES + (type == BLOCK_CODED && p.block_sorted ? 4 : 0);
}

std::uint32_t block_check(std::span<const std::uint8_t> header_before_check,
                          std::span<const std::uint8_t> payload) {
    const XXH64_hash_t seed = XXH3_64bits(header_before_check.data(), header_before_check.size());
    return static_cast<std::uint32_t>(XXH3_64bits_withSeed(payload.data(), payload.size(), seed));
}

std::size_t write_block_header(const frame_params& p, const block_header& h,
                               std::span<const std::uint8_t> payload, std::uint8_t* out) {
    out[0] = h.type;
    put_le(out + 1, h.raw_length, 4);
    put_le(out + 5, h.payload_length, 4);
    std::size_t at = 9;
    if (h.type == BLOCK_CODED && p.block_sorted) {
        put_le(out + at, h.primary_index, 4);
        at += 4;
    }
    put_le(out + at, h.checksum, 8);
    at += 8;
    put_le(out + at, block_check(std::span<const std::uint8_t>(out, at), payload), 4);
    return at + 4;
}

std::optional<std::string> read_block_header(const frame_params& p, std::uint8_t type,
                                             std::span<const std::uint8_t> rest, block_header& h) {
    if (type != BLOCK_CODED && type != BLOCK_STORED) return "unknown block type " + std::to_string(type);
    if (rest.size() + 1 != block_header_bytes(p, type)) return "block header of the wrong size";
    const std::uint8_t* r = rest.data();
    h.type = type;
    h.raw_length = get_le32(r);
    h.payload_length = get_le32(r + 4);
    std::size_t at = 8;
    h.primary_index = 0;
    if (type == BLOCK_CODED && p.block_sorted) {
        h.primary_index = get_le32(r + at);
        at += 4;
    }
    h.checksum = get_le(r + at, 8);
    h.check = get_le32(r + at + 8);
    if (h.raw_length == 0 || h.raw_length > p.block_size)
        return "raw length " + std::to_string(h.raw_length) + " outside 1.." + std::to_string(p.block_size);
    if (type == BLOCK_STORED && h.payload_length != h.raw_length)
        return "stored length " + std::to_string(h.payload_length) + " differs from raw length " +
               std::to_string(h.raw_length);
    // The shortest ari file is its length field and the 5 flush bytes.
    if (type == BLOCK_CODED && (h.payload_length < 9 || h.payload_length >= h.raw_length))
        return "coded length " + std::to_string(h.payload_length) + " outside 9.." +
               std::to_string(h.raw_length - 1) + " (raw length " + std::to_string(h.raw_length) + ")";
    if (type == BLOCK_CODED && p.block_sorted && (h.primary_index == 0 || h.primary_index > h.raw_length))
        return "primary index " + std::to_string(h.primary_index) + " outside 1.." +
               std::to_string(h.raw_length);
    return std::nullopt;
}

std::array<std::uint8_t, FRAME_END_BYTES> write_frame_end(const frame_end& e) {
    std::array<std::uint8_t, FRAME_END_BYTES> out{};
    out[0] = BLOCK_END;
    put_le(&out[1], e.content_size, 8);
    put_le(&out[9], e.content_checksum, 8);
    return out;
}

frame_end read_frame_end(std::span<const std::uint8_t, FRAME_END_BYTES - 1> rest) {
    return {get_le(rest.data(), 8), get_le(rest.data() + 8, 8)};
}

}  // namespace arz
