// The cm family: bitwise context mixing made for block-sorted data, the
// strong family. Each byte is coded as a flag, whether it repeats the
// run's byte, and, when it does not, as 8 binary decisions, most
// significant first, each predicted by adaptive counters in the contexts
// that block-sorted data rewards (order 0, 1 and 2, the state of the
// current run, and the move-to-front ranks of the byte values), their
// logits mixed by small networks whose weights those contexts select,
// refined by SSE and coded by a binary arithmetic coder. All of it is
// integer arithmetic, so every machine writes and reads the same bits.
// The model is defined in cm/reference_model.hpp; the coder in
// cm/fast_model.hpp computes the same probabilities faster.
#pragma once

#include "cm/settings.hpp"
#include "models/family.hpp"

namespace ari::models {

class cm_family final : public family {
public:
    std::string_view name() const override { return "cm"; }
    std::string_view about() const override;
    std::span<const parameter> parameters() const override;
    std::span<const preset> presets() const override;
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> block, const values& v) const override;
    decode_result decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const values& v,
                         std::vector<std::uint8_t>& out) const override;
    std::vector<double> code_lengths(std::span<const std::uint8_t> block, const values& v) const override;

    // The model's settings for `v` (requires check(v) empty).
    static cm::settings settings_of(const values& v);
};

}  // namespace ari::models
