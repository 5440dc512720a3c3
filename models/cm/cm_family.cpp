/*
 * Fits the context mixing coder to the common family interface. Callers pass parameter values as a
 * plain sequence, which settings_of turns into the coder's named settings before each call.
 * Encoding and cost measurement then go straight to the fast coder, while decoding first tests the
 * claimed length and afterwards turns the coder's outcome into a message.
 */
#include "cm/cm_family.hpp"

#include <array>
#include <string>

#include "cm/fast_coder.hpp"
#include "cm/parts.hpp"

namespace ari::models {

namespace {

// The order is binding: settings_of reads values by position and the presets list theirs in the
// same order, so a parameter moved or inserted here must be changed in both. The fourth column
// matches the "normal" preset. At the limit of 8 the slowest counter rate is 1/9.5.
constexpr std::array<parameter, 5> cm_parameters{{
    {"limit", 1, cm::COUNT_LIMIT_MAX, 8, "the byte-context counters' count limit: their slowest rate is 1/(limit + 1.5)"},
    {"mixer_rate", 1, 64, 4, "the mixers' learning rate"},
    {"sse", 0, 2, 2, "how many SSE stages refine the mixed probability"},
    {"order2", 0, 1, 1, "whether the order-2 counters predict"},
    {"run_min", 1, 64, 1, "the run length from which each byte starts with a flag: whether it repeats the run"},
}};

// normal: the default. fast: no SSE and no order 2, about 1.5 times as
// fast for 0.8% more output on block-sorted text.
const std::array<preset, 2> cm_presets{{
    {"normal", {8, 4, 2, 1, 1}},
    {"fast", {8, 4, 0, 0, 1}},
}};

// No decision costs less than log2(4096 / 4095) bits and a byte takes at
// least one (its flag), so n bytes need at least n / 22710 coded bytes: a
// longer claim cannot be this input's.
constexpr std::size_t MOST_BYTES_PER_CODED_BYTE = 22720;

}  // namespace

std::string_view cm_family::about() const {
    return "Bitwise context mixing for block-sorted data. Block-sorted data is runs of a byte broken by bytes "
           "that the nearby text ranks high, so each byte first codes a flag, whether it repeats the run's byte "
           "(predicted from that byte, the byte before its run and the run's length), and a byte that does not "
           "is coded as 8 binary decisions, most significant first, each predicted by fast-adapting counters in "
           "the partial byte with the previous byte, the byte before its run, and the run's length; by a rank "
           "model that weighs every byte value by how often its move-to-front rank is coded and how often it was "
           "seen lately; and by a counter of the lowest ranks on each side of the bit. Two small mixers, one "
           "with weights chosen by the run state and one by the ranks, and a third over them, give a probability "
           "that two SSE stages refine. A binary arithmetic coder with 12-bit probabilities codes the decisions; "
           "all arithmetic is integer, so every machine writes the same bits.";
}

std::span<const parameter> cm_family::parameters() const { return cm_parameters; }
std::span<const preset> cm_family::presets() const { return cm_presets; }

// Does no range checks of its own, and reads five values whatever the length of v.
cm::settings cm_family::settings_of(const values& v) {
    cm::settings s;
    s.limit = static_cast<int>(v[0]);
    s.mixer_rate = static_cast<int>(v[1]);
    s.sse = static_cast<int>(v[2]);
    s.order2 = v[3] != 0;
    s.run_min = static_cast<int>(v[4]);
    return s;
}

std::vector<std::uint8_t> cm_family::encode(std::span<const std::uint8_t> block, const values& v) const {
    return cm::fast_encode(block, settings_of(v));
}

decode_result cm_family::decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const values& v,
                                std::vector<std::uint8_t>& out) const {
    // Cleared before the checks, so a refused length leaves no stale bytes from an earlier block.
    out.clear();
    if (raw_length > MAX_BLOCK_BYTES) return {false, "length " + std::to_string(raw_length) + " over the block limit"};
    // Rejects impossible lengths before any decoding work. The division rounds down, which errs
    // towards accepting: a claim of 22719 bytes passes with no coded bytes at all, and 45440 needs
    // at least 2. Dividing the claim also avoids a product with coded.size() that could overflow.
    // Passing proves nothing about the data; the decoder still has to find the end where it should
    // be.
    if (raw_length / MOST_BYTES_PER_CODED_BYTE > coded.size())
        return {false, "truncated: " + std::to_string(coded.size()) + " coded bytes cannot hold " +
                           std::to_string(raw_length)};
    switch (cm::fast_decode(coded, raw_length, settings_of(v), out)) {
    // The default result stands for success.
    case cm::decode_outcome::ok: return {};
    case cm::decode_outcome::truncated: return {false, "truncated: the coded bits end early"};
    // Leaves the switch for the return below, which also gives the function a result on every
    // path.
    case cm::decode_outcome::damaged: break;
    }
    return {false, "damaged: the coded bits do not end where they should"};
}

// Gives one cost per input byte, from the model's probabilities and not from the length of coded
// output, so the values are fractional.
std::vector<double> cm_family::code_lengths(std::span<const std::uint8_t> block, const values& v) const {
    return cm::fast_code_lengths(block, settings_of(v));
}

}  // namespace ari::models
