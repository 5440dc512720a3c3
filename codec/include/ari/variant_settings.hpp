// The settings that make one program differ from another, and the four
// built-in ones. An ari file decodes only under the settings that wrote it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ari/weight_params.hpp"

namespace ari {

inline constexpr std::uint32_t WEIGHT_ONE = 32768;  // 1.0: the order-1 row alone

struct variant_settings {
    std::uint16_t initial_weight;  // 0..WEIGHT_ONE, the weight at the start of each pass
    bool adaptive;                 // whether the weight moves after every byte
    std::uint32_t order0_limit;    // the order-0 table halves at a step whose total exceeds it
    std::uint32_t order1_limit;    // the context's row halves at a step whose total exceeds it
    weight_params adapt{};         // the weight step's parameters, used when adaptive
    std::uint32_t increment = 1;   // how much a byte's two counts grow when it is coded

    friend constexpr bool operator==(const variant_settings&, const variant_settings&) = default;
};

struct builtin_variant {
    std::string_view name;  // the base name in settings strings; the program is ari_<name>
    variant_settings settings;
};

// The built-in settings, each written once. Everything that lists them
// follows this order: the C interface's ARI_VARIANT_* numbers, the fuzz
// inputs' selector, the tools' default lists and their columns. All four
// keep the default weight step.
inline constexpr std::array<builtin_variant, 4> builtin_variants{{
    {.name = "adaptive",
     .settings = {.initial_weight = 0, .adaptive = true, .order0_limit = 1745, .order1_limit = 4986}},
    {.name = "blend",
     .settings = {.initial_weight = 19646, .adaptive = false, .order0_limit = 1621, .order1_limit = 4097}},
    {.name = "order1",
     .settings = {.initial_weight = WEIGHT_ONE, .adaptive = false, .order0_limit = 1621, .order1_limit = 4097}},
    {.name = "order0",
     .settings = {.initial_weight = 0, .adaptive = false, .order0_limit = 1621, .order1_limit = 4097}},
}};

inline constexpr const variant_settings& adaptive_settings = builtin_variants[0].settings;
inline constexpr const variant_settings& blend_settings = builtin_variants[1].settings;
inline constexpr const variant_settings& order1_settings = builtin_variants[2].settings;
inline constexpr const variant_settings& order0_settings = builtin_variants[3].settings;

}  // namespace ari
