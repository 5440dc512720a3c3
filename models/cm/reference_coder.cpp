#include <memory>

#include "binary_coder.hpp"
#include "reference_model.hpp"

namespace ari::models::cm {

std::vector<std::uint8_t> reference_encode(std::span<const std::uint8_t> block, const settings& s) {
    std::vector<std::uint8_t> out;
    if (block.empty()) return out;
    const auto model = std::make_unique<reference_model>(s);
    binary_encoder coder(out);
    for (const std::uint8_t byte : block)
        for (int i = 7; i >= 0; --i) {
            const int bit = byte >> i & 1;
            coder.code(bit, model->p());
            model->update(bit);
        }
    coder.finish();
    return out;
}

bool reference_decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const settings& s,
                      std::vector<std::uint8_t>& out) {
    out.assign(raw_length, 0);
    if (raw_length == 0) return coded.empty();
    const auto model = std::make_unique<reference_model>(s);
    binary_decoder coder(coded);
    for (std::uint8_t& byte : out) {
        int c = 0;
        for (int i = 0; i < 8; ++i) {
            const int bit = coder.code(model->p());
            model->update(bit);
            c = c << 1 | bit;
        }
        byte = static_cast<std::uint8_t>(c);
        if (coder.overrun()) return false;
    }
    return coder.ended_cleanly();
}

std::vector<std::uint16_t> reference_probabilities(std::span<const std::uint8_t> block, const settings& s) {
    std::vector<std::uint16_t> out;
    out.reserve(block.size() * 8);
    const auto model = std::make_unique<reference_model>(s);
    for (const std::uint8_t byte : block)
        for (int i = 7; i >= 0; --i) {
            out.push_back(static_cast<std::uint16_t>(model->p()));
            model->update(byte >> i & 1);
        }
    return out;
}

}  // namespace ari::models::cm
