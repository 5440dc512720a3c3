// The settings that make one program differ from another, and the four
// built-in ones. An ari file decodes only under the settings that wrote it.
#pragma once

#include <array>
#include <cstdint>

#include "codec/weight_adapt.hpp"

namespace ari {

inline constexpr std::uint32_t WEIGHT_ONE = 32768;  // 1.0: the order-1 row alone

struct variant_settings {
    std::uint16_t initial_weight;  // 0..WEIGHT_ONE, the weight at the start of each pass
    bool adaptive;                 // whether the weight moves after every byte
    std::uint32_t order0_limit;    // the order-0 table halves at a step whose total exceeds it
    std::uint32_t order1_limit;    // the context's row halves at a step whose total exceeds it
    weight_params adapt{};         // the weight step's parameters, used when adaptive
};

// 32768 needs the sixteenth bit, so presets are unsigned 16-bit.
inline constexpr std::array<std::uint16_t, 4> weight_presets{
    0,      // weight_adaptive_start
    19646,  // weight_blend
    0,      // weight_order0
    32768,  // weight_order1
};

inline constexpr variant_settings adaptive_settings{weight_presets[0], true, 1745, 4986};
inline constexpr variant_settings blend_settings{weight_presets[1], false, 1621, 4097};
inline constexpr variant_settings order0_settings{weight_presets[2], false, 1621, 4097};
inline constexpr variant_settings order1_settings{weight_presets[3], false, 1621, 4097};

constexpr bool operator==(const variant_settings& a, const variant_settings& b) {
    return a.initial_weight == b.initial_weight && a.adaptive == b.adaptive &&
           a.order0_limit == b.order0_limit && a.order1_limit == b.order1_limit &&
           a.adapt.target_prob == b.adapt.target_prob && a.adapt.adapt_rate == b.adapt.adapt_rate &&
           a.adapt.dead_zone == b.adapt.dead_zone;
}

}  // namespace ari
