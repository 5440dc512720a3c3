// Which implementation of the byte model codes: the plain definition
// (mix_model.hpp) or the fast model (fast_model.hpp) with one of its two
// kernels. Every path writes the same bits; they differ only in speed.
//
// The choice is made once, at the first use: the AVX2 kernel where the
// processor and the operating system support it, the portable one
// elsewhere. Tests and benchmarks may force any available path.
#pragma once

#include "codec/variant_settings.hpp"

namespace ari {

enum class model_path {
    plain,     // mix_model: the readable definition
    portable,  // fast_model, plain C++ (any x86-64 or other machine)
    avx2,      // fast_model, 16-lane AVX2 kernel
};

// "plain", "portable" or "avx2".
const char* model_path_name(model_path p);

// Whether p can run on this machine (plain and portable always can).
bool model_path_available(model_path p);

// The path every later ari_compress, ari_decompress and program pass uses
// for settings the fast model supports (see fast_model_supports): the
// forced one, or else the best the machine offers.
model_path current_model_path();

// Makes p the current path. Returns false, and changes nothing, when p is
// not available here. Meant for tests and benchmarks; the choice is a
// process-wide atomic, so it should not change while another thread codes.
bool force_model_path(model_path p);

// The path used for `settings`: current_model_path(), or plain when the
// fast model does not support the settings.
model_path model_path_for(const variant_settings& settings);

}  // namespace ari
