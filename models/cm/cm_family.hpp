// The cm family: bitwise context mixing made for block-sorted data. Each
// byte is coded as 8 binary decisions, most significant first, each
// predicted by adaptive counters in several contexts (order 0, 1 and 2, and
// the state of the current run), their logits mixed by a small network
// whose weights the run state selects, refined by SSE stages and coded by
// a binary arithmetic coder. All of it is integer arithmetic, so every
// machine writes and reads the same bits.
#pragma once

#include "cm/settings.hpp"
#include "models/family.hpp"

namespace ari::models {

class cm_family final : public family {
public:
    std::string_view name() const override { return "cm"; }
    std::string_view about() const override;
    std::span<const parameter> parameters() const override;
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> block, const values& v) const override;
    decode_result decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const values& v,
                         std::vector<std::uint8_t>& out) const override;
    std::vector<double> code_lengths(std::span<const std::uint8_t> block, const values& v) const override;

    // The model's settings for `v` (requires check(v) empty).
    static cm::settings settings_of(const values& v);
};

}  // namespace ari::models
