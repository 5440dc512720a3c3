/*
 * Turns frame headers, block headers and frame ends into bytes and back, for two header versions,
 * and refuses values that a frame may not hold. The writers trust their arguments, so parameters
 * should pass frame_problem first; the readers check what they take in, throwing format_error for
 * a frame header and returning a message for a block header. The frame_params read from the frame
 * header then decide the length and layout of each block header, so the frame header has to come
 * first. Numbers are little-endian throughout, and the short header checks are the low 32 bits of
 * an XXH3 hash.
 */
#include "arz/format.hpp"

#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>

#include "bwt/block_sort.hpp"

#include "codec/little_endian.hpp"
#include "ari/settings_range.hpp"

namespace arz {

namespace {

using ari::get_le;
using ari::get_le16;
using ari::get_le32;
using ari::put_le;

// The check sits in the header's last 4 bytes, so it is left out of what it covers.
constexpr std::size_t HEADER_CHECKED_BYTES = FRAME_HEADER_BYTES - 4;

// Used by both the version 1 writer and reader, so the two agree on the bytes covered; the fields
// must already be in place when it is called.
std::uint32_t header_check(const std::uint8_t* header) {
    return static_cast<std::uint32_t>(XXH3_64bits(header, HEADER_CHECKED_BYTES));
}

// Two constants bound the number of parts, one for the frame and one for the coder; the build
// stops if a change to one leaves them unequal.
static_assert(MAX_PARTS == ari::bwt::MAX_PARTS);

}  // namespace

// Keeps all 64 bits, unlike the header and block checks, which are cut to 32.
std::uint64_t checksum(std::span<const std::uint8_t> data) {
    return XXH3_64bits(data.data(), data.size());
}

// An empty string means the size is acceptable. Header reading, frame_problem and the level
// options share this test, so they refuse the same sizes with the same words; zero is refused too.
std::string block_size_problem(std::uint64_t size) {
    if (size != 0 && size <= MAX_BLOCK_SIZE) return {};
    return "block size " + std::to_string(size) + " outside 1.." + std::to_string(MAX_BLOCK_SIZE);
}

namespace {

// Version 2's header before its model table: magic, version, flags,
// checksum kind, parts, block size, model count.
constexpr std::size_t V2_FIXED_BYTES = 13;
// Model values travel as 4 bytes and are read back as signed 32-bit numbers. A value beyond this
// range would come back changed: 4294967296 would be written as 0.
constexpr std::int64_t VALUE_MIN = INT32_MIN;
constexpr std::int64_t VALUE_MAX = INT32_MAX;

// Returns an empty string when the choice fits a version 2 header. The null test has to stay
// first, because each later test and message goes through the family pointer.
std::string model_problem(const ari::models::model_choice& m) {
    if (!m.fam) return "no family";
    const auto params = m.fam->parameters();
    // The name length and the value count each get one byte in the header, and read_frame_header
    // refuses anything above these same limits.
    if (m.fam->name().size() > MAX_FAMILY_NAME || params.size() > MAX_MODEL_VALUES)
        return std::string(m.fam->name()) + ": name or parameter list too long for a frame";
    // The counts are compared before the family's own check runs, so that check is given one value
    // per parameter.
    if (m.settings.size() != params.size())
        return std::string(m.fam->name()) + ": " + std::to_string(m.settings.size()) + " values for " +
               std::to_string(params.size()) + " parameters";
    for (const std::int64_t v : m.settings)
        if (v < VALUE_MIN || v > VALUE_MAX) return std::string(m.fam->name()) + ": a value beyond 32 bits";
    if (std::string problem = m.fam->check(m.settings); !problem.empty())
        return std::string(m.fam->name()) + ": " + problem;
    return {};
}

// Fills the fixed version 1 layout at h, which must have room for FRAME_HEADER_BYTES.
void write_v1_header(const frame_params& p, std::uint8_t* h) {
    // Every field of a settings within its exact ranges fits 16 bits.
    const ari::variant_settings& s = p.settings;
    std::copy(MAGIC.begin(), MAGIC.end(), h);
    h[4] = 1;
    h[5] = p.block_sorted ? FLAG_BLOCK_SORTED : 0;
    h[6] = CHECK_XXH3_64;
    // Byte 7 is the adaptive flag here, while version 2 keeps its number of parts in the same
    // place.
    h[7] = s.adaptive ? 1 : 0;
    put_le(&h[8], p.block_size, 4);
    put_le(&h[12], s.initial_weight, 2);
    put_le(&h[14], s.order0_limit, 2);
    put_le(&h[16], s.order1_limit, 2);
    put_le(&h[18], static_cast<std::uint32_t>(s.adapt.target_prob), 2);
    put_le(&h[20], static_cast<std::uint32_t>(s.adapt.dead_zone), 2);
    put_le(&h[22], static_cast<std::uint32_t>(s.adapt.adapt_rate), 2);
    // Written last because it hashes the fields before it; a field set after this line would make
    // the reader report damage.
    put_le(&h[24], header_check(h), 4);
}

// Compares the check before looking at any field, so a flipped bit is reported as damage and not
// as an odd setting. With verify_check false that comparison is skipped, but the field tests below
// still run. The version is left at its default, which is version 1.
frame_params read_v1_header(const std::uint8_t* h, std::uint32_t max_block_size, bool verify_check) {
    if (verify_check && get_le32(&h[24]) != header_check(h)) throw format_error("frame header damaged (header check fails)");
    // Refuses set bits without a known meaning, since decoding on regardless could misread the
    // blocks that follow.
    if ((h[5] & ~FLAG_BLOCK_SORTED) != 0) throw format_error("frame header has unknown flags");
    if (h[6] != CHECK_XXH3_64)
        throw format_error("unknown checksum kind " + std::to_string(h[6]));
    if (h[7] > 1) throw format_error("frame header: adaptive must be 0 or 1");
    frame_params p;
    p.block_sorted = (h[5] & FLAG_BLOCK_SORTED) != 0;
    p.block_size = get_le32(&h[8]);
    if (const std::string problem = block_size_problem(p.block_size); !problem.empty())
        throw format_error("frame header: " + problem);
    // The caller's own limit, which may be lower than the format's maximum tested just above.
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
    // Runs once all the settings are loaded, because it judges the whole struct.
    if (const std::string problem = ari::settings_problem(s); !problem.empty())
        throw format_error("frame header: settings out of range: " + problem);
    return p;
}

// A model table entry as read, with the family still a plain name: looking it up waits until the
// header check has matched.
struct raw_model {
    std::string name;
    std::vector<std::int64_t> values;
};

// The header's fields, checked once its check has matched: a damaged header
// is reported as damaged, not by whichever field the damage reached.
frame_params check_v2_fields(const std::uint8_t* fixed, std::vector<raw_model> table, std::uint32_t max_block_size) {
    if ((fixed[5] & ~FLAG_BLOCK_SORTED) != 0) throw format_error("frame header has unknown flags");
    if (fixed[6] != CHECK_XXH3_64) throw format_error("unknown checksum kind " + std::to_string(fixed[6]));
    frame_params p;
    p.version = 2;
    p.block_sorted = (fixed[5] & FLAG_BLOCK_SORTED) != 0;
    p.parts = fixed[7];
    // An unsorted frame must say exactly 1 part. With the sorted flag clear, a value of 2 is
    // refused even though it lies within MAX_PARTS.
    if (p.parts < 1 || p.parts > MAX_PARTS || (!p.block_sorted && p.parts != 1))
        throw format_error("frame header: parts " + std::to_string(p.parts) + " outside " +
                           (p.block_sorted ? "1.." + std::to_string(MAX_PARTS) : std::string("1 (not block-sorted)")));
    p.block_size = get_le32(&fixed[8]);
    if (const std::string problem = block_size_problem(p.block_size); !problem.empty())
        throw format_error("frame header: " + problem);
    if (p.block_size > max_block_size)
        throw format_error("frame block size " + std::to_string(p.block_size) + " exceeds the limit of " +
                           std::to_string(max_block_size));
    // Table order is kept, because a block names its model by its index here.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string which = "frame header: model " + std::to_string(i) + ": ";
        const ari::models::family* fam = ari::models::find_family(table[i].name);
        if (!fam) throw format_error(which + "unknown family '" + table[i].name + "'");
        const auto params = fam->parameters();
        // Must come before the range loop, which indexes the values by the family's parameter
        // count.
        if (table[i].values.size() != params.size())
            throw format_error(which + table[i].name + " with " + std::to_string(table[i].values.size()) +
                               " values, not its " + std::to_string(params.size()) + " parameters");
        for (std::size_t k = 0; k < params.size(); ++k)
            if (table[i].values[k] < params[k].min || table[i].values[k] > params[k].max)
                throw format_error(which + std::string(params[k].name) + " " + std::to_string(table[i].values[k]) +
                                   " outside " + std::to_string(params[k].min) + ".." + std::to_string(params[k].max));
        // The family's own check sees the values only after each has passed its minimum and
        // maximum.
        if (const std::string problem = fam->check(table[i].values); !problem.empty())
            throw format_error(which + problem);
        // The values are moved out last, since the tests and messages above still read them.
        p.models.push_back({fam, std::move(table[i].values)});
    }
    return p;
}

}  // namespace

// Returns an empty string for a frame that can be written, otherwise the first problem found. For
// version 1 it looks at the block size and settings alone; models and parts are not examined.
std::string frame_problem(const frame_params& p) {
    if (std::string problem = block_size_problem(p.block_size); !problem.empty()) return problem;
    if (p.version == 1) {
        if (std::string problem = ari::settings_problem(p.settings); !problem.empty())
            return "settings out of range: " + problem;
        return {};
    }
    if (p.version != 2) return "frame version " + std::to_string(p.version) + " outside 1..2";
    if (p.models.empty() || p.models.size() > MAX_MODELS)
        return std::to_string(p.models.size()) + " models, not 1.." + std::to_string(MAX_MODELS);
    if (p.parts < 1 || p.parts > MAX_PARTS || (!p.block_sorted && p.parts != 1))
        return "parts " + std::to_string(p.parts) + " outside 1.." + std::to_string(p.block_sorted ? MAX_PARTS : 1);
    for (const auto& m : p.models)
        if (std::string problem = model_problem(m); !problem.empty()) return problem;
    return {};
}

// Needs parameters that frame_problem accepts, because parts, name lengths and counts are narrowed
// to one byte without a test. A version 2 header varies in length: one model with a 3-byte name
// and 2 values takes 13 + 1 + 3 + 1 + 8 + 4 = 30 bytes.
std::vector<std::uint8_t> write_frame_header(const frame_params& p) {
    if (p.version == 1) {
        std::vector<std::uint8_t> h(FRAME_HEADER_BYTES);
        write_v1_header(p, h.data());
        return h;
    }
    std::vector<std::uint8_t> h(V2_FIXED_BYTES);
    std::copy(MAGIC.begin(), MAGIC.end(), h.begin());
    h[4] = 2;
    h[5] = p.block_sorted ? FLAG_BLOCK_SORTED : 0;
    h[6] = CHECK_XXH3_64;
    h[7] = static_cast<std::uint8_t>(p.parts);
    put_le(&h[8], p.block_size, 4);
    h[12] = static_cast<std::uint8_t>(p.models.size());
    for (const auto& m : p.models) {
        const std::string_view name = m.fam->name();
        h.push_back(static_cast<std::uint8_t>(name.size()));
        h.insert(h.end(), name.begin(), name.end());
        h.push_back(static_cast<std::uint8_t>(m.settings.size()));
        for (const std::int64_t v : m.settings) ari::append_le(h, static_cast<std::uint32_t>(v), 4);
    }
    // Hashes everything from the magic to the last model value, the same bytes that the reader
    // feeds to its running hash.
    ari::append_le(h, static_cast<std::uint32_t>(XXH3_64bits(h.data(), h.size())), 4);
    return h;
}

// Reads in steps, because the length is not known in advance: 5 bytes give the magic and version,
// and the version says how much follows. Nothing beyond the header is asked for, so the source is
// left at the first block.
frame_params read_frame_header(const header_input& in, std::uint32_t max_block_size, bool verify_check) {
    std::uint8_t h[FRAME_HEADER_BYTES > V2_FIXED_BYTES ? FRAME_HEADER_BYTES : V2_FIXED_BYTES];
    in(h, 5);
    if (!std::equal(MAGIC.begin(), MAGIC.end(), h)) throw format_error("not an arz frame (bad magic)");
    if (h[4] != 1 && h[4] != 2)
        throw format_error("frame format version " + std::to_string(h[4]) + " is not supported (only 1 and 2)");
    if (h[4] == 1) {
        in(h + 5, FRAME_HEADER_BYTES - 5);
        return read_v1_header(h, max_block_size, verify_check);
    }
    in(h + 5, V2_FIXED_BYTES - 5);
    // Every byte read goes into the check, so the counts are bounded here,
    // before what they count is read, and checked for meaning after.
    XXH3_state_t* state = XXH3_createState();
    if (!state) throw std::bad_alloc();
    // Frees the hash state on every way out, including the exceptions thrown below and those from
    // the input callback.
    const std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> owner(state, XXH3_freeState);
    XXH3_64bits_reset(state);
    // Reading and hashing go together so that no table byte can miss the check. The stored check
    // itself is read with in directly, which keeps it out of the hash.
    const auto take = [&](std::uint8_t* buf, std::size_t n) {
        in(buf, n);
        XXH3_64bits_update(state, buf, n);
    };
    XXH3_64bits_update(state, h, V2_FIXED_BYTES);
    const std::size_t count = h[12];
    // Tested before the table is allocated, at a point where the header check has not yet been
    // compared and the count may be damaged.
    if (count < 1 || count > MAX_MODELS)
        throw format_error("frame header: " + std::to_string(count) + " models, not 1.." + std::to_string(MAX_MODELS));
    std::vector<raw_model> table(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string which = "frame header: model " + std::to_string(i) + ": ";
        std::uint8_t length = 0;
        take(&length, 1);
        if (length < 1 || length > MAX_FAMILY_NAME)
            throw format_error(which + "family name of " + std::to_string(length) + " bytes, not 1.." +
                               std::to_string(MAX_FAMILY_NAME));
        table[i].name.resize(length);
        take(reinterpret_cast<std::uint8_t*>(table[i].name.data()), length);
        std::uint8_t values = 0;
        take(&values, 1);
        if (values > MAX_MODEL_VALUES)
            throw format_error(which + std::to_string(values) + " values, more than " +
                               std::to_string(MAX_MODEL_VALUES));
        for (std::size_t k = 0; k < values; ++k) {
            std::uint8_t v[4];
            take(v, 4);
            // The cast to a signed 32-bit type restores the sign: bytes FF FF FF FF become -1, not
            // 4294967295.
            table[i].values.push_back(static_cast<std::int32_t>(get_le32(v)));
        }
    }
    std::uint8_t check[4];
    in(check, 4);
    if (verify_check && get_le32(check) != static_cast<std::uint32_t>(XXH3_64bits_digest(state)))
        throw format_error("frame header damaged (header check fails)");
    return check_v2_fields(h, std::move(table), max_block_size);
}

// Counts the type byte as well. In a sorted version 2 frame the 4 * parts bytes are the primary
// index and parts - 1 further rows, and the extra 1 is the model number. Must stay in step with
// write_block_header and read_block_header.
std::size_t block_header_bytes(const frame_params& p, std::uint8_t type) {
    if (p.version == 1) return BLOCK_HEADER_BYTES + (type == BLOCK_CODED && p.block_sorted ? 4 : 0);
    if (type != BLOCK_CODED) return BLOCK_HEADER_BYTES;
    return BLOCK_HEADER_BYTES + 1 + (p.block_sorted ? 4 * p.parts : 0);
}

// Seeds the payload's hash with the header's, so a single 32-bit value covers both and a payload
// paired with another block's header is very likely to be noticed.
std::uint32_t block_check(std::span<const std::uint8_t> header_before_check,
                          std::span<const std::uint8_t> payload) {
    const XXH64_hash_t seed = XXH3_64bits(header_before_check.data(), header_before_check.size());
    return static_cast<std::uint32_t>(XXH3_64bits_withSeed(payload.data(), payload.size(), seed));
}

// Returns the bytes written; out needs room for block_header_bytes of this type. A coded block in
// a sorted version 2 frame of 4 parts takes 9 + 1 + 4 + 12 + 8 + 4 = 38 bytes, a stored one 9 + 8
// + 4 = 21. The check is computed here, and h.check is not read.
std::size_t write_block_header(const frame_params& p, const block_header& h,
                               std::span<const std::uint8_t> payload, std::uint8_t* out) {
    out[0] = h.type;
    put_le(out + 1, h.raw_length, 4);
    put_le(out + 5, h.payload_length, 4);
    std::size_t at = 9;
    if (h.type == BLOCK_CODED && p.version == 2) out[at++] = h.model;
    if (h.type == BLOCK_CODED && p.block_sorted) {
        put_le(out + at, h.primary_index, 4);
        at += 4;
        if (p.version == 2)
            for (unsigned k = 0; k + 1 < p.parts; ++k, at += 4) put_le(out + at, h.part_rows[k], 4);
    }
    put_le(out + at, h.checksum, 8);
    at += 8;
    // Covers the bytes of out filled so far, so it has to follow every other field.
    put_le(out + at, block_check(std::span<const std::uint8_t>(out, at), payload), 4);
    return at + 4;
}

// Takes the header without its type byte, which the caller has already read to learn the length.
// Returns nullopt when the fields are valid, otherwise a message, in which case h may be filled
// already. The check and checksum are only stored in h; comparing them is left to the caller.
std::optional<std::string> read_block_header(const frame_params& p, std::uint8_t type,
                                             std::span<const std::uint8_t> rest, block_header& h) {
    if (type != BLOCK_CODED && type != BLOCK_STORED) return "unknown block type " + std::to_string(type);
    // Guards the reads below, whose offsets rely on rest having exactly the length for this type.
    if (rest.size() + 1 != block_header_bytes(p, type)) return "block header of the wrong size";
    const std::uint8_t* r = rest.data();
    const bool coded = type == BLOCK_CODED;
    h.type = type;
    h.raw_length = get_le32(r);
    h.payload_length = get_le32(r + 4);
    std::size_t at = 8;
    // Cleared first so that a reused h does not carry the model or rows of an earlier block into
    // one without them.
    h.model = 0;
    h.primary_index = 0;
    h.part_rows = {};
    if (coded && p.version == 2) h.model = r[at++];
    // The primary index stands for one part, so a frame of 4 parts has 3 rows here.
    const unsigned rows = coded && p.block_sorted && p.version == 2 ? p.parts - 1 : 0;
    if (coded && p.block_sorted) {
        h.primary_index = get_le32(r + at);
        at += 4;
        for (unsigned k = 0; k < rows; ++k, at += 4) h.part_rows[k] = get_le32(r + at);
    }
    h.checksum = get_le(r + at, 8);
    h.check = get_le32(r + at + 8);
    if (h.raw_length == 0 || h.raw_length > p.block_size)
        return "raw length " + std::to_string(h.raw_length) + " outside 1.." + std::to_string(p.block_size);
    if (!coded && h.payload_length != h.raw_length)
        return "stored length " + std::to_string(h.payload_length) + " differs from raw length " +
               std::to_string(h.raw_length);
    // The shortest ari file is its length field and the 5 flush bytes; a
    // model's output is at least a byte.
    const std::uint32_t shortest = p.version == 1 ? 9 : 1;
    // A coded payload must be strictly shorter than the raw block. With a raw length of 1 in
    // version 2 the range is 1..0, so such a block can only be stored.
    if (coded && (h.payload_length < shortest || h.payload_length >= h.raw_length))
        return "coded length " + std::to_string(h.payload_length) + " outside " + std::to_string(shortest) + ".." +
               std::to_string(h.raw_length - 1) + " (raw length " + std::to_string(h.raw_length) + ")";
    if (coded && p.version == 2 && h.model >= p.models.size())
        return "model " + std::to_string(h.model) + " outside the frame's 0.." + std::to_string(p.models.size() - 1);
    // Rows count from 1, and unsort_block requires an index in this range.
    if (coded && p.block_sorted && (h.primary_index == 0 || h.primary_index > h.raw_length))
        return "primary index " + std::to_string(h.primary_index) + " outside 1.." +
               std::to_string(h.raw_length);
    for (unsigned k = 0; k < rows; ++k)
        if (h.part_rows[k] == 0 || h.part_rows[k] > h.raw_length)
            return "part row " + std::to_string(h.part_rows[k]) + " outside 1.." + std::to_string(h.raw_length);
    return std::nullopt;
}

// The type byte comes first, as in a block header, so a reader can tell the frame's end from
// another block by one byte.
std::array<std::uint8_t, FRAME_END_BYTES> write_frame_end(const frame_end& e) {
    std::array<std::uint8_t, FRAME_END_BYTES> out{};
    out[0] = BLOCK_END;
    put_le(&out[1], e.content_size, 8);
    put_le(&out[9], e.content_checksum, 8);
    return out;
}

// Takes the bytes after the type byte, so offsets are one less than in write_frame_end: 0 and 8
// instead of 1 and 9.
frame_end read_frame_end(std::span<const std::uint8_t, FRAME_END_BYTES - 1> rest) {
    return {get_le(rest.data(), 8), get_le(rest.data() + 8, 8)};
}

}  // namespace arz
