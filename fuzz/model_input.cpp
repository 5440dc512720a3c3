// The model target's input layout; see model_input.hpp.
#include "model_input.hpp"

#include "codec/little_endian.hpp"
#include "codec/model_path.hpp"
#include "fuzz_support.hpp"

namespace ari::fuzz {
namespace {

// Field i starts at byte 1 + 2 * i, after the flags. The bounds test runs per byte, so a field cut
// in half keeps its low byte: in a 6-byte input, field 2 takes byte 5 as its low half and 0 as its
// high half.
std::uint32_t field(std::span<const std::uint8_t> input, std::size_t index) {
    std::uint8_t le[2] = {};
    const std::size_t at = 1 + 2 * index;
    for (std::size_t i = 0; i < 2 && at + i < input.size(); ++i) le[i] = input[at + i];
    return get_le16(le);
}

// The + 1 counts both ends, so the remainder can reach FAST_MAX_LIMIT itself; a field equal to the
// span wraps back to MODEL_MIN_LIMIT.
constexpr std::uint32_t LIMIT_SPAN = FAST_MAX_LIMIT - MODEL_MIN_LIMIT + 1;

// The increments the fast model takes beside both limits: limit + increment
// and 256 + 2 increment within FAST_MAX_TOTAL; at least 1 for limits in range.
std::uint32_t increment_span(const variant_settings& s) {
    // One increment serves both tables, so the larger limit is the one that binds.
    const std::uint32_t largest = s.order0_limit > s.order1_limit ? s.order0_limit : s.order1_limit;
    const std::uint32_t by_limit = FAST_MAX_TOTAL - largest;
    const std::uint32_t by_halving = (FAST_MAX_TOTAL - 256) / 2;
    return by_limit < by_halving ? by_limit : by_halving;
}

}  // namespace

variant_settings model_settings(std::span<const std::uint8_t> input) {
    const std::uint8_t flags = input.empty() ? 0 : input[0];
    // Without MODEL_CUSTOM only the two low bits pick the settings; an empty input acts as flags
    // 0.
    if ((flags & MODEL_CUSTOM) == 0) return settings_for(flags & MODEL_BUILTIN_MASK);
    variant_settings s{};
    s.order0_limit = MODEL_MIN_LIMIT + field(input, 0) % LIMIT_SPAN;
    s.order1_limit = MODEL_MIN_LIMIT + field(input, 1) % LIMIT_SPAN;
    // Taking the remainder by WEIGHT_ONE + 1 keeps both 0 and WEIGHT_ONE reachable, the two
    // weights at which a fixed mix drops one table.
    s.initial_weight = static_cast<std::uint16_t>(field(input, 2) % (WEIGHT_ONE + 1));
    s.adaptive = (flags & MODEL_ADAPTIVE) != 0;
    s.adapt.target_prob = static_cast<std::int32_t>(field(input, 3) % (WEIGHT_ONE + 1));
    s.adapt.dead_zone = static_cast<std::int32_t>(field(input, 4) % WEIGHT_ONE);
    // The largest rate depends on the dead zone, so dead_zone must be set before this line.
    s.adapt.adapt_rate =
        static_cast<std::int32_t>(field(input, 5) % static_cast<std::uint32_t>(max_adapt_rate(s.adapt.dead_zone) + 1));
    // increment_span reads both limits, so this must follow their assignment. Without the flag the
    // increment stays as value-initialized above.
    if (flags & MODEL_INCREMENT) s.increment = 1 + field(input, 6) % increment_span(s);
    return s;
}

std::size_t model_header_bytes(std::uint8_t flags) {
    if ((flags & MODEL_CUSTOM) == 0) return 1;
    // Gives 13 bytes for six fields and 15 with the increment; MODEL_INCREMENT without
    // MODEL_CUSTOM adds nothing.
    return 1 + 2 * ((flags & MODEL_INCREMENT) ? 7 : 6);
}

std::vector<std::uint8_t> model_input(std::uint8_t flags, const variant_settings& custom,
                                      std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out{flags};
    if (flags & MODEL_CUSTOM) {
        // Each limit is stored less its minimum, because model_settings adds that back: a limit of
        // 256 is written as 0. The order must match the field indexes read there.
        const std::uint32_t fields[6] = {
            custom.order0_limit - MODEL_MIN_LIMIT, custom.order1_limit - MODEL_MIN_LIMIT, custom.initial_weight,
            static_cast<std::uint32_t>(custom.adapt.target_prob), static_cast<std::uint32_t>(custom.adapt.dead_zone),
            static_cast<std::uint32_t>(custom.adapt.adapt_rate)};
        for (const std::uint32_t v : fields) append_le(out, v, 2);
        if (flags & MODEL_INCREMENT) append_le(out, custom.increment - 1, 2);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace ari::fuzz
