// The model in its plain form, the definition of every probability the
// family codes with. Each bit's inputs are computed from the byte history
// as they are defined, by loops over the byte values where that is
// simplest; the fast coder (fast_model.hpp) keeps them up to date instead
// and must give the same probability at every bit.
//
// A bit is predicted from the partial byte c0 (its bits so far behind a
// leading 1), the previous byte c1, the byte d1 before the current run of
// c1's, the run's length, and every byte value's move-to-front rank:
//   - counters in the contexts c0; c1 c0; d1 c1 c0 (order 2 across the
//     run, which block-sorted data repeats more than the last two bytes);
//     and the run: while c0 agrees with c1 so far, the run's length
//     (bucketed), c1 and the bit's position, else c0 alone;
//   - the rank model: every value weighs the count of how often its rank
//     is coded (over the last few thousand bytes) times one more than the
//     times it is among the last VALUE_WINDOW bytes, and the bit the share
//     of the weights on each side of c0;
//   - a counter in the context of the least rank on each side of c0
//     (bucketed), the bit's position and the run's length.
// Two mixers weigh the six logits and a bias, one with weights chosen by
// the run state (whether c0 agrees with c1, and the run's length), one by
// the least ranks and the bit's position; a third mixes their outputs.
// SSE refines that in the contexts c1 c0 and run state c0.
//
// Once the run of c1's is settings::run_min bytes long, each byte starts
// with a flag: whether it is c1 again. Deep in a run nearly every byte is,
// and one decision then codes it instead of eight. The flag is predicted
// by counters in the contexts c1; d1 c1; the run's length (to
// FLAG_RUNS - 1) with c1; the run's length alone; and by the rank model's
// share of c1 (rank 0): a mixer with weights chosen by the run's bucket
// and how many updates (to 7) the c1 counter has seen weighs them, SSE in
// the contexts c1 and the run's length refines that.
// A byte that is not c1 is coded bit by bit as any other, except that the
// bit that would make it c1 is known and not coded.
//
// Every mixer learns one step late: a step's weights are those before the
// update from its previous prediction, which is applied after this one.
// The fast coder can then compute the next bit's prediction before the
// current bit is known.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "parts.hpp"
#include "settings.hpp"

namespace ari::models::cm {

inline constexpr std::size_t INPUTS = 7;  // six logits and the bias
inline constexpr std::size_t FLAG_INPUTS = 6;  // five logits and the bias
inline constexpr int BIAS = 256;
inline constexpr int RANK_LIMIT = 255;  // the rank counter's count limit
inline constexpr std::int32_t FIRST_WEIGHT = 20000;  // each logit's weight at the start
inline constexpr int FINAL_RATE = 4;
inline constexpr int FLAG_RUNS = 64;  // the run lengths the flag's contexts tell apart
inline constexpr int FLAG_SETS = 8 * 8;  // the flag mixer's: run bucket, the c1 counter's count

// The sizes of the tables, shared with the fast coder.
inline constexpr std::size_t RUN_COUNTERS = 8 * 256 * 8 + 256;
inline constexpr std::size_t RANK_COUNTERS = RANK_BUCKETS * RANK_BUCKETS * 8 * 8;
inline constexpr int RUN_SETS = 9;
inline constexpr int RANK_SETS = RANK_BUCKETS * RANK_BUCKETS * 8;
// The flag counters' table: by c1, then d1 c1, then the run's length and
// c1, then the run's length.
inline constexpr std::size_t FLAG_BY_C2 = 256;
inline constexpr std::size_t FLAG_BY_RUN_C1 = FLAG_BY_C2 + 65536;
inline constexpr std::size_t FLAG_BY_RUN = FLAG_BY_RUN_C1 + FLAG_RUNS * 256;
inline constexpr std::size_t FLAG_COUNTERS = FLAG_BY_RUN + FLAG_RUNS;

// A mixer's weights with its update held back one step.
template <std::size_t N>
struct late_mixer {
    std::vector<std::int32_t> weights;  // N per set
    bool pending = false;
    std::size_t set = 0;
    std::array<int, N> x{};
    int err = 0;

    int dot(std::size_t now_set, const std::array<int, N>& now_x) const {
        return mix_dot<static_cast<int>(N)>(&weights[now_set * N], now_x.data());
    }
    void learn(std::size_t now_set, const std::array<int, N>& now_x, int now_err, int rate) {
        if (pending) mix_learn<static_cast<int>(N)>(&weights[set * N], x.data(), err, rate);
        pending = true;
        set = now_set;
        x = now_x;
        err = now_err;
    }
};

// A byte is coded as a flag (when the run is long enough) and then bits,
// most significant first, unless the flag says it is c1 or the bit is
// known.
class reference_model {
public:
    explicit reference_model(const settings& s);
    // Whether the next decision is the flag: 1 when the byte is c1().
    bool at_flag() const { return flag_next_; }
    int c1() const { return c1_; }
    // The bits of the byte decided so far (when not at the flag).
    int bits() const { return bits_; }
    // The probability that the next decision is a 1, in 1/4096 (1..4095).
    int p();
    // Requires p() called since the last update. True when that decision
    // completed a byte, which last_byte() then gives.
    bool update(int bit);
    int last_byte() const { return last_byte_; }

private:
    int flag_p();
    int full_p(int state);
    void update_flag(int bit);
    void end_byte(int b);
    std::uint32_t weight_of(int v) const;

    settings s_;
    // The byte history.
    int c0_ = 1;
    int bits_ = 0;
    int c1_ = 0;
    int d1_ = 0;
    std::uint32_t run_ = 0;
    std::array<int, 256> rank_{};  // every value's move-to-front rank
    std::array<std::uint32_t, 256> rank_count_{};
    std::uint32_t rank_total_ = 0;
    std::array<std::uint32_t, 256> value_count_{};  // 1 + the value's count in the window
    std::array<std::uint8_t, VALUE_WINDOW> recent_{};
    std::size_t coded_ = 0;
    bool flag_next_ = false;
    bool escaped_ = false;  // the flag said this byte is not c1
    int last_byte_ = 0;

    std::vector<counter> order0_, order1_, order2_, run_counters_, rank_counters_;
    late_mixer<INPUTS> run_mixer_, rank_mixer_;
    late_mixer<3> final_mixer_;
    std::vector<std::uint16_t> sse1_, sse2_;
    // The flag's.
    std::vector<counter> flag_counters_;  // by c1, d1 c1, run c1, run
    late_mixer<FLAG_INPUTS> flag_mixer_;
    std::vector<std::uint16_t> flag_sse1_, flag_sse2_;

    // What p() computed, for update().
    std::array<std::size_t, 5> at_{};  // the counters: order 0, 1, 2, run, rank (flag: c1, d1 c1, run c1, run)
    std::array<int, INPUTS> x_{};
    std::array<int, FLAG_INPUTS> flag_x_{};
    std::size_t run_set_ = 0, rank_set_ = 0;
    std::array<int, 3> y_{};
    int p_run_ = 0, p_rank_ = 0, p_final_ = 0;
    std::size_t sse1_row_ = 0, sse2_row_ = 0;
    int sse1_at_ = 0, sse2_at_ = 0;
};

// The reference model driving the binary coder: the definition of the
// family's output.
std::vector<std::uint8_t> reference_encode(std::span<const std::uint8_t> block, const settings& s);
// False when `coded` is not what reference_encode wrote for raw_length bytes.
bool reference_decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const settings& s,
                      std::vector<std::uint8_t>& out);
// The probability of a 1 (1/4096) at every decision of `block`, in the
// order they are coded.
std::vector<std::uint16_t> reference_probabilities(std::span<const std::uint8_t> block, const settings& s);

}  // namespace ari::models::cm
