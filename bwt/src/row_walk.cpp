#include "row_walk.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "bwt/block_sort.hpp"

namespace ari::bwt::detail {
namespace {

// Four tallies side by side, so that a run of one byte value does not make
// each increment wait for the one before.
std::array<std::uint32_t, 256> byte_counts(std::span<const std::uint8_t> t) {
    std::array<std::array<std::uint32_t, 256>, 4> part{};
    const std::size_t whole = t.size() / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        ++part[0][t[i]];
        ++part[1][t[i + 1]];
        ++part[2][t[i + 2]];
        ++part[3][t[i + 3]];
    }
    for (std::size_t i = whole; i < t.size(); ++i) ++part[0][t[i]];
    std::array<std::uint32_t, 256> count{};
    for (std::size_t c = 0; c < 256; ++c) count[c] = part[0][c] + part[1][c] + part[2][c] + part[3][c];
    return count;
}

// Walks `Pieces` chains of rows at once: each step is a load that depends
// on the one before in its own chain only, so the chains' misses overlap.
// step(row, out) writes the row's first byte to *out and returns the row
// after it.
template <unsigned Pieces, class Step>
bool walk_pieces(std::size_t n, const std::uint32_t* from, std::uint8_t* out, Step step) {
    std::array<std::size_t, Pieces + 1> begin{};
    std::array<std::uint32_t, Pieces> row{};
    std::size_t shortest = n;
    for (unsigned k = 0; k < Pieces; ++k) {
        begin[k] = part_begin(n, Pieces, k);
        begin[k + 1] = part_begin(n, Pieces, k + 1);
        shortest = std::min(shortest, begin[k + 1] - begin[k]);
        row[k] = from[k];
    }
    // Together every piece but its last step: a piece that has passed row 0
    // stays there, and the last steps below see it before stepping on.
    const std::size_t together = shortest == 0 ? 0 : shortest - 1;
    for (std::size_t i = 0; i < together; ++i) {
#pragma GCC unroll 8
        for (unsigned k = 0; k < Pieces; ++k) row[k] = step(row[k], out + begin[k] + i);
    }
    for (unsigned k = 0; k < Pieces; ++k) {
        for (std::size_t i = begin[k] + together; i < begin[k + 1]; ++i) {
            if (row[k] == 0) return false;
            row[k] = step(row[k], out + i);
        }
        if (row[k] != (k + 1 < Pieces ? from[k + 1] : 0)) return false;
    }
    return true;
}

template <class Step>
bool walk_any(std::size_t n, std::span<const std::uint32_t> from, std::uint8_t* out, Step step) {
    switch (from.size()) {
    case 1: return walk_pieces<1>(n, from.data(), out, step);
    case 2: return walk_pieces<2>(n, from.data(), out, step);
    case 3: return walk_pieces<3>(n, from.data(), out, step);
    case 4: return walk_pieces<4>(n, from.data(), out, step);
    case 5: return walk_pieces<5>(n, from.data(), out, step);
    case 6: return walk_pieces<6>(n, from.data(), out, step);
    case 7: return walk_pieces<7>(n, from.data(), out, step);
    default: return walk_pieces<8>(n, from.data(), out, step);
    }
}

}  // namespace

row_walk::row_walk(std::span<const std::uint8_t> transformed, std::uint32_t primary_index)
    : n_(transformed.size()), next_(transformed.size() + 1) {
    static_assert(MAX_PARTS == 8, "walk_any has a case for each number of pieces");
    const std::array<std::uint32_t, 256> count = byte_counts(transformed);
    std::array<std::uint32_t, 256> fill{};  // the row the next byte of each value gives
    for (std::uint32_t c = 0, at = 1; c < 256; ++c) {
        fill[c] = at;
        at += count[c];
    }
    next_[0] = 0;
    const std::uint8_t* t = transformed.data();
    const auto n = static_cast<std::uint32_t>(n_);
    // Byte i of the transform stands in row i before the whole input's row
    // and in row i + 1 from it on.
    if (packed()) {
        for (std::uint32_t i = 0; i < primary_index; ++i) next_[fill[t[i]]++] = i << 8 | t[i];
        for (std::uint32_t i = primary_index; i < n; ++i) next_[fill[t[i]]++] = (i + 1) << 8 | t[i];
        return;
    }
    for (std::uint32_t i = 0; i < primary_index; ++i) next_[fill[t[i]]++] = i;
    for (std::uint32_t i = primary_index; i < n; ++i) next_[fill[t[i]]++] = i + 1;
    for (std::uint32_t c = 0, at = 1; c < 256; ++c) {
        if (count[c] == 0) continue;
        at += count[c];
        run_end_.push_back(at);
        run_byte_.push_back(static_cast<std::uint8_t>(c));
    }
    // Some 2^13 spans, so that first_run_ stays in the first-level cache.
    run_shift_ = static_cast<unsigned>(std::max<std::size_t>(std::bit_width(n_), 13) - 13);
    first_run_.resize((n_ >> run_shift_) + 1);
    std::size_t run = 0;
    for (std::size_t span = 0; span < first_run_.size(); ++span) {
        while ((span << run_shift_) >= run_end_[run]) ++run;
        first_run_[span] = static_cast<std::uint8_t>(run);
    }
}

bool row_walk::restore(std::span<const std::uint32_t> from, std::uint8_t* out) const {
    const std::uint32_t* next = next_.data();
    if (packed())
        return walk_any(n_, from, out, [next](std::uint32_t row, std::uint8_t* o) {
            const std::uint32_t e = next[row];
            *o = static_cast<std::uint8_t>(e);
            return e >> 8;
        });
    return walk_any(n_, from, out, [this, next](std::uint32_t row, std::uint8_t* o) {
        // Row 0 counts as the first run's: its byte is never kept.
        std::size_t run = first_run_[row >> run_shift_];
        while (row >= run_end_[run]) ++run;
        *o = run_byte_[run];
        return next[row];
    });
}

}  // namespace ari::bwt::detail
