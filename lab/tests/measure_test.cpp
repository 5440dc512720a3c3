// compare's measurement of one pair, and its first-difference rule.
#include <gtest/gtest.h>

#include "codec/ari_file.hpp"
#include "measure.hpp"
#include "test_inputs.hpp"

namespace arilab {
namespace {

using ari::test::bytes;

TEST(Measure, SizeIsTheWholeAriFileAndTheRoundTripIsVerified) {
    const bytes input = ari::test::runs_and_noise(50000, 4);
    for (const auto& [name, settings] : ari::test::all_settings) {
        const measurement m = measure(settings, input, 0);
        EXPECT_EQ(m.input_bytes, input.size()) << name;
        EXPECT_EQ(m.coded_bytes, ari::ari_compress(settings, input).size()) << name;
        EXPECT_TRUE(m.round_trip_ok()) << name;
        EXPECT_GT(m.compress_seconds, 0) << name;
        EXPECT_GT(m.decompress_seconds, 0) << name;
    }
    const measurement empty = measure(ari::adaptive_settings, {}, 0);
    EXPECT_EQ(empty.coded_bytes, 9u);
    EXPECT_TRUE(empty.round_trip_ok());
}

TEST(Measure, FirstDifferenceIsTheFirstUnequalOffsetOrTheShorterLength) {
    struct row {
        bytes a, b;
        std::optional<std::uint64_t> expected;
    };
    const row rows[] = {
        {{}, {}, std::nullopt},
        {{1, 2, 3}, {1, 2, 3}, std::nullopt},
        {{1, 2, 3}, {1, 9, 3}, 1},
        {{9, 2, 3}, {1, 2, 3}, 0},
        {{1, 2, 3}, {1, 2}, 2},
        {{1, 2}, {1, 2, 3}, 2},
        {{}, {4}, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(first_difference(r.a, r.b), r.expected);
}

}  // namespace
}  // namespace arilab
