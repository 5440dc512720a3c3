// Which implementation of the byte model codes: the plain definition
// (mix_model.hpp) or the fast model with one of its two kernels. Every
// path writes the same bits; they differ only in speed. coding_loop.hpp
// turns a path and the settings into the loops of a pass.
//
// The default is the AVX2 kernel where the processor supports it, the
// portable one elsewhere. Tests and benchmarks may force any available path.
#pragma once

#include <cstdint>

#include "ari/variant_settings.hpp"
#include "codec/model_rules.hpp"

namespace ari {

enum class model_path {
    plain,     // mix_model: the readable definition
    portable,  // fast model, plain C++ (any x86-64 or other machine)
    avx2,      // fast model, 16-lane AVX2 kernel
};

// The fast model's tables hold 16-bit counts and its kernels sum them in
// signed 16-bit lanes: totals up to 2^15 - 1 keep every count, every sum
// of counts and the difference of two counts (at most total - 256 either
// way) within a lane.
inline constexpr std::uint32_t FAST_MAX_TOTAL = 32767;
// The largest limit at increment 1.
inline constexpr std::uint32_t FAST_MAX_LIMIT = FAST_MAX_TOTAL - 1;

// The settings whose every step the fast model reproduces exactly: an
// increment of at least 1 (a run of steps is measured in it) whose
// largest_total under either limit is at most FAST_MAX_TOTAL, that is
// limit + increment <= 32767 for both limits and increment <= 16255, and
// an initial weight of at most WEIGHT_ONE. The weight step is the plain
// one, so any weight_params are exact. The four built-in settings qualify;
// others are coded by mix_model whatever the path.
constexpr bool fast_model_supports(const variant_settings& s) {
    return s.initial_weight <= WEIGHT_ONE && s.increment >= 1 &&
           largest_total(s.order0_limit, s.increment) <= FAST_MAX_TOTAL &&
           largest_total(s.order1_limit, s.increment) <= FAST_MAX_TOTAL;
}

// "plain", "portable" or "avx2".
const char* model_path_name(model_path p);

// Whether p can run on this machine (plain and portable always can).
bool model_path_available(model_path p);

// The path that later passes use: the forced one, or else the best the
// machine offers.
model_path current_model_path();

// Makes p the current path. Returns false, and changes nothing, when p is
// not available here. Meant for tests and benchmarks; the choice is a
// process-wide atomic, so it should not change while another thread codes.
bool force_model_path(model_path p);

}  // namespace ari
