// The decisions that code a block's move-to-front ranks, and their
// contexts. The ranks are read as tokens: an optional run of rank 0, then
// one rank of 1..255 (the block may end after a run instead). Each token is
//   - a flag: does a run come first?
//   - a run's length L >= 1: k = floor(log2 L) in unary, then the k bits
//     below L's leading 1, the first two down a binary tree;
//   - the rank: "is it 1?", then its class c = floor(log2 rank) (1..7) in
//     unary, then the c bits below its leading 1, the first three down a
//     binary tree.
// Bits below those are close enough to even that they are coded as such,
// without a model.
//
// A decision's context is its place in that scheme and, as `history`
// asks, the class of the last rank and whether a run came before it (1),
// and the class of the rank before that (2). Runs are also conditioned on
// the last run's length class.
//
// The encoder knows every bit in advance, so its side writes a token's
// decisions as a list of entries (model index << 1 | bit) with no branch on
// the values: each part is written at its longest and the list advances
// by the part's true length. The decoder's side takes the same decisions
// one at a time. The two stand side by side below and must agree.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "mtf/bit_model.hpp"

namespace ari::models::mtf {

// A run fits in a block of at most 2^30 bytes: floor(log2 L) <= 30.
inline constexpr unsigned MAX_RUN_CLASS = 30;
inline constexpr unsigned MAX_HISTORY = 2;

// Entries a token may write, counting the parts written at their longest.
inline constexpr std::size_t MAX_TOKEN_ENTRIES = 128;

class token_model {
public:
    // The model index of even decisions: bits coded at exactly 1/2.
    static constexpr unsigned EVEN = 0;

    explicit token_model(unsigned history)
        : remember_(history > 0), recent_(history > 1 ? HISTORY_CLASSES : history), older_(history > 1) {}

    std::span<bit_model> models() { return models_; }

    // The encoder's side: each writes at `out` (MAX_TOKEN_ENTRIES free)
    // and returns the end of what it wrote.

    std::uint16_t* emit_flag(std::uint16_t* out, bool run) {
        *out++ = entry(FLAG + (last_ * 2 + ran_) * remember_, run);
        ran_ = run;
        return out;
    }

    // Writes nothing for a length of 0.
    std::uint16_t* emit_run(std::uint16_t* out, std::uint32_t length) {
        const bool present = length > 0;
        const auto k = static_cast<unsigned>(std::bit_width(length | 1)) - 1;
        // k zeros, then a 1 unless k is the last class.
        const unsigned unary = present ? std::min(k + 1, MAX_RUN_CLASS) : 0;
        const unsigned base = RUN_CLASS + run_context() * MAX_RUN_CLASS;
        if (k < STEP_LANES) {
            put_steps(out, base, k);
        } else {
            for (unsigned i = 0; i < unary; ++i) out[i] = entry(base + i, i == k);
        }
        out += unary;
        if (length < SHORT_RUNS) {
            std::memcpy(out, tables().run_tails[length].data(), sizeof(lanes));
        } else {
            put_tail(out, length, k, RUN_MODELED_BITS, RUN_BITS + k * (1u << RUN_MODELED_BITS));
        }
        out += present ? k : 0;
        last_run_ = present ? std::min(k, RUN_HISTORY - 1) : last_run_;
        return out;
    }

    // Requires a rank of 1..255.
    std::uint16_t* emit_rank(std::uint16_t* out, unsigned rank) {
        const unsigned ctx = rank_context();
        *out++ = entry(ONE + ctx, rank == 1);
        const auto c = static_cast<unsigned>(std::bit_width(rank)) - 1;  // 0 for rank 1
        // Classes 1..6 asked in turn, 7 left implied; the 1 is at c - 1.
        put_steps(out, CLASS + ctx * (RANK_CLASSES - 2), (c - 1) & (STEP_LANES - 1));
        out += std::min(c, RANK_CLASSES - 2);
        std::memcpy(out, tables().rank_tails[rank].data(), sizeof(lanes));
        out += c;
        before_ = last_;
        last_ = history_class(c);
        return out;
    }

    // The decoder's side. bits(model) takes one decision with that model
    // and bits.even() one at 1/2; both return it.

    template <class Bits>
    bool decode_flag(Bits& bits) {
        ran_ = bits(models_[FLAG + (last_ * 2 + ran_) * remember_]);
        return ran_;
    }

    // A length of 1..2^31-1.
    template <class Bits>
    std::uint32_t decode_run(Bits& bits) {
        const unsigned base = RUN_CLASS + run_context() * MAX_RUN_CLASS;
        unsigned k = 0;
        while (k < MAX_RUN_CLASS && !bits(models_[base + k])) ++k;
        const unsigned modeled = std::min(k, RUN_MODELED_BITS);
        const unsigned tree = RUN_BITS + k * (1u << RUN_MODELED_BITS);
        std::uint32_t node = 1;
        for (unsigned j = 0; j < modeled; ++j) node = node << 1 | bits(models_[tree + node]);
        for (unsigned t = modeled; t < k; ++t) node = node << 1 | bits.even();
        last_run_ = std::min(k, RUN_HISTORY - 1);
        return node;
    }

    // A rank of 1..255.
    template <class Bits>
    unsigned decode_rank(Bits& bits) {
        const unsigned ctx = rank_context();
        unsigned c = 0;
        unsigned rank = 1;
        if (!bits(models_[ONE + ctx])) {
            const unsigned base = CLASS + ctx * (RANK_CLASSES - 2);
            c = 1;
            while (c < RANK_CLASSES - 1 && !bits(models_[base + c - 1])) ++c;
            const unsigned modeled = std::min(c, RANK_MODELED_BITS);
            const unsigned tree = TREE + c * (1u << RANK_MODELED_BITS);
            for (unsigned j = 0; j < modeled; ++j) rank = rank << 1 | bits(models_[tree + rank]);
            for (unsigned t = modeled; t < c; ++t) rank = rank << 1 | bits.even();
        }
        before_ = last_;
        last_ = history_class(c);
        return rank;
    }

private:
    // Coding classes: 0 for rank 1, then floor(log2 rank), 1..7.
    static constexpr unsigned RANK_CLASSES = 8;
    static constexpr unsigned RANK_MODELED_BITS = 3;
    static constexpr unsigned RUN_MODELED_BITS = 2;
    // The classes a context remembers: 1, 2-3, 4-7, 8-15, 16-63, 64-255.
    static constexpr unsigned HISTORY_CLASSES = 6;
    // Run length classes a context remembers: 0..7 and "8 or more".
    static constexpr unsigned RUN_HISTORY = 9;
    static constexpr unsigned RANK_CONTEXTS = HISTORY_CLASSES * 2 * HISTORY_CLASSES;

    // Where each group of models starts in models_.
    static constexpr unsigned FLAG = EVEN + 1;
    static constexpr unsigned RUN_CLASS = FLAG + HISTORY_CLASSES * 2;
    static constexpr unsigned RUN_BITS = RUN_CLASS + RUN_HISTORY * HISTORY_CLASSES * MAX_RUN_CLASS;
    static constexpr unsigned ONE = RUN_BITS + (MAX_RUN_CLASS + 1) * (1u << RUN_MODELED_BITS);
    static constexpr unsigned CLASS = ONE + RANK_CONTEXTS;
    static constexpr unsigned TREE = CLASS + RANK_CONTEXTS * (RANK_CLASSES - 2);
    static constexpr unsigned MODEL_COUNT = TREE + RANK_CLASSES * (1u << RANK_MODELED_BITS);
    static_assert(MODEL_COUNT < (1u << 15), "an entry holds a model index in 15 bits");

    static constexpr std::uint16_t entry(unsigned index, bool bit) {
        return static_cast<std::uint16_t>(index << 1 | static_cast<unsigned>(bit));
    }

    // Eight entries, the most any short part of a token needs.
    static constexpr unsigned STEP_LANES = 8;
    using lanes = std::array<std::uint16_t, STEP_LANES>;
    // Runs shorter than this have their tail in a table (k <= 6).
    static constexpr std::uint32_t SHORT_RUNS = 128;

    // A unary part: entries for models base, base + 1, ... whose bit is 1
    // only at `one`; written whole, used as far as the part goes.
    static void put_steps(std::uint16_t* out, unsigned base, unsigned one) {
        const lanes& steps = tables().steps[one];
        for (unsigned i = 0; i < STEP_LANES; ++i) out[i] = static_cast<std::uint16_t>((base << 1) + steps[i]);
    }

    // The k bits below the leading 1 of `value` (bit k): the first `width`
    // down the tree of models at tree + node, the rest even. Writes at
    // least STEP_LANES entries.
    static constexpr void put_tail(std::uint16_t* out, std::uint32_t value, unsigned k, unsigned width,
                                   unsigned tree) {
        unsigned node = 1;
        for (unsigned j = 0; j < std::max(k, STEP_LANES); ++j) {
            const bool bit = j < k && ((value >> (k - 1 - j)) & 1) != 0;
            out[j] = j < std::min(k, width) ? entry(tree + node, bit) : entry(EVEN, bit);
            node = node << 1 | static_cast<unsigned>(bit);
        }
    }

    struct entry_tables {
        std::array<lanes, STEP_LANES> steps;        // [one][i]: i << 1 | (i == one)
        std::array<lanes, 256> rank_tails;          // [rank]: its tail
        std::array<lanes, SHORT_RUNS> run_tails;    // [length]: its tail
    };

    static const entry_tables& tables() {
        static constexpr entry_tables t = [] {
            entry_tables out{};
            for (unsigned one = 0; one < STEP_LANES; ++one)
                for (unsigned i = 0; i < STEP_LANES; ++i) out.steps[one][i] = entry(i, i == one);
            for (unsigned r = 1; r < 256; ++r) {
                const auto c = static_cast<unsigned>(std::bit_width(r)) - 1;
                put_tail(out.rank_tails[r].data(), r, c, RANK_MODELED_BITS, TREE + c * (1u << RANK_MODELED_BITS));
            }
            for (std::uint32_t length = 1; length < SHORT_RUNS; ++length) {
                const auto k = static_cast<unsigned>(std::bit_width(length)) - 1;
                put_tail(out.run_tails[length].data(), length, k, RUN_MODELED_BITS,
                         RUN_BITS + k * (1u << RUN_MODELED_BITS));
            }
            return out;
        }();
        return t;
    }

    static unsigned history_class(unsigned c) {
        static constexpr std::array<std::uint8_t, RANK_CLASSES> table{0, 1, 2, 3, 4, 4, 5, 5};
        return table[c];
    }

    // Factors that bring the remembered classes into a context or leave
    // them out, as `history` asks, without a branch per decision.
    unsigned rank_context() const { return (last_ * 2 + ran_) * recent_ + before_ * older_; }
    unsigned run_context() const { return (last_run_ * HISTORY_CLASSES + last_) * remember_; }

    unsigned remember_;  // 1 when history > 0
    unsigned recent_;    // HISTORY_CLASSES, 1 or 0
    unsigned older_;     // 1 when history > 1
    unsigned last_ = 0;      // history class of the last rank
    unsigned before_ = 0;    // and of the one before it
    unsigned ran_ = 0;       // whether a run came before the last rank (or comes before this one)
    unsigned last_run_ = 0;  // length class of the last run, capped

    std::array<bit_model, MODEL_COUNT> models_{};
};

}  // namespace ari::models::mtf
