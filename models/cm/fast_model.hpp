// The fast form of the model, written once for every kernel: each kernel's
// file (fast_coder.cpp, fast_coder_avx2.cpp) includes it after choosing its
// instruction set, with its own mixer operations `Ops`:
//   lanes: 8 lanes of 32-bit inputs; inputs(x0, ..., x5) the six logits
//     with the bias and a 0 after them, flag_inputs(x0, ..., x4) the
//     flag's five with the bias and zeros, final_inputs(y0, y1) the two
//     mixers' logits with the bias and zeros;
//   dot(w, x): the clamped logit sum(w[i] x[i]) >> 16;
//   learn(w, x, e): w[i] += (x[i] e + 2^15) >> 16, clamped to the weight
//     range.
// Everything else is plain C++ here, and every function a template over
// Ops, so that no inline function built for one instruction set is linked
// into another's path.
//
// Against the reference model (the definition), this form keeps the byte
// history's derived state up to date instead of recomputing it:
//   - the rank trees: for every node of the code tree (a partial byte),
//     the least move-to-front rank below it and the sum of the weights
//     below it, updated after each byte for the values whose weight
//     changed (a byte of rank r moves r + 1 values);
//   - the rows of the byte's contexts, found once per byte;
//   - the order-2 counters laid out by nibble: a row's first 16 counters
//     serve the first four bits, then 16 for each high nibble, so that a
//     byte touches two cache lines of the row, each prefetched before use.
// And it computes each bit's prediction ahead: while c0 agrees with c1,
// the next bit is most likely c1's next bit, so the prediction for that
// child is made before the current bit is coded (no table it reads is one
// the current bit's update writes, and the mixers learn one step late),
// and the decoder's processor works on it while the coder decides the
// bit. When the bit goes the other way, the other child's is made after.
// The encoder, which knows the bit, makes the right child's ahead always.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "binary_coder.hpp"
#include "fast_coder.hpp"
#include "parts.hpp"
#include "reference_model.hpp"
#include "settings.hpp"

namespace ari::models::cm::fast {

// Eight lanes of inputs and weights, the unused ones 0 in both.
inline constexpr int LANES = 8;
static_assert(INPUTS < std::size_t{LANES});

// A table too large to clear at every block start, from calloc: its zero
// bits are fresh counters, and pages the block never touches are never
// written. Aligned to a cache line.
template <class T>
class zeroed_array {
public:
    zeroed_array() = default;
    explicit zeroed_array(std::size_t n) : raw_(n ? std::calloc(n * sizeof(T) + 64, 1) : nullptr) {
        if (n && !raw_) throw std::bad_alloc();
        const auto at = (reinterpret_cast<std::uintptr_t>(raw_.get()) + 63) & ~std::uintptr_t{63};
        data_ = reinterpret_cast<T*>(at);
    }
    T* data() { return data_; }

private:
    struct free_deleter {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, free_deleter> raw_;
    T* data_ = nullptr;
};

template <class Ops>
struct rank_trees {
    // Node 1 is the empty prefix, node n's children are 2n and 2n + 1, and
    // node 256 + v is the value v: node c0 is the partial byte c0.
    alignas(64) std::array<std::uint8_t, 512> least{};
    alignas(64) std::array<std::uint32_t, 512> sum{};
    std::array<std::uint8_t, 256> by_rank{};  // the value at each rank
    std::array<std::uint32_t, 256> rank_count{};
    std::array<std::uint32_t, 256> value_count{};  // 1 + the value's count in the window
    std::uint32_t rank_total = 256;
    std::array<std::uint8_t, VALUE_WINDOW> recent{};
    std::size_t coded = 0;

    rank_trees() {
        for (std::size_t v = 0; v < 256; ++v) {
            by_rank[v] = static_cast<std::uint8_t>(v);
            least[256 + v] = static_cast<std::uint8_t>(v);
        }
        for (std::size_t n = 255; n >= 1; --n) least[n] = std::min(least[2 * n], least[2 * n + 1]);
        rank_count.fill(1);
        value_count.fill(1);
        resum();
    }

    [[gnu::noinline]] void resum() {
        for (std::size_t r = 0; r < 256; ++r) {
            const std::size_t v = by_rank[r];
            sum[256 + v] = rank_count[r] * value_count[v];
        }
        for (std::size_t n = 255; n >= 1; --n) sum[n] = sum[2 * n] + sum[2 * n + 1];
    }

    // Sets the weight of the value at rank j, and the sums above it. The
    // root's sum is never read.
    [[gnu::always_inline]] void reweigh(unsigned j) {
        const unsigned v = by_rank[j];
        const std::uint32_t delta = rank_count[j] * value_count[v] - sum[256 + v];
        unsigned n = 256 + v;
        for (int level = 0; level < 8; ++level, n >>= 1) sum[n] += delta;
    }

    // Counts byte b at its rank and in the window, then moves it to the
    // front.
    [[gnu::always_inline]] void code(unsigned b) {
        const unsigned r = least[256 + b];
        rank_count[r] += RANK_STEP;
        rank_total += RANK_STEP;
        ++value_count[b];
        const std::size_t slot = coded % VALUE_WINDOW;
        const unsigned out = recent[slot];
        const bool leaves = coded >= VALUE_WINDOW;
        if (leaves) --value_count[out];
        recent[slot] = static_cast<std::uint8_t>(b);
        ++coded;
        if (r > 0) move_to_front(b, r);
        if (rank_total > RANK_TOTAL) {
            halve();
            return;
        }
        // The values at ranks 0..r have new weights (b its own count at 0,
        // the others the next rank's), and so has the byte that left the
        // window.
        for (unsigned j = 0; j <= r; ++j) reweigh(j);
        if (leaves) reweigh(least[256 + out]);
    }

    [[gnu::noinline]] void move_to_front(unsigned b, unsigned r) {
        std::memmove(&by_rank[1], &by_rank[0], r);
        by_rank[0] = static_cast<std::uint8_t>(b);
        // Every rank below r moves up one: a node's least rank with it,
        // unless it is above r (then the value that holds it stays put);
        // the nodes above b now hold rank 0.
        const auto limit = static_cast<std::uint8_t>(r);
        for (std::size_t n = 0; n < 512; ++n) least[n] = static_cast<std::uint8_t>(least[n] + (least[n] < limit));
        for (unsigned n = 256 + b; n != 0; n >>= 1) least[n] = 0;
    }

    [[gnu::noinline]] void halve() {
        rank_total = 0;
        for (std::uint32_t& c : rank_count) rank_total += c = (c + 1) / 2;
        resum();
    }
};

// The order-2 row layout: 16 counters for the first four bits (slots
// 1..15 by c0), then 16 for each high nibble (slots 1..15 by the bits
// after it, behind a leading 1).
inline constexpr std::size_t ORDER2_ROW = 16 + 16 * 16;

template <class Ops, int Sse, bool Order2>
class model {
public:
    explicit model(const settings& s)
        : rate_(s.mixer_rate),
          order2_(Order2 ? ORDER2_ROW << 16 : 0),
          sse1_(Sse >= 1 ? (std::size_t{1} << 16) * APM_POINTS : 0),
          run_min_(static_cast<std::uint32_t>(s.run_min)) {
        for (std::size_t n = 0; n < grows_.size(); ++n) grows_[n] = n < static_cast<std::size_t>(s.limit);
        order0_.fill(0);
        order1_.fill(0);
        run_counters_.fill(0);
        rank_counters_.fill(0);
        for (auto& w : run_weights_) init_weights(w, INPUTS);
        for (auto& w : rank_weights_) init_weights(w, INPUTS);
        for (auto& w : flag_weights_) init_weights(w, FLAG_INPUTS);
        flag_counters_.fill(0);
        for (std::size_t i = 0; i < sse2_.size(); i += APM_POINTS) apm_init(&sse2_[i]);
        for (std::size_t i = 0; i < flag_sse1_.size(); i += APM_POINTS) apm_init(&flag_sse1_[i]);
        for (std::size_t i = 0; i < flag_sse2_.size(); i += APM_POINTS) apm_init(&flag_sse2_[i]);
    }

    // Codes `length` bytes: io.flag(at, c1, p) codes the flag of byte `at`
    // (whether it is c1) with probability p of a 1 and returns it,
    // io.code(at, k, p) bit k (0 the most significant); io.byte(at, b)
    // receives each byte and returns whether to go on.
    template <class Io>
    void run(std::size_t length, Io& io);

private:
    // Where a bit stands: its partial byte and the byte's rows.
    struct place {
        unsigned c0;
        unsigned bits;
        unsigned sub;      // c0's bits since the last nibble, behind a leading 1
        counter* nibble2;  // the order-2 counters of that nibble
        bool agrees;       // whether c0 is c1's first bits
    };

    // A byte's contexts.
    struct byte_rows {
        unsigned c1;
        unsigned rq;
        counter* row1;
        counter* row2;
        counter* run_row;
        std::uint16_t* sse1_row;
    };

    // One bit's prediction and what its update needs.
    struct prediction {
        counter* at[5];
        counter k[5];
        typename Ops::lanes x;
        std::int32_t* w_run;
        std::int32_t* w_rank;
        int y_run;
        typename Ops::lanes y;  // the final mixer's inputs
        int p_run, p_rank, p_final;
        std::uint16_t* sse1_at;
        std::uint16_t* sse2_at;
        int sse1_point, sse2_point;
        int p;
    };

    // A mixer's update, held back one step.
    struct pending {
        std::int32_t* w = nullptr;
        typename Ops::lanes x;
        int e = 0;
    };

    // Every logit's weight starts at FIRST_WEIGHT, the bias's at 0.
    static void init_weights(std::array<std::int32_t, LANES>& w, std::size_t n) {
        w.fill(0);
        for (std::size_t i = 0; i + 1 < n; ++i) w[i] = FIRST_WEIGHT;
    }

    [[gnu::always_inline]] place child_of(const place& at, const byte_rows& row, unsigned bit) const {
        place next;
        next.c0 = at.c0 << 1 | bit;
        next.bits = at.bits + 1;
        next.agrees = at.agrees && bit == (row.c1 >> (7 - at.bits) & 1);
        if (at.bits == 3) {
            next.sub = 1;
            next.nibble2 = Order2 ? row.row2 + 16 * (next.c0 - 15) : nullptr;  // no order-2 rows: no offset into none
        } else {
            next.sub = at.sub << 1 | bit;
            next.nibble2 = at.nibble2;
        }
        return next;
    }

    [[gnu::always_inline]] void predict(const place& at, const byte_rows& row, prediction& out) {
        const unsigned c0 = at.c0;
        const unsigned state = at.agrees ? row.rq + 1 : 0;
        out.at[0] = &order0_[c0];
        out.at[1] = &row.row1[c0];
        out.at[2] = Order2 ? &at.nibble2[at.sub] : &order0_[0];
        out.at[3] = at.agrees ? &row.run_row[at.bits] : &run_counters_[RUN_COUNTERS - 256 + c0];
        out.k[0] = *out.at[0];
        out.k[1] = *out.at[1];
        out.k[2] = Order2 ? *out.at[2] : 0;
        out.k[3] = *out.at[3];
        const int x0 = counter_logit(out.k[0]), x1 = counter_logit(out.k[1]);
        const int x2 = Order2 ? counter_logit(out.k[2]) : 0, x3 = counter_logit(out.k[3]);
        out.sse2_at = &sse2_[(state << 8 | c0) * APM_POINTS];
        const std::size_t child = 2 * std::size_t{c0};
        const unsigned ranks = RANK_BUCKET_OF[ranks_.least[child]] * unsigned{RANK_BUCKETS} +
                               RANK_BUCKET_OF[ranks_.least[child + 1]];
        out.at[4] = &rank_counters_[(ranks << 3 | at.bits) << 3 | row.rq];
        out.k[4] = *out.at[4];
        out.x = Ops::inputs(x0, x1, x2, x3, counter_logit(out.k[4]),
                            ratio_logit(ranks_.sum[child], ranks_.sum[child + 1]));
        out.w_run = run_weights_[state].data();
        out.w_rank = rank_weights_[ranks << 3 | at.bits].data();
        out.y_run = Ops::dot(out.w_run, out.x);
        const int y_rank = Ops::dot(out.w_rank, out.x);
        out.y = Ops::final_inputs(out.y_run, y_rank);
        out.p_run = squash(out.y_run);
        out.p_rank = squash(y_rank);
        const int final_logit = Ops::dot(final_weights_.data(), out.y);
        out.p_final = squash(final_logit);
        int p = out.p_final;
        if constexpr (Sse >= 1) {
            out.sse1_at = &row.sse1_row[c0 * APM_POINTS];
            p = (p + 3 * apm_p(out.sse1_at, final_logit, &out.sse1_point)) >> 2;
        }
        if constexpr (Sse >= 2) p = (p + apm_p(out.sse2_at, final_logit, &out.sse2_point)) >> 1;
        out.p = std::clamp(p, 1, 4095);
    }

    // The held-back updates of the mixers, which must precede the next
    // prediction.
    [[gnu::always_inline]] void learn_late() {
        if (run_pending_.w) {
            Ops::learn(run_pending_.w, run_pending_.x, run_pending_.e);
            Ops::learn(rank_pending_.w, rank_pending_.x, rank_pending_.e);
            Ops::learn(final_weights_.data(), final_pending_.x, final_pending_.e);
        }
    }

    [[gnu::always_inline]] void update(const prediction& now, int bit) {
        const int target = bit ? 32767 : -32768;
        *now.at[0] = counter_moved(now.k[0], target, grows_[now.k[0] & 0xFFFF]);
        *now.at[1] = counter_moved(now.k[1], target, grows_[now.k[1] & 0xFFFF]);
        if constexpr (Order2) *now.at[2] = counter_moved(now.k[2], target, grows_[now.k[2] & 0xFFFF]);
        *now.at[3] = counter_moved(now.k[3], target, grows_[now.k[3] & 0xFFFF]);
        *now.at[4] = counter_moved(now.k[4], target, (now.k[4] & 0xFFFF) < RANK_LIMIT);
        run_pending_ = {now.w_run, now.x, ((bit << 12) - now.p_run) * rate_};
        rank_pending_ = {now.w_rank, now.x, ((bit << 12) - now.p_rank) * rate_};
        final_pending_ = {final_weights_.data(), now.y, ((bit << 12) - now.p_final) * FINAL_RATE};
        if constexpr (Sse >= 1) apm_update(now.sse1_at, now.sse1_point, bit);
        if constexpr (Sse >= 2) apm_update(now.sse2_at, now.sse2_point, bit);
    }

    // Codes the flag of byte `at`, whether it is c1 (see reference_model),
    // and returns it.
    template <class Io>
    [[gnu::always_inline]] int code_flag(std::size_t at, unsigned c1, unsigned d1, std::uint32_t run, Io& io) {
        const std::size_t r = std::min<std::uint32_t>(run, FLAG_RUNS - 1);
        counter* const where[4] = {&flag_counters_[c1], &flag_counters_[FLAG_BY_C2 + (d1 << 8 | c1)],
                                   &flag_counters_[FLAG_BY_RUN_C1 + (r << 8 | c1)], &flag_counters_[FLAG_BY_RUN + r]};
        const counter k[4] = {*where[0], *where[1], *where[2], *where[3]};
        // c1 holds rank 0, and the root's sum is its children's.
        const std::uint32_t own = ranks_.sum[256 + c1];
        const std::uint64_t total = std::uint64_t{ranks_.sum[2]} + ranks_.sum[3];
        const typename Ops::lanes x =
            Ops::flag_inputs(counter_logit(k[0]), Order2 ? counter_logit(k[1]) : 0, counter_logit(k[2]),
                             counter_logit(k[3]), ratio_logit(total - own, own));
        std::int32_t* const w =
            flag_weights_[static_cast<std::size_t>(run_bucket(run)) * 8 + std::min<counter>(k[0] & 0xFFFF, 7)].data();
        const int y = Ops::dot(w, x);
        if (flag_pending_.w) Ops::learn(flag_pending_.w, flag_pending_.x, flag_pending_.e);
        const int p_mix = squash(y);
        int p = p_mix;
        std::uint16_t* const sse1_at = &flag_sse1_[c1 * APM_POINTS];
        std::uint16_t* const sse2_at = &flag_sse2_[r * APM_POINTS];
        int sse1_point = 0, sse2_point = 0;
        if constexpr (Sse >= 1) p = (p + 3 * apm_p(sse1_at, y, &sse1_point)) >> 2;
        if constexpr (Sse >= 2) p = (p + apm_p(sse2_at, y, &sse2_point)) >> 1;
        const int bit = io.flag(at, c1, std::clamp(p, 1, 4095));

        const int target = bit ? 32767 : -32768;
        for (std::size_t i = 0; i < 4; ++i)
            if (i != 1 || Order2) *where[i] = counter_moved(k[i], target, grows_[k[i] & 0xFFFF]);
        flag_pending_ = {w, x, ((bit << 12) - p_mix) * rate_};
        if constexpr (Sse >= 1) apm_update(sse1_at, sse1_point, bit);
        if constexpr (Sse >= 2) apm_update(sse2_at, sse2_point, bit);
        return bit;
    }

    [[gnu::noinline]] void init_sse1_rows(std::uint16_t* rows, unsigned c1) {
        for (std::size_t c = 0; c < 256; ++c) apm_init(&rows[c * APM_POINTS]);
        sse1_ready_[c1] = true;
    }

    static constexpr auto RANK_BUCKET_OF = [] {
        std::array<std::uint8_t, 256> out{};
        for (int r = 0; r < 256; ++r) out[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(rank_bucket(r));
        return out;
    }();

    const int rate_;
    rank_trees<Ops> ranks_;
    std::array<std::uint32_t, COUNT_LIMIT_MAX + 1> grows_;  // whether a count grows, by count
    std::array<counter, 256> order0_;
    std::array<counter, 1 << 16> order1_;
    zeroed_array<counter> order2_;
    std::array<counter, RUN_COUNTERS> run_counters_;
    std::array<counter, RANK_COUNTERS> rank_counters_;
    alignas(32) std::array<std::array<std::int32_t, LANES>, RUN_SETS> run_weights_;
    alignas(32) std::array<std::array<std::int32_t, LANES>, RANK_SETS> rank_weights_;
    alignas(32) std::array<std::array<std::int32_t, LANES>, FLAG_SETS> flag_weights_;
    alignas(32) std::array<std::int32_t, LANES> final_weights_{32768, 32768};
    pending run_pending_, rank_pending_, final_pending_, flag_pending_;
    std::array<prediction, 2> predictions_;
    zeroed_array<std::uint16_t> sse1_;
    std::array<bool, 256> sse1_ready_{};  // rows initialised, by c1
    std::array<std::uint16_t, RUN_SETS * 256 * APM_POINTS> sse2_;
    std::array<counter, FLAG_COUNTERS> flag_counters_;
    std::array<std::uint16_t, 256 * APM_POINTS> flag_sse1_;
    std::array<std::uint16_t, FLAG_RUNS * APM_POINTS> flag_sse2_;
    const std::uint32_t run_min_;
};

template <class Ops, int Sse, bool Order2>
template <class Io>
void model<Ops, Sse, Order2>::run(std::size_t length, Io& io) {
    unsigned c1 = 0, d1 = 0;
    std::uint32_t run = 0;
    for (std::size_t at = 0; at < length; ++at) {
        const bool escaped = run >= run_min_;
        if (escaped && code_flag(at, c1, d1, run, io)) {
            ranks_.code(c1);
            ++run;
            if (!io.byte(at, c1)) return;
            continue;
        }
        byte_rows row;
        row.c1 = c1;
        row.rq = static_cast<unsigned>(run_bucket(run));
        row.row1 = &order1_[std::size_t{c1} << 8];
        row.row2 = Order2 ? order2_.data() + (d1 << 8 | c1) * ORDER2_ROW : nullptr;
        if constexpr (Order2) __builtin_prefetch(row.row2);
        row.run_row = &run_counters_[(row.rq << 8 | c1) << 3];
        row.sse1_row = nullptr;
        if constexpr (Sse >= 1) {
            row.sse1_row = sse1_.data() + (std::size_t{c1} << 8) * APM_POINTS;
            if (!sse1_ready_[c1]) init_sse1_rows(row.sse1_row, c1);
        }

        place here{1, 0, 1, row.row2, true};
        // This bit's prediction and the next one's, swapped at each step.
        prediction* now = &predictions_[0];
        prediction* next = &predictions_[1];
        predict(here, row, *now);
        for (;;) {
            learn_late();
            const unsigned likely = row.c1 >> (7 - here.bits) & 1;
            // The child predicted before the bit is coded: the bit itself
            // where io knows it (encoding), else c1's while c0 agrees.
            const unsigned guess = Io::sees_bits() ? io.bit(at, here.bits) : likely;
            const bool guessed = Io::sees_bits() || here.agrees;
            const bool last = here.bits == 7;
            // After the flag said no, a seventh bit that agrees with c1
            // leaves the eighth known.
            const bool forcing = escaped && here.agrees && here.bits == 6;
            if constexpr (Order2)
                if (here.bits == 2) {
                    // The four order-2 nibble rows two bits on, one line each.
                    const counter* rows = row.row2 + 16 * (4 * here.c0 - 15);
                    for (int line = 0; line < 4; ++line) __builtin_prefetch(rows + 16 * line);
                }
            if constexpr (Sse >= 1)
                if (here.bits < 6) {
                    // The SSE1 rows two bits on, out of cache as often as not.
                    const char* rows = reinterpret_cast<const char*>(row.sse1_row + 4 * here.c0 * APM_POINTS);
                    for (int line = 0; line < 5; ++line) __builtin_prefetch(rows + 64 * line);
                }
            place ahead{};
            if (guessed && !last && !(forcing && guess == likely)) {
                ahead = child_of(here, row, guess);
                predict(ahead, row, *next);
            }
            const int bit = io.code(at, here.bits, now->p);
            update(*now, bit);
            if (last) {
                here.c0 = here.c0 << 1 | static_cast<unsigned>(bit);
                break;
            }
            if (forcing && static_cast<unsigned>(bit) == likely) {
                here.c0 = (here.c0 << 1 | likely) << 1 | (~row.c1 & 1);
                break;
            }
            if (!guessed || static_cast<unsigned>(bit) != guess) {
                ahead = child_of(here, row, static_cast<unsigned>(bit));
                predict(ahead, row, *next);
            }
            here = ahead;
            std::swap(now, next);
        }

        const unsigned b = here.c0 & 255;
        ranks_.code(b);
        if (b == c1) {
            ++run;
        } else {
            d1 = c1;
            c1 = b;
            run = 1;
        }
        if (!io.byte(at, b)) return;
    }
}

template <class Ops, int Sse, bool Order2>
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> block, const settings& s) {
    std::vector<std::uint8_t> out;
    if (block.empty()) return out;
    out.reserve(block.size() / 4 + 64);
    const auto m = std::make_unique<model<Ops, Sse, Order2>>(s);
    struct io_type {
        std::span<const std::uint8_t> block;
        binary_encoder coder;
        static constexpr bool sees_bits() { return true; }
        unsigned bit(std::size_t at, unsigned k) const { return block[at] >> (7 - k) & 1u; }
        int code(std::size_t at, unsigned k, int p) {
            const int bit = block[at] >> (7 - k) & 1;
            coder.code(bit, p);
            return bit;
        }
        int flag(std::size_t at, unsigned c1, int p) {
            const int bit = block[at] == c1;
            coder.code(bit, p);
            return bit;
        }
        static bool byte(std::size_t, unsigned) { return true; }
    } io{block, binary_encoder(out)};
    m->run(block.size(), io);
    io.coder.finish();
    return out;
}

template <class Ops, int Sse, bool Order2>
decode_outcome decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const settings& s,
                      std::vector<std::uint8_t>& out) {
    out.assign(raw_length, 0);
    if (raw_length == 0) return coded.empty() ? decode_outcome::ok : decode_outcome::damaged;
    const auto m = std::make_unique<model<Ops, Sse, Order2>>(s);
    struct io_type {
        std::uint8_t* out;
        binary_decoder coder;
        std::size_t decoded = 0;
        static constexpr bool sees_bits() { return false; }
        static unsigned bit(std::size_t, unsigned) { return 0; }
        int code(std::size_t, unsigned, int p) { return coder.code(p); }
        int flag(std::size_t, unsigned, int p) { return coder.code(p); }
        bool byte(std::size_t at, unsigned b) {
            out[at] = static_cast<std::uint8_t>(b);
            decoded = at + 1;
            return !coder.overrun();
        }
    } io{out.data(), binary_decoder(coded)};
    m->run(raw_length, io);
    if (io.coder.overrun()) {
        // The byte that read past the end is not the input's.
        out.resize(io.decoded - 1);
        return decode_outcome::truncated;
    }
    return io.coder.ended_cleanly() ? decode_outcome::ok : decode_outcome::damaged;
}

// Calls sink(byte index, bit, probability) at every bit of block.
template <class Ops, int Sse, bool Order2, class Sink>
void trace(std::span<const std::uint8_t> block, const settings& s, Sink&& sink) {
    const auto m = std::make_unique<model<Ops, Sse, Order2>>(s);
    struct io_type {
        std::span<const std::uint8_t> block;
        Sink& sink;
        static constexpr bool sees_bits() { return true; }
        unsigned bit(std::size_t at, unsigned k) const { return block[at] >> (7 - k) & 1u; }
        int code(std::size_t at, unsigned k, int p) {
            const int bit = block[at] >> (7 - k) & 1;
            sink(at, bit, p);
            return bit;
        }
        int flag(std::size_t at, unsigned c1, int p) {
            const int bit = block[at] == c1;
            sink(at, bit, p);
            return bit;
        }
        static bool byte(std::size_t, unsigned) { return true; }
    } io{block, sink};
    m->run(block.size(), io);
}

}  // namespace ari::models::cm::fast
