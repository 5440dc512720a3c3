// The seed family: the codec's order-0/order-1 mixing model and its range
// coder, exactly as ari_compress writes them, with every field of its
// settings as a parameter. The baseline every other family is measured
// against; its output is the ari file, byte for byte.
#pragma once

#include "ari/variant_settings.hpp"
#include "models/family.hpp"

namespace ari::models {

class seed_family final : public family {
public:
    std::string_view name() const override { return "seed"; }
    std::string_view about() const override;
    std::span<const parameter> parameters() const override;
    std::span<const preset> presets() const override;
    std::string check(const values& v) const override;
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> block, const values& v) const override;
    decode_result decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const values& v,
                         std::vector<std::uint8_t>& out) const override;
    std::vector<double> code_lengths(std::span<const std::uint8_t> block, const values& v) const override;

    // The codec's settings for `v` (requires check(v) empty), and back.
    static variant_settings settings_of(const values& v);
    static values values_of(const variant_settings& s);
};

}  // namespace ari::models
