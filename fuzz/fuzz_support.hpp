// Shared by the fuzz targets, their replay driver and the regression test:
// the settings an input selects, a check that survives release builds, and
// the encoder's shift count measured apart from any ari file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
#include "codec/mix_model.hpp"
#include "ari/variant_settings.hpp"

namespace ari::fuzz {

// The low two bits of an input's settings byte pick a built-in, in the
// table's order.
static_assert(builtin_variants.size() == 4);

inline const variant_settings& settings_for(std::uint8_t selector) {
    return builtin_variants[selector & 3u].settings;
}

// Unlike assert, stays on under NDEBUG; the abort is a crash to libFuzzer
// and a failure to CTest. Each `what` is distinct, so it names the check.
inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The normalisation shifts the encoder makes for `input`; also checks that
// the flush brings the coded size to 5 + shifts.
inline std::uint64_t encoder_shifts(const variant_settings& s, std::span<const std::uint8_t> input) {
    const auto model = std::make_unique<mix_model>();
    model_reset(*model, s);
    range_encoder<counting_sink> enc{};
    for (const std::uint8_t b : input) encode_byte(*model, enc, b);
    rc_flush(enc);
    check(enc.sink.count == FLUSH_BYTES + enc.shifts, "coded size is 5 + shifts");
    return enc.shifts;
}

}  // namespace ari::fuzz
