// The move-to-front list: every byte value, most recently seen first. A
// byte's rank is its place in the list before it moves to the front, so a
// repeated byte has rank 0 and block-sorted data becomes mostly small
// ranks.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace ari::models::mtf {

class move_to_front {
public:
    move_to_front() {
        for (unsigned i = 0; i < 256; ++i) slots_[PAD + i] = static_cast<std::uint8_t>(i);
    }

    std::uint8_t front() const { return slots_[PAD]; }

    // The rank of `b`, which then moves to the front.
    unsigned rank_of(std::uint8_t b) {
        // Eight places at a time: a zero byte of (word ^ pattern) marks b.
        // Adding 0x7F to each byte's low bits (no carry leaves a byte) sets
        // its top bit unless the byte is zero, so exactly the matches are
        // flagged. Every value is in the list.
        constexpr std::uint64_t low7 = ONES * 0x7F;
        const std::uint64_t pattern = ONES * b;
        for (unsigned at = 0;; at += 8) {
            const std::uint64_t x = word_at(at) ^ pattern;
            const std::uint64_t found = ~(((x & low7) + low7) | x | low7);
            if (found) {
                const unsigned r = at + first_flagged(found);
                lift(r, b);
                return r;
            }
        }
    }

    // The byte at `rank` (< 256), which then moves to the front.
    std::uint8_t byte_at(unsigned rank) {
        const std::uint8_t b = slots_[PAD + rank];
        lift(rank, b);
        return b;
    }

private:
    // The list is slots_[PAD, PAD + 256); the room before it lets a move
    // go in whole 16-byte chunks, the last of which may start before the
    // list.
    static constexpr int PAD = 16;
    static constexpr std::uint64_t ONES = 0x0101010101010101u;
    static constexpr bool LITTLE = std::endian::native == std::endian::little;

    std::uint64_t word_at(unsigned at) const {
        std::uint64_t w;
        std::memcpy(&w, slots_.data() + PAD + at, 8);
        return w;
    }

    // The place, 0..7, of the first byte whose top bit `flags` has.
    static unsigned first_flagged(std::uint64_t flags) {
        return static_cast<unsigned>(LITTLE ? std::countr_zero(flags) : std::countl_zero(flags)) / 8;
    }

    // Moves places [0, r) up one and b, from place r, to the front.
    void lift(unsigned r, std::uint8_t b) {
        if (LITTLE && r < 8) {
            // Within the first word, as one select: places 0..r take the
            // word shifted up a place, with b below it.
            const std::uint64_t w = word_at(0);
            const std::uint64_t moved = ~std::uint64_t{0} >> (8 * (7 - r));
            const std::uint64_t out = (((w << 8) | b) & moved) | (w & ~moved);
            std::memcpy(slots_.data() + PAD, &out, 8);
            return;
        }
        // From the top chunk down, so that no chunk is read after the one
        // above it has overwritten its places.
        std::uint8_t* list = slots_.data() + PAD;
        for (int at = static_cast<int>(r) - 16; at > -16; at -= 16) {
            std::uint8_t chunk[16];
            std::memcpy(chunk, list + at, 16);
            std::memcpy(list + at + 1, chunk, 16);
        }
        list[0] = b;
    }

    std::array<std::uint8_t, PAD + 256> slots_{};
};

}  // namespace ari::models::mtf
