// The mtf family: the fast one. Each byte of the (block-sorted) block
// becomes its move-to-front rank, so the stretches of a few symbols that
// sorting makes turn into rank 0 and small ranks. Each run of rank 0 is
// coded as one length (its power-of-two class in unary, then the bits
// below the leading one) and each other rank as a few binary decisions (is
// it 1, its power-of-two class, the bits within the class). The leading
// bits of each part have adaptive probabilities chosen by the decision's
// place and the classes of the last ranks; the low bits within a class are
// coded as even. A carry-less binary arithmetic coder writes the decisions.
//
// Why: a block costs about one and a half decisions per byte, close to one
// per bit written, where the seed family updates and searches 256-way
// frequency tables for every byte; and since ranks and runs gather the
// many symbols of a sorted stretch into a few well-predicted decisions, it
// also codes sorted data tighter than the seed family's blend.
//
// Parameters: rate (1..12, default 6), how far each probability moves per
// decision; slow_rate (0..12, default 0), a second, slower estimate to
// average in (0: none); history (0..2, default 2), how many past ranks'
// classes the contexts remember. The stream has no header: the decoder is
// told the block's length and checks that the stream ends where the
// encoder's would.
#pragma once

#include "models/family.hpp"

namespace ari::models {

class mtf_family final : public family {
public:
    std::string_view name() const override { return "mtf"; }
    std::string_view about() const override;
    std::span<const parameter> parameters() const override;
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> block, const values& v) const override;
    decode_result decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const values& v,
                         std::vector<std::uint8_t>& out) const override;
    std::vector<double> code_lengths(std::span<const std::uint8_t> block, const values& v) const override;
};

}  // namespace ari::models
