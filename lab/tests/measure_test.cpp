// compare's coders and measurements: the ari rows with and without the
// block sort, the round-trip check, the timed runs and their statistics.
#include <gtest/gtest.h>

#include "bwt/block_sort.hpp"
#include "ari/ari_file.hpp"
#include "measure.hpp"
#include "test_inputs.hpp"

namespace arilab {
namespace {

using ari::test::bytes;

// The expected bytes come from calling ari_compress directly, so anything the row added to or
// dropped from the file would show here as a mismatch.
TEST(AriCoder, SizeIsTheWholeAriFileAndTheRoundTripIsVerified) {
    const bytes input = ari::test::runs_and_noise(50000, 4);
    for (const auto& [name, settings] : ari::test::all_settings) {
        // The last argument leaves the block sort out; the next test passes true.
        const check_result r = check_coder(ari_coder(std::string(name), settings, false), input);
        EXPECT_EQ(r.input_bytes, input.size()) << name;
        EXPECT_TRUE(r.coded == ari::ari_compress(settings, input)) << name;
        EXPECT_TRUE(r.round_trip_ok()) << name << ": " << r.failure;
    }
    const check_result empty = check_coder(ari_coder("adaptive", ari::adaptive_settings, false), {});
    // An empty input still codes to 9 bytes, so a size of 0 here would mean the file's fixed cost
    // was not counted.
    EXPECT_EQ(empty.coded.size(), 9u);
    EXPECT_TRUE(empty.round_trip_ok());
}

// With the block sort, what compress returns (and so what is timed and
// counted) is the ari file of the transformed text followed by the primary
// index; decompress gives back the text.
TEST(AriCoder, BlockSortIsInsideTheRowAndItsIndexInItsSize) {
    const bytes input = ari::test::runs_and_noise(40000, 6);
    // The transform does not depend on the settings, so one sorted text serves all rows of the
    // loop.
    const ari::bwt::bwt_result sorted = ari::bwt::forward_bwt(input);
    for (const auto& [name, settings] : ari::test::all_settings) {
        const coder c = ari_coder(std::string(name), settings, true);
        EXPECT_EQ(c.codec, "bwt+ari");
        const bytes coded = c.compress(input);
        bytes expected = ari::ari_compress(settings, sorted.data);
        // The index goes last, as four bytes with the lowest first: an index of 5932 (0x172C) is
        // appended as 2C 17 00 00.
        for (int i = 0; i < 4; ++i) expected.push_back(static_cast<std::uint8_t>(sorted.primary_index >> (8 * i)));
        EXPECT_TRUE(coded == expected) << name;
        bytes out;
        // An empty string from decompress means success; otherwise the string is the message.
        EXPECT_EQ(c.decompress(coded, input.size(), out), "") << name;
        EXPECT_TRUE(out == input) << name;
    }
    const coder c = ari_coder("order0", ari::order0_settings, true);
    bytes coded = c.compress(input);
    bytes out;
    // The last byte is the top byte of the index, so the index read back is at least 0xFF000000,
    // against a text of 40000 bytes.
    coded.back() = 0xFF;  // an index far out of range
    EXPECT_NE(c.decompress(coded, input.size(), out).find("primary index"), std::string::npos);
    // Two bytes cannot hold the four-byte index, and this has a message of its own.
    EXPECT_EQ(c.decompress(bytes{1, 2}, input.size(), out), "primary index missing");
    const check_result empty = check_coder(c, {});
    // The empty text pays for both parts: the 9-byte ari file and the index after it.
    EXPECT_EQ(empty.coded.size(), 9u + PRIMARY_INDEX_BYTES);
    EXPECT_TRUE(empty.round_trip_ok());
}

// A coder that counts its calls and can be made to fail either way.
struct fake {
    // The lambdas from make() count here through their pointer to this object, so a test can reset
    // the counters between calls.
    int compress_calls = 0, decompress_calls = 0;
    std::string problem;  // what decompress reports
    bool flip = false;    // decompress changes byte 5
    // Both lambdas capture this, so the fake must outlive the coder and stay where it is. In
    // return, a change to flip or problem also takes effect on a coder made earlier.
    coder make() {
        coder c{"fake", "1", "none", 0, {}, {}};
        c.compress = [this](std::span<const std::uint8_t> in) {
            ++compress_calls;
            // The coded form is a plain copy, so decompress can return the input without any
            // state.
            return bytes(in.begin(), in.end());
        };
        c.decompress = [this](std::span<const std::uint8_t> coded, std::size_t, bytes& out) {
            ++decompress_calls;
            out.assign(coded.begin(), coded.end());
            // This needs at least six bytes of output; the tests use 100.
            if (flip) out[5] ^= 1;
            // The output is filled in even when a problem is reported, so a check can meet a wrong
            // output and a message at the same time.
            return problem;
        };
        return c;
    }
};

// The three checks build on each other: flip is still set when problem is added, so the last one
// also shows that the decoder's own message wins over the offset of the difference.
TEST(Measure, CheckNamesWhatFailed) {
    const bytes input = ari::test::ascending(100);
    fake f;
    EXPECT_TRUE(check_coder(f.make(), input).round_trip_ok());
    f.flip = true;
    EXPECT_EQ(check_coder(f.make(), input).failure, "differs at offset 5");
    f.problem = "bad data";
    EXPECT_EQ(check_coder(f.make(), input).failure, "bad data");
}

TEST(Measure, EachTimedRunIsOneCallAfterOneWarmUp) {
    const bytes input = ari::test::ascending(100);
    fake f;
    const coder c = f.make();
    const check_result checked = check_coder(c, input);
    // check_coder has already called the coder, and those calls must not count as timed runs.
    f.compress_calls = f.decompress_calls = 0;
    // No time floor and a minimum of 7 runs. With the warm-up that makes 8 calls each way, while
    // only the 7 timed ones are recorded.
    const run_times t = time_coder(c, input, checked, {0, 7});
    EXPECT_EQ(t.compress_seconds.size(), 7u);
    EXPECT_EQ(t.decompress_seconds.size(), 7u);
    EXPECT_EQ(f.compress_calls, 8);
    EXPECT_EQ(f.decompress_calls, 8);
    // Zero is allowed, as a call this short may take less than one tick of the clock.
    for (const double s : t.compress_seconds) EXPECT_GE(s, 0);
    // A time floor adds runs beyond the minimum count.
    const coder order0 = ari_coder("order0", ari::order0_settings, false);
    const bytes data = ari::test::runs_and_noise(20000, 1);
    // One run would satisfy the count, so whatever more is needed to reach 0.02 s comes from the
    // time floor. The sum covers the recorded runs only, without the warm-up.
    const run_times longer = time_coder(order0, data, check_coder(order0, data), {0.02, 1});
    double spent = 0;
    for (const double s : longer.compress_seconds) spent += s;
    EXPECT_GE(spent, 0.02);
}

// Speeds are in units of 10^6 bytes per second and come from the times. In the first row the times
// sort to 1, 2, 4 s, so 1 MB gives a median of 1/2, a slowest of 1/4 and a fastest of 1/1. The
// slowest speed belongs to the longest time.
TEST(Measure, SpeedSummaryIsMedianSlowestAndFastest) {
    struct row {
        std::uint64_t bytes;
        std::vector<double> seconds;
        // No value when there are no runs, no bytes, or a time of zero, which would give an
        // infinite speed.
        std::optional<speed_summary> expected;
    };
    const row rows[] = {
        {1000000, {1, 4, 2}, speed_summary{0.5, 0.25, 1}},
        {2000000, {1, 3}, speed_summary{1, 2.0 / 3, 2}},  // the mean of the middle two times: 2 s
        {3000000, {2}, speed_summary{1.5, 1.5, 1.5}},
        {1000000, {}, std::nullopt},
        {0, {1}, std::nullopt},
        {1000000, {0, 1}, std::nullopt},
    };
    for (const auto& r : rows) {
        const auto got = summarize_speed(r.bytes, r.seconds);
        // This must be an ASSERT, as the lines below dereference both optionals.
        ASSERT_EQ(got.has_value(), r.expected.has_value());
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->median, r.expected->median);
        EXPECT_DOUBLE_EQ(got->min, r.expected->min);
        EXPECT_DOUBLE_EQ(got->max, r.expected->max);
    }
}

// The result holds indexes into the input, not the sizes. Equal sizes keep their input order, so
// the two 9s come out as 1, 3 and the order of jobs is the same each time.
TEST(Measure, LargestJobsStartFirst) {
    EXPECT_EQ(largest_first({3, 9, 1, 9, 0.5}), (std::vector<std::size_t>{1, 3, 0, 2, 4}));
    EXPECT_EQ(largest_first({2, 2, 2}), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(largest_first({}).empty());
}

// When one input is a prefix of the other, the offset is the length of the shorter: {1, 2, 3}
// against {1, 2} gives 2, one past the last common byte. Only equal inputs give no value.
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
