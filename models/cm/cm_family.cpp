#include "cm/cm_family.hpp"

#include <array>
#include <cmath>

#include "cm/fast_coder.hpp"
#include "cm/parts.hpp"

namespace ari::models {

namespace {

constexpr std::array<parameter, 4> cm_parameters{{
    {"limit", 1, cm::COUNT_LIMIT_MAX, 8, "the counters' count limit: their slowest rate is 1/(limit + 1.5)"},
    {"mixer_rate", 1, 64, 4, "the mixer's learning rate"},
    {"sse", 0, 2, 2, "how many SSE stages refine the mixer's probability"},
    {"order2", 0, 1, 1, "whether the order-2 contexts predict"},
}};

}  // namespace

std::string_view cm_family::about() const {
    return "Bitwise context mixing for block-sorted data.";
}

std::span<const parameter> cm_family::parameters() const { return cm_parameters; }

cm::settings cm_family::settings_of(const values& v) {
    cm::settings s;
    s.limit = static_cast<int>(v[0]);
    s.mixer_rate = static_cast<int>(v[1]);
    s.sse = static_cast<int>(v[2]);
    s.order2 = v[3] != 0;
    return s;
}

std::vector<std::uint8_t> cm_family::encode(std::span<const std::uint8_t> block, const values& v) const {
    return cm::fast_encode(block, settings_of(v));
}

decode_result cm_family::decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const values& v,
                                std::vector<std::uint8_t>& out) const {
    switch (cm::fast_decode(coded, raw_length, settings_of(v), out)) {
    case cm::decode_outcome::ok: return {};
    case cm::decode_outcome::truncated: return {false, "truncated"};
    case cm::decode_outcome::damaged: break;
    }
    return {false, "damaged"};
}

std::vector<double> cm_family::code_lengths(std::span<const std::uint8_t> block, const values& v) const {
    return cm::fast_code_lengths(block, settings_of(v));
}

}  // namespace ari::models
