#include "fast_coder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "binary_coder.hpp"
#include "parts.hpp"
#include "reference_model.hpp"

namespace ari::models::cm {
namespace {

// Tables too large to clear at every block start come from calloc: their
// zero bits are fresh counters, and pages the block never touches are
// never written.
struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using zeroed_array = std::unique_ptr<T[], free_deleter>;

template <class T>
zeroed_array<T> allocate_zeroed(std::size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return zeroed_array<T>(static_cast<T*>(p));
}

constexpr std::array<std::uint8_t, 256> make_rank_buckets() {
    std::array<std::uint8_t, 256> out{};
    for (int r = 0; r < 256; ++r) out[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(rank_bucket(r));
    return out;
}
constexpr auto rank_buckets = make_rank_buckets();

// Eight lanes, the last always 0 in x and in w, so that the loops have a
// power-of-two length.
constexpr int LANES = 8;
static_assert(INPUTS < LANES);

[[gnu::always_inline]] inline int dot8(const std::int32_t* w, const int* x) {
    std::int64_t dot = 0;
    for (int i = 0; i < LANES; ++i) dot += std::int64_t{w[i]} * x[i];
    return clamp_logit(static_cast<int>(dot >> 16));
}

[[gnu::always_inline]] inline void learn8(std::int32_t* w, const int* x, int err, int rate) {
    const int e = err * rate;
    for (int i = 0; i < LANES; ++i) w[i] += (x[i] * e + 32768) >> 16;
}

// The tree of the values' codes: node 1 is the empty prefix, node n's
// children are 2n and 2n + 1, and node 256 + v is the value v itself; so
// node c0 is the partial byte c0 and its children the two ways it goes on.
// For the rank model each node keeps the least move-to-front rank and the
// sum of the rank counts of the values below it.
struct rank_trees {
    alignas(64) std::array<std::uint8_t, 512> least{};
    alignas(64) std::array<std::uint32_t, 512> sum{};
    std::array<std::uint8_t, 256> by_rank{};  // the value at each rank
    std::array<std::uint32_t, 256> count{};   // each rank's count
    std::uint32_t total = 0;

    rank_trees() {
        for (int v = 0; v < 256; ++v) by_rank[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
        count.fill(1);
        total = 256;
        for (int v = 0; v < 256; ++v) least[static_cast<std::size_t>(256 + v)] = static_cast<std::uint8_t>(v);
        for (int n = 255; n >= 1; --n)
            least[static_cast<std::size_t>(n)] =
                std::min(least[static_cast<std::size_t>(2 * n)], least[static_cast<std::size_t>(2 * n + 1)]);
        resum();
    }

    void resum() {
        for (int r = 0; r < 256; ++r) sum[256 + std::size_t{by_rank[static_cast<std::size_t>(r)]}] = count[static_cast<std::size_t>(r)];
        for (int n = 255; n >= 1; --n)
            sum[static_cast<std::size_t>(n)] = sum[static_cast<std::size_t>(2 * n)] + sum[static_cast<std::size_t>(2 * n + 1)];
    }

    void add(int v, std::uint32_t delta) {
        for (unsigned n = 256 + static_cast<unsigned>(v); n != 0; n >>= 1) sum[n] += delta;
    }

    // Counts byte b at its rank, then moves it to the front.
    void code(int b) {
        const int r = least[256 + static_cast<std::size_t>(b)];
        count[static_cast<std::size_t>(r)] += RANK_STEP;
        total += RANK_STEP;
        if (r > 0) {
            std::memmove(&by_rank[1], &by_rank[0], static_cast<std::size_t>(r));
            by_rank[0] = static_cast<std::uint8_t>(b);
            // Every rank below r moves up one; a node's least rank moves
            // with it unless it is above r (then the value that holds it
            // stays), and the nodes above b hold 0.
            const auto limit = static_cast<std::uint8_t>(r);
            for (std::size_t n = 0; n < 512; ++n) least[n] = static_cast<std::uint8_t>(least[n] + (least[n] < limit));
            for (unsigned n = 256 + static_cast<unsigned>(b); n != 0; n >>= 1) least[n] = 0;
        }
        if (total > RANK_TOTAL) {
            total = 0;
            for (std::uint32_t& c : count) total += c = (c + 1) / 2;
            resum();
            return;
        }
        for (int j = 0; j <= r; ++j) {
            const int v = by_rank[static_cast<std::size_t>(j)];
            const std::uint32_t now = count[static_cast<std::size_t>(j)];
            const std::uint32_t was = sum[256 + static_cast<std::size_t>(v)];
            if (now != was) add(v, now - was);
        }
    }
};

template <int Sse, bool Order2>
class fast_model {
public:
    explicit fast_model(const settings& s)
        : limit_(s.limit),
          rate_(s.mixer_rate),
          order1_(allocate_zeroed<counter>(std::size_t{1} << 16)),
          order2_(Order2 ? allocate_zeroed<counter>(std::size_t{1} << 24) : nullptr),
          sse1_(Sse >= 1 ? allocate_zeroed<std::uint16_t>((std::size_t{1} << 16) * APM_POINTS) : nullptr) {
        order0_.fill(0);
        run_counters_.fill(0);
        rank_counters_.fill(0);
        for (auto& w : run_weights_) init_weights(w);
        for (auto& w : rank_weights_) init_weights(w);
        for (std::size_t i = 0; i < sse2_.size(); i += APM_POINTS) apm_init(&sse2_[i]);
        start_byte();
    }

    [[gnu::always_inline]] int predict() {
        const std::size_t child = 2 * static_cast<std::size_t>(c0_);
        const int ranks = rank_buckets[ranks_.least[child]] * RANK_BUCKETS + rank_buckets[ranks_.least[child + 1]];
        const int state = agrees_ ? rq_ + 1 : 0;

        at0_ = &order0_[static_cast<std::size_t>(c0_)];
        at1_ = &row1_[c0_];
        at2_ = Order2 ? &row2_[c0_] : nullptr;
        at_run_ = agrees_ ? &run_row_[bits_] : &run_counters_[RUN_COUNTERS - 256 + static_cast<std::size_t>(c0_)];
        at_rank_ = &rank_counters_[static_cast<std::size_t>((ranks << 3 | bits_) << 3 | rq_)];
        x_[0] = stretch(counter_p(*at0_));
        x_[1] = stretch(counter_p(*at1_));
        x_[2] = Order2 ? stretch(counter_p(*at2_)) : 0;
        x_[3] = stretch(counter_p(*at_run_));
        x_[4] = stretch(counter_p(*at_rank_));
        x_[5] = ratio_logit(ranks_.sum[child], ranks_.sum[child + 1]);

        w_run_ = run_weights_[static_cast<std::size_t>(state)].data();
        w_rank_ = rank_weights_[static_cast<std::size_t>(ranks << 3 | bits_)].data();
        y_[0] = dot8(w_run_, x_.data());
        y_[1] = dot8(w_rank_, x_.data());
        p_run_ = squash(y_[0]);
        p_rank_ = squash(y_[1]);
        p_final_ = squash(mix_dot<3>(final_weights_.data(), y_.data()));

        int p = p_final_;
        if constexpr (Sse >= 1) {
            sse1_at_ = &sse1_row_[static_cast<std::size_t>(c0_) * APM_POINTS];
            p = (p + 3 * apm_p(sse1_at_, p_final_, &sse1_point_)) >> 2;
        }
        if constexpr (Sse >= 2) {
            sse2_at_ = &sse2_[static_cast<std::size_t>(state << 8 | c0_) * APM_POINTS];
            p = (p + apm_p(sse2_at_, p_final_, &sse2_point_)) >> 1;
        }
        return std::clamp(p, 1, 4095);
    }

    [[gnu::always_inline]] void update(int bit) {
        counter_update(*at0_, bit, limit_);
        counter_update(*at1_, bit, limit_);
        if constexpr (Order2) counter_update(*at2_, bit, limit_);
        counter_update(*at_run_, bit, limit_);
        counter_update(*at_rank_, bit, RANK_LIMIT);
        learn8(w_run_, x_.data(), (bit << 12) - p_run_, rate_);
        learn8(w_rank_, x_.data(), (bit << 12) - p_rank_, rate_);
        mix_learn<3>(final_weights_.data(), y_.data(), (bit << 12) - p_final_, FINAL_RATE);
        if constexpr (Sse >= 1) apm_update(sse1_at_, sse1_point_, bit);
        if constexpr (Sse >= 2) apm_update(sse2_at_, sse2_point_, bit);

        agrees_ = agrees_ && bit == (c1_ >> (7 - bits_) & 1);
        c0_ = c0_ << 1 | bit;
        if (++bits_ == 8) end_byte(c0_ & 255);
    }

private:
    static void init_weights(std::array<std::int32_t, LANES>& w) {
        w.fill(FIRST_WEIGHT);
        w[INPUTS - 1] = 0;
        w[LANES - 1] = 0;
    }

    void end_byte(int b) {
        ranks_.code(b);
        if (b == c1_) {
            ++run_;
        } else {
            d1_ = c1_;
            c1_ = b;
            run_ = 1;
        }
        start_byte();
    }

    void start_byte() {
        c0_ = 1;
        bits_ = 0;
        agrees_ = true;
        rq_ = run_bucket(run_);
        row1_ = &order1_[static_cast<std::size_t>(c1_) << 8];
        if constexpr (Order2) row2_ = &order2_[static_cast<std::size_t>(d1_ << 16 | c1_ << 8)];
        run_row_ = &run_counters_[static_cast<std::size_t>((rq_ << 8 | c1_) << 3)];
        if constexpr (Sse >= 1) {
            sse1_row_ = &sse1_[(static_cast<std::size_t>(c1_) << 8) * APM_POINTS];
            if (!sse1_ready_[static_cast<std::size_t>(c1_)]) {
                for (int c = 0; c < 256; ++c) apm_init(&sse1_row_[static_cast<std::size_t>(c) * APM_POINTS]);
                sse1_ready_[static_cast<std::size_t>(c1_)] = true;
            }
        }
    }

    const int limit_;
    const int rate_;

    // The byte history.
    int c0_ = 1;
    int bits_ = 0;
    bool agrees_ = true;  // whether c0 is c1's first bits
    int c1_ = 0;
    int d1_ = 0;
    std::uint32_t run_ = 0;
    int rq_ = 0;
    rank_trees ranks_;

    // The tables, and the rows of this byte's contexts.
    std::array<counter, 256> order0_;
    zeroed_array<counter> order1_, order2_;
    std::array<counter, RUN_COUNTERS> run_counters_;
    std::array<counter, RANK_COUNTERS> rank_counters_;
    std::array<std::array<std::int32_t, LANES>, RUN_SETS> run_weights_;
    std::array<std::array<std::int32_t, LANES>, RANK_SETS> rank_weights_;
    std::array<std::int32_t, 3> final_weights_{32768, 32768, 0};
    zeroed_array<std::uint16_t> sse1_;
    std::array<bool, 256> sse1_ready_{};  // rows initialised, by c1
    std::array<std::uint16_t, RUN_SETS * 256 * APM_POINTS> sse2_;
    counter* row1_ = nullptr;
    counter* row2_ = nullptr;
    counter* run_row_ = nullptr;
    std::uint16_t* sse1_row_ = nullptr;

    // What predict() computed, for update().
    counter *at0_ = nullptr, *at1_ = nullptr, *at2_ = nullptr, *at_run_ = nullptr, *at_rank_ = nullptr;
    alignas(32) std::array<int, LANES> x_{0, 0, 0, 0, 0, 0, BIAS, 0};
    std::array<int, 3> y_{0, 0, BIAS};
    std::int32_t *w_run_ = nullptr, *w_rank_ = nullptr;
    int p_run_ = 0, p_rank_ = 0, p_final_ = 0;
    std::uint16_t *sse1_at_ = nullptr, *sse2_at_ = nullptr;
    int sse1_point_ = 0, sse2_point_ = 0;
};

template <int Sse, bool Order2>
std::vector<std::uint8_t> encode_with(std::span<const std::uint8_t> block, const settings& s) {
    std::vector<std::uint8_t> out;
    if (block.empty()) return out;
    out.reserve(block.size() / 4 + 64);
    const auto model = std::make_unique<fast_model<Sse, Order2>>(s);
    binary_encoder coder(out);
    for (const std::uint8_t byte : block)
        for (int i = 7; i >= 0; --i) {
            const int bit = byte >> i & 1;
            coder.code(bit, model->predict());
            model->update(bit);
        }
    coder.finish();
    return out;
}

template <int Sse, bool Order2>
decode_outcome decode_with(std::span<const std::uint8_t> coded, std::size_t raw_length, const settings& s,
                           std::vector<std::uint8_t>& out) {
    out.assign(raw_length, 0);
    if (raw_length == 0) return coded.empty() ? decode_outcome::ok : decode_outcome::damaged;
    const auto model = std::make_unique<fast_model<Sse, Order2>>(s);
    binary_decoder coder(coded);
    for (std::size_t at = 0; at < raw_length; ++at) {
        int c = 1;
        for (int i = 0; i < 8; ++i) {
            const int bit = coder.code(model->predict());
            model->update(bit);
            c = c << 1 | bit;
        }
        out[at] = static_cast<std::uint8_t>(c);
        if (coder.overrun()) {
            out.resize(at);
            return decode_outcome::truncated;
        }
    }
    return coder.ended_cleanly() ? decode_outcome::ok : decode_outcome::damaged;
}

template <int Sse, bool Order2, class Sink>
void trace_with(std::span<const std::uint8_t> block, const settings& s, Sink&& sink) {
    const auto model = std::make_unique<fast_model<Sse, Order2>>(s);
    for (std::size_t at = 0; at < block.size(); ++at)
        for (int i = 7; i >= 0; --i) {
            const int bit = block[at] >> i & 1;
            sink(at, bit, model->predict());
            model->update(bit);
        }
}

// Calls f with the instance of a template for s's SSE stages and order 2.
template <class F>
decltype(auto) dispatch(const settings& s, F&& f) {
    switch (s.sse * 2 + (s.order2 ? 1 : 0)) {
    case 0: return f.template operator()<0, false>();
    case 1: return f.template operator()<0, true>();
    case 2: return f.template operator()<1, false>();
    case 3: return f.template operator()<1, true>();
    case 4: return f.template operator()<2, false>();
    default: return f.template operator()<2, true>();
    }
}

}  // namespace

std::vector<std::uint8_t> fast_encode(std::span<const std::uint8_t> block, const settings& s) {
    return dispatch(s, [&]<int Sse, bool Order2>() { return encode_with<Sse, Order2>(block, s); });
}

decode_outcome fast_decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const settings& s,
                           std::vector<std::uint8_t>& out) {
    return dispatch(s, [&]<int Sse, bool Order2>() { return decode_with<Sse, Order2>(coded, raw_length, s, out); });
}

std::vector<std::uint16_t> fast_probabilities(std::span<const std::uint8_t> block, const settings& s) {
    std::vector<std::uint16_t> out;
    out.reserve(block.size() * 8);
    dispatch(s, [&]<int Sse, bool Order2>() {
        trace_with<Sse, Order2>(block, s, [&](std::size_t, int, int p) { out.push_back(static_cast<std::uint16_t>(p)); });
    });
    return out;
}

std::vector<double> fast_code_lengths(std::span<const std::uint8_t> block, const settings& s) {
    std::vector<double> bits(block.size());
    dispatch(s, [&]<int Sse, bool Order2>() {
        trace_with<Sse, Order2>(block, s, [&](std::size_t at, int bit, int p) {
            bits[at] -= std::log2(static_cast<double>(bit ? p : 4096 - p) / 4096.0);
        });
    });
    return bits;
}

}  // namespace ari::models::cm
