/*
 * Runs reference_model over a block to encode it, decode it or list its probabilities. Each
 * decision takes the same two steps, p() and then update() with the bit, until update() reports a
 * finished byte. The decoder follows the encoder because both start from a fresh model with equal
 * settings and feed it the same bits.
 */
#include <memory>

#include "binary_coder.hpp"
#include "reference_model.hpp"

namespace ari::models::cm {

namespace {

// The next decision for `byte`: its flag or its next bit.
int decision(const reference_model& m, int byte) {
    // Bits go most significant first: for byte 0xA0 with two bits done, 0xA0 >> 5 is 5, whose low
    // bit is 1.
    return m.at_flag() ? byte == m.c1() : byte >> (7 - m.bits()) & 1;
}

}  // namespace

std::vector<std::uint8_t> reference_encode(std::span<const std::uint8_t> block, const settings& s) {
    std::vector<std::uint8_t> out;
    if (block.empty()) return out;
    const auto model = std::make_unique<reference_model>(s);
    binary_encoder coder(out);
    for (const std::uint8_t byte : block)
        for (bool done = false; !done;) {
            const int bit = decision(*model, byte);
            coder.code(bit, model->p());
            done = model->update(bit);
        }
    coder.finish();
    return out;
}

bool reference_decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const settings& s,
                      std::vector<std::uint8_t>& out) {
    out.assign(raw_length, 0);
    // An empty block encodes to nothing, so any coded byte here means failure.
    if (raw_length == 0) return coded.empty();
    const auto model = std::make_unique<reference_model>(s);
    binary_decoder coder(coded);
    for (std::uint8_t& byte : out) {
        while (!model->update(coder.code(model->p()))) {
        }
        byte = static_cast<std::uint8_t>(model->last_byte());
        if (coder.overrun()) return false;
    }
    return coder.ended_cleanly();
}

std::vector<std::uint16_t> reference_probabilities(std::span<const std::uint8_t> block, const settings& s) {
    std::vector<std::uint16_t> out;
    // Only a starting size: a byte settled by its flag takes one decision, one the flag rules out
    // up to nine.
    out.reserve(block.size() * 8);
    const auto model = std::make_unique<reference_model>(s);
    for (const std::uint8_t byte : block)
        for (bool done = false; !done;) {
            const int bit = decision(*model, byte);
            out.push_back(static_cast<std::uint16_t>(model->p()));
            done = model->update(bit);
        }
    return out;
}

}  // namespace ari::models::cm
