// An adaptive probability for one binary decision: an estimate that moves
// a fixed share of the way toward each outcome, or, when a second rate is
// given, the mean of a quick estimate (it follows a change within a few
// dozen decisions) and a slow one (it settles near the long-run
// frequency), which codes a little tighter for a little more work.
#pragma once

#include <array>
#include <cstdint>

namespace ari::models::mtf {

// How one estimate moves: 1/2^shift of the way toward 2^shift after a 0,
// toward 65536 - 2^shift after a 1 (chances of a 1 in 65536ths). The step
// rounds toward minus infinity, so it never passes its target and an
// estimate stays within [2^shift, 65536 - 2^shift]: a probability the
// coder can take. Requires a shift of 1..14.
struct rate {
    unsigned shift;
    std::array<std::int32_t, 2> target;  // after a 0, after a 1

    explicit rate(unsigned s) : shift(s), target{std::int32_t{1} << s, 65536 - (std::int32_t{1} << s)} {}
};

struct adaptation {
    rate quick;
    rate slow;
    bool mixed;  // whether the slow estimate takes part
};

struct bit_model {
    std::uint16_t quick = 1u << 15;
    std::uint16_t slow = 1u << 15;

    // The chance of a 1 in 65536ths, 1..65535. The branch on `mixed` goes
    // the same way for a whole block.
    std::uint32_t p(const adaptation& a) const { return a.mixed ? (std::uint32_t{quick} + slow) >> 1 : quick; }

    // Loads the targets rather than branching on the bit, which is too
    // close to even for a branch to be predicted well.
    void update(bool bit, const adaptation& a) {
        quick = step(quick, a.quick, bit);
        if (a.mixed) slow = step(slow, a.slow, bit);
    }

private:
    static std::uint16_t step(std::int32_t q, const rate& r, bool bit) {
        return static_cast<std::uint16_t>(q + ((r.target[bit] - q) >> r.shift));
    }
};

}  // namespace ari::models::mtf
