#include "mtf/mtf_family.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "mtf/bit_coder.hpp"
#include "mtf/move_to_front.hpp"
#include "mtf/token_model.hpp"
#include "mtf/token_scan.hpp"

namespace ari::models {

namespace {

using mtf::adaptation;
using mtf::bit_model;
using mtf::token_model;

constexpr std::array<parameter, 3> mtf_parameters{{
    {"rate", 1, 12, 6, "each probability moves 1/2^rate of the way to every outcome"},
    {"slow_rate", 0, 12, 0,
     "0: that is all; else it is the mean of that and an estimate moving 1/2^slow_rate of the way "
     "(a little smaller, a little slower)"},
    {"history", 0, mtf::MAX_HISTORY, 2,
     "the past ranks a decision's context remembers: none, the last one's class, or the last two"},
}};

adaptation rates_of(const values& v) {
    const auto slow = static_cast<unsigned>(v[1]);
    return {mtf::rate(static_cast<unsigned>(v[0])), mtf::rate(slow ? slow : 1), slow != 0};
}

token_model model_of(const values& v) { return token_model(static_cast<unsigned>(v[2])); }

constexpr std::uint32_t HALF = 1u << 15;

struct decoding_bits {
    mtf::bit_decoder& coder;
    adaptation rates;
    bool operator()(bit_model& m) {
        const bool bit = coder.decode(m.p(rates));
        m.update(bit, rates);
        return bit;
    }
    bool even() { return coder.decode(HALF); }
};

// The decision of entry `e` (model index << 1 | bit): its bit and chance
// of a 1, even ones at 1/2, the rest from their models, which then learn
// the bit. The even model is a scratch slot that the update may move; it
// is never read. No branch on the bit: the encoder and the cost meter run
// it over lists of entries.
mtf::bit_encoder::decision take_entry(std::uint16_t e, std::span<bit_model> models, const adaptation& rates) {
    const unsigned index = e >> 1u;
    const bool bit = (e & 1u) != 0;
    bit_model& m = models[index];
    const std::uint32_t p = index == token_model::EVEN ? HALF : m.p(rates);
    m.update(bit, rates);
    return {bit, p};
}

// -log2(q / 65536) for q in 1..65535: a decision's cost when its outcome
// had q chances in 65536.
const std::array<float, 65536>& cost_table() {
    static const auto table = [] {
        std::array<float, 65536> t{};
        for (std::size_t q = 1; q < t.size(); ++q)
            t[q] = static_cast<float>(16.0 - std::log2(static_cast<double>(q)));
        return t;
    }();
    return table;
}

// Writes `length` copies of b at `to`, which has room for `room` >= length.
// Most runs are short: while room allows, they go out as one 16-byte store
// (the excess is overwritten by what follows) rather than a call.
void fill(std::uint8_t* to, std::uint8_t b, std::size_t length, std::size_t room) {
    if (length <= 16 && room >= 16) {
        std::uint8_t chunk[16];
        std::memset(chunk, b, 16);
        std::memcpy(to, chunk, 16);
    } else {
        std::memset(to, b, length);
    }
}

decode_result refuse(std::vector<std::uint8_t>& out, std::size_t decoded, std::string message) {
    out.resize(decoded);
    return {false, std::move(message)};
}

}  // namespace

std::string_view mtf_family::about() const {
    return "The fast family. Each byte of the block-sorted block becomes its move-to-front rank, so the "
           "stretches of a few symbols that sorting makes turn into rank 0 and small ranks. Each run of rank 0 "
           "is coded as one length (its power-of-two class in unary, then the bits below the leading one) and "
           "each other rank as a few binary decisions (is it 1, its power-of-two class, the bits within the "
           "class). The leading bits of each part have adaptive probabilities, chosen by the decision's place "
           "and the classes of the last ranks; the low bits within a class are coded as even. A carry-less "
           "binary arithmetic coder writes the decisions. A block costs about one and a half decisions per "
           "byte, close to one per bit written, where the seed family updates and searches 256-way frequency "
           "tables for every byte; and since ranks and runs gather the many symbols of a sorted stretch into "
           "a few well-predicted decisions, it also codes sorted data tighter than the seed family's blend.";
}

std::span<const parameter> mtf_family::parameters() const { return mtf_parameters; }

std::vector<std::uint8_t> mtf_family::encode(std::span<const std::uint8_t> block, const values& v) const {
    std::vector<std::uint8_t> out;
    out.reserve(block.size() / 4 + 16);
    mtf::bit_encoder coder(out);
    const adaptation rates = rates_of(v);
    token_model model = model_of(v);
    mtf::move_to_front list;

    // Decisions gather in a batch that stays in the first-level cache.
    constexpr std::size_t BATCH = 4096;
    std::vector<std::uint16_t> entries(BATCH + mtf::MAX_TOKEN_ENTRIES);
    std::uint16_t* end = entries.data();
    const auto flush = [&] {
        coder.encode_each(static_cast<std::size_t>(end - entries.data()),
                          [&](std::size_t i) { return take_entry(entries[i], model.models(), rates); });
        end = entries.data();
    };
    mtf::for_each_token(block, [&](std::size_t run, std::size_t at) {
        end = model.emit_flag(end, run > 0);
        end = model.emit_run(end, static_cast<std::uint32_t>(run));
        if (at < block.size()) end = model.emit_rank(end, list.rank_of(block[at]));
        if (static_cast<std::size_t>(end - entries.data()) >= BATCH) flush();
    });
    flush();
    coder.finish();
    return out;
}

decode_result mtf_family::decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const values& v,
                                 std::vector<std::uint8_t>& out) const {
    if (raw_length > MAX_BLOCK_BYTES) return refuse(out, 0, "a raw length over the block limit");
    out.resize(raw_length);
    mtf::bit_decoder coder(coded);
    token_model model = model_of(v);
    decoding_bits bits{coder, rates_of(v)};
    mtf::move_to_front list;
    std::size_t at = 0;
    while (at < raw_length) {
        // Every token costs at least one decision; zeros past the end
        // would decode forever on a long block.
        if (coder.overrun()) return refuse(out, at, "truncated");
        if (coder.strayed()) return refuse(out, at, "damaged");
        if (model.decode_flag(bits)) {
            const std::uint32_t length = model.decode_run(bits);
            if (length > raw_length - at) return refuse(out, at, "damaged: a run past the end of the block");
            fill(out.data() + at, list.front(), length, raw_length - at);
            at += length;
            if (at == raw_length) break;
        }
        out[at++] = list.byte_at(model.decode_rank(bits));
    }
    const std::size_t expected = coder.stream_size();
    if (expected > coded.size()) return refuse(out, at, "truncated");
    if (expected < coded.size())
        return refuse(out, at, "damaged: " + std::to_string(coded.size() - expected) + " bytes after the block's end");
    if (!coder.matches_encoder()) return refuse(out, at, "damaged");
    return {};
}

std::vector<double> mtf_family::code_lengths(std::span<const std::uint8_t> block, const values& v) const {
    std::vector<double> bits(block.size());
    const adaptation rates = rates_of(v);
    const std::array<float, 65536>& cost = cost_table();
    token_model model = model_of(v);
    mtf::move_to_front list;
    std::array<std::uint16_t, mtf::MAX_TOKEN_ENTRIES> entries{};
    // A run's bytes share its flag and length; a rank's byte has the rank,
    // and the flag when no run came first.
    const auto cost_of = [&](std::uint16_t* end) {
        double sum = 0;
        for (const std::uint16_t* e = entries.data(); e < end; ++e) {
            const mtf::bit_encoder::decision d = take_entry(*e, model.models(), rates);
            sum += cost[d.bit ? d.p : 65536 - d.p];
        }
        return sum;
    };
    mtf::for_each_token(block, [&](std::size_t run, std::size_t at) {
        std::uint16_t* const flagged = model.emit_flag(entries.data(), run > 0);
        double carried = cost_of(model.emit_run(flagged, static_cast<std::uint32_t>(run)));
        if (run > 0) {
            for (std::size_t i = at - run; i < at; ++i) bits[i] = carried / static_cast<double>(run);
            carried = 0;
        }
        if (at < block.size()) bits[at] = carried + cost_of(model.emit_rank(entries.data(), list.rank_of(block[at])));
    });
    return bits;
}

}  // namespace ari::models
