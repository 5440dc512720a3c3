/*
 * Puts the ari codec behind the interface that model families share, translating between a
 * positional list of numbers and the codec's settings struct. Encoding and decoding convert the
 * values and hand the block to the codec, while the cost estimate steps the mix model itself, byte
 * by byte. The parameter table, settings_of and values_of share one order of eight entries, so a
 * change to one needs the same change in the others. No call keeps state for the next; only the
 * preset table, built once, is shared.
 */
#include "seed/seed_family.hpp"

#include <array>
#include <cmath>
#include <memory>

#include "ari/ari_file.hpp"
#include "codec/mix_model.hpp"
#include "ari/settings_range.hpp"
#include "ari/settings_string.hpp"

namespace ari::models {

namespace {

// In the order and under the names of the settings strings.
constexpr std::array<parameter, 8> seed_parameters{{
    {"initial_weight", 0, WEIGHT_ONE, 0, "the order-1 share of the blend at the start (32768: order-1 alone)"},
    {"adaptive", 0, 1, 1, "whether the weight moves after every byte"},
    {"order0_limit", MIN_LIMIT, MAX_LIMIT, 1745, "the order-0 table halves when its total exceeds this"},
    {"order1_limit", MIN_LIMIT, MAX_LIMIT, 4986, "a context's row halves when its total exceeds this"},
    {"target", 0, MAX_TARGET, TARGET_PROB, "the weight step's aim: the probability the blend should give"},
    {"rate", 0, MAX_RATE, ADAPT_RATE, "how far a step goes toward the ideal weight (at most max_rate(dead_zone))"},
    {"dead_zone", 0, MAX_DEAD_ZONE, DEAD_ZONE, "no step while the two tables' probabilities differ by this or less"},
    {"increment", 1, max_increment(MIN_LIMIT, MIN_LIMIT), 1,
     "how much a byte's counts grow when it is coded (at most max_increment(limits))"},
}};

// Built on the first call and kept until the program ends, so the span that presets() returns
// stays valid after the call.
const std::array<preset, builtin_variants.size()>& seed_presets() {
    static const auto table = [] {
        std::array<preset, builtin_variants.size()> out{};
        for (std::size_t i = 0; i < builtin_variants.size(); ++i)
            out[i] = {builtin_variants[i].name, seed_family::values_of(builtin_variants[i].settings)};
        return out;
    }();
    return table;
}

}  // namespace

std::string_view seed_family::about() const {
    return "The codec's own model: a blend of order-0 and order-1 byte counts, the weight fixed or moved after "
           "every byte toward the one that would have coded it best, halving each table when its total passes "
           "its limit, coded by the exact range coder. Its output is the ari file that ari_compress writes.";
}

std::span<const parameter> seed_family::parameters() const { return seed_parameters; }
std::span<const preset> seed_family::presets() const { return seed_presets(); }

// The generic check goes first because settings_of narrows without looking: an initial weight of
// 65536 would wrap to 0 in 16 bits and reach the second check as a legal value. An empty string
// means no problem was found.
std::string seed_family::check(const values& v) const {
    if (std::string problem = family::check(v); !problem.empty()) return problem;
    return settings_problem(settings_of(v));
}

// Positions follow the rows of seed_parameters. Any nonzero v[1] turns adaptation on, and
// values_of gives it back as 1.
variant_settings seed_family::settings_of(const values& v) {
    variant_settings s{};
    s.initial_weight = static_cast<std::uint16_t>(v[0]);
    s.adaptive = v[1] != 0;
    s.order0_limit = static_cast<std::uint32_t>(v[2]);
    s.order1_limit = static_cast<std::uint32_t>(v[3]);
    s.adapt.target_prob = static_cast<std::int32_t>(v[4]);
    s.adapt.adapt_rate = static_cast<std::int32_t>(v[5]);
    s.adapt.dead_zone = static_cast<std::int32_t>(v[6]);
    s.increment = static_cast<std::uint32_t>(v[7]);
    return s;
}

values seed_family::values_of(const variant_settings& s) {
    return {s.initial_weight, s.adaptive ? 1 : 0, s.order0_limit, s.order1_limit,
            s.adapt.target_prob, s.adapt.adapt_rate, s.adapt.dead_zone, s.increment};
}

std::vector<std::uint8_t> seed_family::encode(std::span<const std::uint8_t> block, const values& v) const {
    return ari_compress(settings_of(v), block);
}

decode_result seed_family::decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const values& v,
                                  std::vector<std::uint8_t>& out) const {
    const auto length = ari_length(coded);
    if (!length) return {false, "truncated: no length field"};
    // Compared before decompression, so a mismatch is refused with `out` still untouched.
    if (*length != raw_length)
        return {false, "length field " + std::to_string(*length) + " differs from " + std::to_string(raw_length)};
    const decode_status status = ari_decompress(settings_of(v), coded, out);
    if (status != decode_status::ok) return {false, describe(status)};
    return {};
}

std::vector<double> seed_family::code_lengths(std::span<const std::uint8_t> block, const values& v) const {
    // The plain model's frequencies are the coder's: each byte costs
    // log2(total / freq) bits, to within the coder's rounding.
    const auto model = std::make_unique<mix_model>();
    model_reset(*model, settings_of(v));
    std::vector<double> bits(block.size());
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Total and range are read before model_update, since a decoder knows only the bytes
        // before this one; updating first would price the byte with its own count included.
        const std::uint32_t total = model_mix(*model);
        const symbol_range s = model_cumulative(*model, block[i]);
        // The range's width is the byte's frequency: a width of 1024 in a total of 4096 costs 12 -
        // 10 = 2 bits.
        bits[i] = std::log2(static_cast<double>(total)) - std::log2(static_cast<double>(s.upper - s.cum));
        model_update(*model, block[i]);
    }
    return bits;
}

}  // namespace ari::models
