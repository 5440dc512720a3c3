// The transform against a plain suffix sort, and its inverse.
#include <divsufsort.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

#include "bwt/block_sort.hpp"
#include "research/trace.hpp"
#include "test_inputs.hpp"

namespace arilab {
namespace {

using ari::test::bytes;

// divbwt's output from its definition: sort the suffixes (a suffix that is a
// prefix of another sorts first), take the byte before each, with the
// suffix "" first (preceded by the last byte) and the whole input's row left
// out; the primary index is where that row would have been.
ari::bwt::bwt_result suffix_sort_bwt(const bytes& t) {
    std::vector<std::size_t> suffixes(t.size());
    std::iota(suffixes.begin(), suffixes.end(), 0);
    std::sort(suffixes.begin(), suffixes.end(), [&](std::size_t a, std::size_t b) {
        return std::lexicographical_compare(t.begin() + static_cast<std::ptrdiff_t>(a), t.end(),
                                            t.begin() + static_cast<std::ptrdiff_t>(b), t.end());
    });
    ari::bwt::bwt_result out{{}, 0};
    if (t.empty()) return out;
    out.data.push_back(t.back());
    for (std::size_t rank = 0; rank < suffixes.size(); ++rank) {
        if (suffixes[rank] == 0)
            out.primary_index = static_cast<std::uint32_t>(rank + 1);
        else
            out.data.push_back(t[suffixes[rank] - 1]);
    }
    return out;
}

TEST(BlockSort, MatchesASuffixSortAndInverts) {
    const std::pair<const char*, bytes> inputs[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"banana", {'b', 'a', 'n', 'a', 'n', 'a'}},
        {"ascending", ari::test::ascending(1024)},
        {"run", ari::test::repeat('a', 300)},
        {"random", ari::test::uniform_random(3000, 5)},
        {"runs and noise", ari::test::runs_and_noise(3000, 6)},
    };
    for (const auto& [name, input] : inputs) {
        const ari::bwt::bwt_result got = ari::bwt::forward_bwt(input);
        const ari::bwt::bwt_result want = suffix_sort_bwt(input);
        EXPECT_EQ(got.data, want.data) << name;
        EXPECT_EQ(got.primary_index, want.primary_index) << name;
        EXPECT_EQ(ari::bwt::inverse_bwt(got.data, got.primary_index), input) << name;
    }
}

TEST(BlockSort, TheCorpusFileInvertsAndSortsBackWithIndex5932) {
    const bytes sorted = ari::test::read_file(ari::test::corpus_path());
    ASSERT_EQ(sorted.size(), 768771u);
    const bytes text = ari::bwt::inverse_bwt(sorted, 5932);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(sorted.begin(), sorted.end(), '\n'));
    const ari::bwt::bwt_result again = ari::bwt::forward_bwt(text);
    EXPECT_EQ(again.primary_index, 5932u);
    EXPECT_TRUE(again.data == sorted);
}

// What the trace says of divbwt's output: the context regions from the
// byte counts give each position's sorted suffix's first byte from the
// primary index on, and before it the context of the position before
// (position 0 following the end of the text).
TEST(BlockSort, ContextRegionsFromTheCountsNameEachSortedSuffixUpToAShiftOfOne) {
    const std::string phrase = "and God said, Let there be light: and there was light. And God saw the light";
    for (const bytes& text : {bytes(phrase.begin(), phrase.end()), ari::test::runs_and_noise(2000, 8)}) {
        std::vector<std::size_t> suffixes(text.size());
        std::iota(suffixes.begin(), suffixes.end(), 0);
        std::sort(suffixes.begin(), suffixes.end(), [&](std::size_t a, std::size_t b) {
            return std::lexicographical_compare(text.begin() + static_cast<std::ptrdiff_t>(a), text.end(),
                                                text.begin() + static_cast<std::ptrdiff_t>(b), text.end());
        });
        const ari::bwt::bwt_result sorted = ari::bwt::forward_bwt(text);
        // Position j holds the byte before the suffix of rank j - 1 before
        // the primary index, of rank j from it on.
        std::vector<int> context(text.size());
        context[0] = -1;  // the end of the text
        for (std::size_t j = 1; j < text.size(); ++j)
            context[j] = text[suffixes[j < sorted.primary_index ? j - 1 : j]];
        std::vector<int> from_counts(text.size());
        for (const auto& r : ari::research::context_regions(sorted.data))
            for (std::uint64_t i = r.begin; i < r.end; ++i) from_counts[i] = r.byte;
        for (std::size_t j = 0; j < text.size(); ++j) {
            if (j >= sorted.primary_index) {
                EXPECT_EQ(from_counts[j], context[j]) << j;
            } else if (j + 1 < sorted.primary_index) {
                EXPECT_EQ(from_counts[j], context[j + 1]) << j;
            }
        }
    }
}

TEST(BlockSort, IndexOutsideTheInputIsRefused) {
    const bytes five{1, 2, 3, 4, 5};
    for (const std::uint32_t bad : {0u, 6u, 0xFFFFFFFFu})
        EXPECT_THROW(ari::bwt::inverse_bwt(five, bad), std::invalid_argument) << bad;
    EXPECT_THROW(ari::bwt::inverse_bwt({}, 1), std::invalid_argument);
    EXPECT_TRUE(ari::bwt::inverse_bwt({}, 0).empty());
}

// Cut into pieces, the same transform, and each piece restored from its own
// row; a row that does not chain up is refused, whichever piece it starts.
TEST(BlockSort, PartRowsRestoreEachPieceFromItsOwnRow) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{5000}}) {
        const bytes input = ari::test::runs_and_noise(n, 11);
        const ari::bwt::bwt_result whole = ari::bwt::forward_bwt(input);
        for (unsigned parts = 1; parts <= ari::bwt::MAX_PARTS; ++parts) {
            const ari::bwt::bwt_result cut = ari::bwt::forward_bwt(input, parts);
            ASSERT_EQ(cut.data, whole.data) << n << " " << parts;
            ASSERT_EQ(cut.primary_index, whole.primary_index);
            ASSERT_EQ(cut.part_rows.size(), parts - 1);
            EXPECT_EQ(ari::bwt::inverse_bwt(cut.data, cut.primary_index, cut.part_rows), input) << n << " " << parts;
            if (n < 7) continue;
            for (std::size_t k = 0; k < cut.part_rows.size(); ++k) {
                std::vector<std::uint32_t> wrong = cut.part_rows;
                wrong[k] = wrong[k] % static_cast<std::uint32_t>(n) + 1;
                EXPECT_THROW(ari::bwt::inverse_bwt(cut.data, cut.primary_index, wrong), std::invalid_argument)
                    << n << " " << parts << " " << k;
            }
        }
    }
    EXPECT_THROW(ari::bwt::forward_bwt(bytes{1, 2}, 0), std::invalid_argument);
    EXPECT_THROW(ari::bwt::forward_bwt(bytes{1, 2}, ari::bwt::MAX_PARTS + 1), std::invalid_argument);
    EXPECT_THROW(ari::bwt::inverse_bwt(bytes{1, 2}, 1, std::vector<std::uint32_t>(ari::bwt::MAX_PARTS, 1)),
                 std::invalid_argument);
}

// Every string of up to 7 bytes over {a, b, c}, taken as transformed data,
// with every index: the inverse either refuses it or gives the one input
// whose transform it is. Since the transform is one-to-one, exactly 3^n of
// the pairs of length n come from an input, so the inverse accepts exactly
// 3^n and refuses the rest, such as "ab" with index 1, which made
// libdivsufsort's inverse read before its work space.
TEST(BlockSort, TheInverseRefusesEveryPairThatNoInputTransformsTo) {
    EXPECT_THROW(ari::bwt::inverse_bwt(bytes{'a', 'b'}, 1), std::invalid_argument);
    for (std::size_t n = 1; n <= 7; ++n) {
        std::size_t strings = 1, accepted = 0;
        for (std::size_t k = 0; k < n; ++k) strings *= 3;
        for (std::size_t code = 0; code < strings; ++code) {
            // Built by push_back: g++ 12 wrongly sees an empty buffer in t[k] = ... (-Wstringop-overflow).
            bytes t;
            for (std::size_t k = 0, rest = code; k < n; ++k, rest /= 3)
                t.push_back(static_cast<std::uint8_t>('a' + rest % 3));
            for (std::uint32_t index = 1; index <= n; ++index) {
                bytes restored;
                try {
                    restored = ari::bwt::inverse_bwt(t, index);
                } catch (const std::invalid_argument&) {
                    continue;
                }
                ++accepted;
                const ari::bwt::bwt_result again = ari::bwt::forward_bwt(restored);
                ASSERT_EQ(again.data, t) << n << " " << code << " " << index;
                ASSERT_EQ(again.primary_index, index) << n << " " << code;
            }
        }
        EXPECT_EQ(accepted, strings) << n;
    }
}

// The transform is libdivsufsort's divbwt byte for byte, whatever the number
// of pieces, on inputs that exercise the sorter's different paths: long
// runs, short periods, text and noise; and each piece's row is the row of
// its first suffix, one more than the number of suffixes sorting below it.
TEST(BlockSort, EqualsDivbwtForEveryNumberOfPiecesAndRowsAreTheRanksOfThePieces) {
    const bytes text = ari::bwt::inverse_bwt(ari::test::read_file(ari::test::corpus_path()), 5932);
    bytes periodic, periodic_with_flaw;
    for (std::size_t i = 0; i < 100000; ++i) periodic.push_back(static_cast<std::uint8_t>("abcab"[i % 5]));
    periodic_with_flaw = periodic;
    periodic_with_flaw[77777] = 'c';
    const std::pair<const char*, bytes> inputs[] = {
        {"text", text},
        {"all equal", ari::test::repeat('z', 200000)},
        {"periodic", periodic},
        {"periodic with a flaw", periodic_with_flaw},
        {"random", ari::test::uniform_random(300000, 3)},
        {"runs and noise", ari::test::runs_and_noise(300000, 4)},
        {"ascending", ari::test::ascending(70000)},
    };
    for (const auto& [name, input] : inputs) {
        bytes want(input.size());
        std::vector<saidx_t> work(input.size());
        const saidx_t primary = divbwt(input.data(), want.data(), work.data(), static_cast<saidx_t>(input.size()));
        for (unsigned parts = 1; parts <= ari::bwt::MAX_PARTS; ++parts) {
            const ari::bwt::bwt_result got = ari::bwt::forward_bwt(input, parts);
            ASSERT_TRUE(got.data == want) << name << " " << parts;
            ASSERT_EQ(got.primary_index, static_cast<std::uint32_t>(primary)) << name << " " << parts;
            EXPECT_TRUE(ari::bwt::inverse_bwt(got.data, got.primary_index, got.part_rows) == input) << name << " " << parts;
        }
    }
    const bytes& t = inputs[0].second;
    const ari::bwt::bwt_result cut = ari::bwt::forward_bwt(t, ari::bwt::MAX_PARTS);
    const auto suffix = [&t](std::size_t at) { return t.begin() + static_cast<std::ptrdiff_t>(at); };
    for (unsigned k = 1; k < ari::bwt::MAX_PARTS; ++k) {
        const std::size_t first = ari::bwt::part_begin(t.size(), ari::bwt::MAX_PARTS, k);
        std::uint32_t below = 0;
        for (std::size_t other = 0; other < t.size(); ++other)
            below += std::lexicographical_compare(suffix(other), t.end(), suffix(first), t.end()) ? 1u : 0u;
        EXPECT_EQ(cut.part_rows[k - 1], below + 1) << k;
    }
}

// As above with pieces: every string of up to 5 bytes over {a, b, c}, every
// index and every choice of rows for 2 and 3 pieces (pieces may be empty).
// Exactly one choice passes for each of the 3^n strings that come from an
// input, the rows that forward_bwt gives it, and none for the rest.
TEST(BlockSort, EveryRowChoiceButTheTransformsOwnIsRefused) {
    for (unsigned parts = 2; parts <= 3; ++parts) {
        for (std::size_t n = 1; n <= 5; ++n) {
            std::size_t strings = 1, choices = 1, accepted = 0;
            for (std::size_t k = 0; k < n; ++k) strings *= 3;
            for (unsigned k = 1; k < parts; ++k) choices *= n;
            for (std::size_t code = 0; code < strings; ++code) {
                bytes t;
                for (std::size_t k = 0, rest = code; k < n; ++k, rest /= 3)
                    t.push_back(static_cast<std::uint8_t>('a' + rest % 3));
                for (std::uint32_t index = 1; index <= n; ++index) {
                    for (std::size_t choice = 0; choice < choices; ++choice) {
                        std::vector<std::uint32_t> rows;
                        for (std::size_t k = 1, rest = choice; k < parts; ++k, rest /= n)
                            rows.push_back(static_cast<std::uint32_t>(rest % n + 1));
                        bytes restored;
                        try {
                            restored = ari::bwt::inverse_bwt(t, index, rows);
                        } catch (const std::invalid_argument&) {
                            continue;
                        }
                        ++accepted;
                        const ari::bwt::bwt_result again = ari::bwt::forward_bwt(restored, parts);
                        ASSERT_EQ(again.data, t) << parts << " " << n << " " << code << " " << index;
                        ASSERT_EQ(again.primary_index, index);
                        ASSERT_EQ(again.part_rows, rows);
                    }
                }
            }
            EXPECT_EQ(accepted, strings) << parts << " " << n;
        }
    }
}

// From 2^24 bytes on, a row no longer fits beside a byte in one entry, and
// the inverse walks another way: the same result, the same refusals.
TEST(BlockSort, InputsOfTwoToThe24BytesAndMoreInvertToo) {
    const bytes input = ari::test::runs_and_noise((std::size_t{1} << 24) + 3, 9);
    const ari::bwt::bwt_result sorted = ari::bwt::forward_bwt(input);
    EXPECT_TRUE(ari::bwt::inverse_bwt(sorted.data, sorted.primary_index) == input);
    // Every byte the same but the first: the wrong index walks into a cycle.
    bytes runs(input.size(), 'a');
    runs[0] = 'b';
    const ari::bwt::bwt_result r = ari::bwt::forward_bwt(runs);
    EXPECT_TRUE(ari::bwt::inverse_bwt(r.data, r.primary_index) == runs);
    EXPECT_THROW(ari::bwt::inverse_bwt(r.data, r.primary_index == 1 ? 2 : 1), std::invalid_argument);
}

// The longer table's walk in pieces: each piece from its own row, and a row
// off by one refused.
TEST(BlockSort, InputsOfTwoToThe24BytesAndMoreInvertInPiecesToo) {
    const bytes input = ari::test::runs_and_noise((std::size_t{1} << 24) + 5, 10);
    const ari::bwt::bwt_result sorted = ari::bwt::forward_bwt(input, ari::bwt::MAX_PARTS);
    EXPECT_TRUE(ari::bwt::inverse_bwt(sorted.data, sorted.primary_index, sorted.part_rows) == input);
    std::vector<std::uint32_t> wrong = sorted.part_rows;
    wrong[3] = wrong[3] % static_cast<std::uint32_t>(input.size()) + 1;
    EXPECT_THROW(ari::bwt::inverse_bwt(sorted.data, sorted.primary_index, wrong), std::invalid_argument);
}

}  // namespace
}  // namespace arilab
