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

namespace ari {

enum class model_path {
    plain,     // mix_model: the readable definition
    portable,  // fast model, plain C++ (any x86-64 or other machine)
    avx2,      // fast model, 16-lane AVX2 kernel
};

// Totals up to 16,384 keep every count below 2^14, so twice the difference
// of two counts fits a signed 16-bit lane and every prefix sum of a table
// stays below 2^15 (signed 16-bit comparisons suffice).
inline constexpr std::uint32_t FAST_MAX_LIMIT = 16383;

// The settings whose every step the fast model reproduces exactly: both
// limits at most FAST_MAX_LIMIT (a total is at most limit + 1), an initial
// weight of at most WEIGHT_ONE, and counts that grow by one (its loops step
// the tables one count at a time). The weight step is the plain one,
// so any weight_params are exact. The four built-in settings qualify;
// others are coded by mix_model whatever the path.
constexpr bool fast_model_supports(const variant_settings& s) {
    return s.order0_limit <= FAST_MAX_LIMIT && s.order1_limit <= FAST_MAX_LIMIT &&
           s.initial_weight <= WEIGHT_ONE && s.increment == 1;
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
