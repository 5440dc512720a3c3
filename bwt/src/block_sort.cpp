#include "bwt/block_sort.hpp"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "row_walk.hpp"
#include "work_space.hpp"

namespace ari::bwt {
namespace {

std::invalid_argument not_a_transform(std::uint32_t primary_index) {
    return std::invalid_argument("not bwt output with primary index " + std::to_string(primary_index) +
                                 " (a wrong index, or damaged data)");
}

}  // namespace

bwt_result forward_bwt(std::span<const std::uint8_t> input, unsigned parts) {
    if (input.size() > MAX_BWT_BYTES) throw std::length_error("input too large for the transform");
    if (parts < 1 || parts > MAX_PARTS)
        throw std::invalid_argument("parts " + std::to_string(parts) + " outside 1.." + std::to_string(MAX_PARTS));
    const std::size_t n = input.size();
    bwt_result out{std::vector<std::uint8_t>(n), 0, std::vector<std::uint32_t>(parts - 1)};
    if (n == 0) return out;
    detail::work_space<saidx_t> sa(n);
    if (parts == 1) {
        // divbwt writes the same bytes as the pass below, some 5% sooner,
        // but keeps no suffix positions to find the pieces' rows by.
        const saidx_t primary = divbwt(input.data(), out.data.data(), sa.data(), static_cast<saidx_t>(n));
        if (primary < 0) throw std::bad_alloc();  // divbwt's only failure past the checks above
        out.primary_index = static_cast<std::uint32_t>(primary);
        return out;
    }
    if (divsufsort(input.data(), sa.data(), static_cast<saidx_t>(n)) != 0)
        throw std::bad_alloc();  // divsufsort's only failure past the checks above
    // Suffix 0's rank gives the primary index and each piece's first
    // suffix's rank its row. A filter of 4096 bits on a position's low bits
    // lets through the pieces' first positions and about one in 500 others,
    // which the exact test then turns away: the 8 comparisons on every
    // suffix cost more than the pass's reads.
    std::array<std::size_t, MAX_PARTS> starts{};
    std::array<std::uint64_t, 64> filter{};
    for (unsigned k = 0; k < parts; ++k) {
        starts[k] = part_begin(n, parts, k);
        filter[starts[k] >> 6 & 63] |= std::uint64_t{1} << (starts[k] & 63);
    }
    const auto keep_rows = [&](std::size_t s, std::size_t row) {
        if ((filter[s >> 6 & 63] >> (s & 63) & 1) == 0) return;
        for (unsigned k = 0; k < parts; ++k)
            if (starts[k] == s) (k == 0 ? out.primary_index : out.part_rows[k - 1]) = static_cast<std::uint32_t>(row);
    };
    // Row 0, the empty suffix, is preceded by the last byte; row r + 1 by
    // the byte before the suffix of rank r, the whole input's row left out.
    // Those bytes are read at random, so the line holding the suffix `ahead`
    // ranks on is fetched early (at its own first byte, since suffix 0 has
    // none before it).
    constexpr std::size_t ahead = 32;
    const auto before = [&](std::size_t r) {
        if (r + ahead < n) __builtin_prefetch(input.data() + sa[r + ahead]);
        const auto s = static_cast<std::size_t>(sa[r]);
        keep_rows(s, r + 1);
        return s;
    };
    std::uint8_t* u = out.data.data();
    u[0] = input[n - 1];
    std::size_t r = 0;
    for (; r < n; ++r) {
        const std::size_t s = before(r);
        if (s == 0) break;
        u[r + 1] = input[s - 1];
    }
    for (++r; r < n; ++r) u[r] = input[before(r) - 1];
    return out;
}

std::vector<std::uint8_t> inverse_bwt(std::span<const std::uint8_t> transformed, std::uint32_t primary_index,
                                      std::span<const std::uint32_t> part_rows) {
    const std::size_t n = transformed.size();
    if (n > MAX_BWT_BYTES) throw std::length_error("input too large for the transform");
    if (part_rows.size() >= MAX_PARTS)
        throw std::invalid_argument(std::to_string(part_rows.size()) + " part rows, more than " +
                                    std::to_string(MAX_PARTS - 1));
    const auto check_index = [n](std::string_view what, std::uint32_t index) {
        if (n == 0 ? index != 0 : (index == 0 || index > n))
            throw std::invalid_argument(std::string(what) + " " + std::to_string(index) +
                                        (n == 0 ? " for an empty input (expected 0)"
                                                : " out of range 1.." + std::to_string(n)));
    };
    check_index("primary index", primary_index);
    for (const std::uint32_t index : part_rows) check_index("part row", index);
    if (n == 0) return {};
    if (n == 1) return {transformed.begin(), transformed.end()};  // a byte is its own transform

    std::array<std::uint32_t, MAX_PARTS> from{primary_index};
    std::copy(part_rows.begin(), part_rows.end(), from.begin() + 1);
    std::vector<std::uint8_t> out(n);
    if (!detail::row_walk(transformed, primary_index).restore({from.data(), part_rows.size() + 1}, out.data()))
        throw not_a_transform(primary_index);
    return out;
}

}  // namespace ari::bwt
