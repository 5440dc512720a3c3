// The fast model against the plain one, step by step, on every kernel this
// machine can run: the coded byte's range, the total, the weight and the
// tables at every step; the whole mixed table at many steps; and the ari
// files, which must be identical whatever the path.
#include "codec/fast_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "codec/ari_file.hpp"
#include "codec/exact_divide.hpp"
#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"
#include "codec/range_coder.hpp"
#include "codec/settings_range.hpp"
#include "test_inputs.hpp"

namespace ari {
namespace {

using test::bytes;

std::vector<model_path> fast_paths() {
    std::vector<model_path> paths{model_path::portable};
    if (model_path_available(model_path::avx2)) paths.push_back(model_path::avx2);
    return paths;
}

std::vector<std::pair<std::string, bytes>> all_inputs() {
    auto inputs = test::generated_inputs();
    inputs.emplace_back("kjv768bwt", test::read_file(test::corpus_path()));
    return inputs;
}

// Settings outside the built-in four that the fast model still supports:
// the largest limits, tiny limits that halve at almost every step, and
// other weight parameters. A limit below 256 lies outside the exact ranges
// that ari_compress accepts (settings_range.hpp): the model still agrees
// step by step, and every path refuses it as a file.
const test::named_settings custom_settings[] = {
    {"largest_limits_blend", {12345, false, FAST_MAX_LIMIT, FAST_MAX_LIMIT}},
    {"largest_limits_adaptive", {32768, true, FAST_MAX_LIMIT, FAST_MAX_LIMIT, {20000, 900, 500}}},
    {"tiny_limits", {1, true, 200, 300, {30000, 3000, 1800}}},
    {"smallest_exact_limits", {1, true, 256, 256, {30000, 3000, 1800}}},
    {"weight_one_minus_one", {32767, false, 700, 900}},
};

// A decoder state (code, range) whose target floor(code * total / range)
// is `target`: the least such code or, with `last`, the greatest, so that
// the decoder's division-free test meets both ends of the interval.
struct coder_state {
    std::uint32_t code, range;
};
coder_state state_for(std::uint32_t target, std::uint32_t total, std::uint32_t range, bool last) {
    const std::uint64_t t = last ? target + 1u : target;
    const auto code = static_cast<std::uint32_t>((t * range + total - 1) / total) - (last ? 1u : 0u);
    return {code, range};
}

// Checks every step of one pass of `input`: an encoder-side and a
// decoder-side fast model against mix_model. At the steps where
// `full_table` holds, every byte's range and the byte at every byte's last
// target are asked too.
void expect_same_steps(const variant_settings& s, model_path path, const bytes& input, const std::string& what) {
    SCOPED_TRACE(what);
    auto plain = std::make_unique<mix_model>();
    auto enc = std::make_unique<fast_model>();
    auto dec = std::make_unique<fast_model>();
    model_reset(*plain, s);
    model_reset(*enc, s, path);
    model_reset(*dec, s, path);
    std::uint32_t range = RANGE_TOP;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::uint8_t b = input[i];
        const std::uint32_t total = model_mix(*plain);
        for (const fast_model* m : {enc.get(), dec.get()}) {
            ASSERT_EQ(m->weight, plain->weight) << "step " << i;
            ASSERT_EQ(m->context, plain->context) << "step " << i;
            ASSERT_EQ(m->order0_total, plain->order0_total) << "step " << i;
            ASSERT_EQ(order1_total(*m), plain->order1_total) << "step " << i;
        }
        if (i < 2000 || i % 251 == 0) {
            for (int k = 0; k < 256; ++k) {
                const auto byte = static_cast<std::uint8_t>(k);
                const symbol_range want = model_cumulative(*plain, byte);
                const coded_range got = fast_model_range(*enc, byte);
                ASSERT_EQ(got.cum, want.cum) << "step " << i << " byte " << k;
                ASSERT_EQ(got.freq, want.upper - want.cum) << "step " << i << " byte " << k;
                ASSERT_EQ(got.total, total) << "step " << i;
                decoded_symbol found{};
                ASSERT_TRUE(fast_model_find(*dec, want.upper - 1, found));
                ASSERT_EQ(found.byte, byte) << "step " << i;
                ASSERT_EQ(found.range.cum, want.cum) << "step " << i;
                ASSERT_EQ(found.range.freq, want.upper - want.cum) << "step " << i;
                ASSERT_EQ(std::uint32_t{enc->order0_counts[k]}, plain->order0_counts[k]) << "step " << i;
                ASSERT_EQ(std::uint32_t{enc->order1_counts[enc->context][k]}, plain->order1_counts[plain->context][k]);
            }
            decoded_symbol none{};
            ASSERT_FALSE(fast_model_find(*dec, total, none));
        }

        const symbol_range want = model_cumulative(*plain, b);
        const std::uint32_t freq = want.upper - want.cum;
        const coded_range got = model_encode_step(*enc, b);
        ASSERT_EQ(got.cum, want.cum) << "step " << i;
        ASSERT_EQ(got.freq, freq) << "step " << i;
        ASSERT_EQ(got.total, total) << "step " << i;

        range = RANGE_TOP + static_cast<std::uint32_t>((range * 2654435761ull) % (0xFFFFFFFFu - RANGE_TOP));
        decoded_symbol decoded{};
        if (i % 97 == 0) {  // damaged data: a target of the total itself
            ASSERT_FALSE(model_decode_step(*dec, range, range, decoded)) << "step " << i;
        }
        const std::uint32_t target = want.cum + static_cast<std::uint32_t>(i % freq);
        const coder_state st = state_for(target, total, range, i % 2 == 1);
        ASSERT_EQ(rc_target(st.code, st.range, total), target);
        ASSERT_TRUE(model_decode_step(*dec, st.code, st.range, decoded)) << "step " << i;
        ASSERT_EQ(decoded.byte, b) << "step " << i;
        ASSERT_EQ(decoded.range.cum, want.cum) << "step " << i;
        ASSERT_EQ(decoded.range.freq, freq) << "step " << i;
        ASSERT_EQ(decoded.range.total, total) << "step " << i;

        model_update(*plain, b);
    }
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(std::uint32_t{enc->order0_counts[k]}, plain->order0_counts[k]);
        ASSERT_EQ(std::uint32_t{dec->order0_counts[k]}, plain->order0_counts[k]);
        for (int c = 0; c < 256; ++c) {
            ASSERT_EQ(std::uint32_t{enc->order1_counts[c][k]}, plain->order1_counts[c][k]) << c << " " << k;
            ASSERT_EQ(std::uint32_t{dec->order1_counts[c][k]}, plain->order1_counts[c][k]) << c << " " << k;
        }
    }
}

// One case per kernel and built-in setting, so that CTest runs them side by side.
class BuiltInSteps : public ::testing::TestWithParam<std::tuple<model_path, int>> {};

TEST_P(BuiltInSteps, EveryStepEqualsThePlainModel) {
    const auto [path, index] = GetParam();
    const auto& [name, s] = test::all_settings[index];
    for (const auto& [input_name, input] : all_inputs())
        expect_same_steps(s, path, input, std::string(name) + " / " + input_name);
}

INSTANTIATE_TEST_SUITE_P(FastModel, BuiltInSteps,
                         ::testing::Combine(::testing::ValuesIn(fast_paths()), ::testing::Range(0, 4)),
                         [](const auto& param_info) {
                             return std::string(model_path_name(std::get<0>(param_info.param))) + "_" +
                                    test::all_settings[std::get<1>(param_info.param)].name;
                         });

TEST(FastModel, EveryStepEqualsThePlainModelUnderCustomSettings) {
    std::vector<std::pair<std::string, bytes>> inputs{
        {"run_40000_zero", test::repeat(0, 40000)},  // counts up to the 16-bit bound
        {"weight_clamps", test::weight_clamps()},
        {"runs_and_noise_seed5", test::runs_and_noise(60000, 5)},
    };
    for (const model_path path : fast_paths())
        for (const auto& [name, s] : custom_settings) {
            ASSERT_TRUE(fast_model_supports(s)) << name;
            for (const auto& [input_name, input] : inputs)
                expect_same_steps(s, path, input, std::string(model_path_name(path)) + " / " + name + " / " + input_name);
        }
}

TEST(FastModel, SupportsExactlyTheSettingsThatFitSixteenBitLanes) {
    for (const auto& [name, s] : test::all_settings) EXPECT_TRUE(fast_model_supports(s)) << name;
    const variant_settings too_large0{0, false, FAST_MAX_LIMIT + 1, 4097};
    const variant_settings too_large1{0, false, 1621, FAST_MAX_LIMIT + 1};
    const variant_settings heavy_weight{WEIGHT_ONE + 1, false, 1621, 4097};
    for (const auto& s : {too_large0, too_large1, heavy_weight}) {
        EXPECT_FALSE(fast_model_supports(s));
        EXPECT_EQ(model_path_for(s), model_path::plain);
    }
    EXPECT_EQ(model_path_for(blend_settings), current_model_path());
}

// The reciprocal against the division at the operands where an inexact
// one would first fail: each side of the last multiples of d that the
// coder can form (range * n with range < 2^32 and n <= d, so below
// 2^32 * d), for every divisor, plus a sweep of small operands.
TEST(ExactDivide, EqualsDivisionForEveryDivisorNearTheLargestOperands) {
    const std::uint64_t* magics = exact_magics();
    for (std::uint32_t d = EXACT_DIVISOR_MIN; d <= EXACT_DIVISOR_MAX; ++d) {
        const exact_divisor div{d, magics[d]};
        const std::uint64_t top = std::uint64_t{0xFFFFFFFFu} * d;  // (2^32 - 1) * d: range * n at most
        for (const std::uint64_t x : {top, top - 1, top - d, top - d - 1, top - d + 1, std::uint64_t{d} - 1,
                                      std::uint64_t{d}})
            ASSERT_EQ(div.divide(x), x / d) << "d " << d << " x " << x;
        for (std::uint64_t x = 0; x < 4 * d; x += 1 + d / 7) ASSERT_EQ(div.divide(x), x / d) << d;
    }
}

// Restores the process-wide path after each test that forces one.
class ForcedPath : public ::testing::Test {
protected:
    void TearDown() override { force_model_path(saved_); }
    const model_path saved_ = current_model_path();
};

TEST_F(ForcedPath, OnlyAvailablePathsCanBeForced) {
    for (const model_path p : {model_path::plain, model_path::portable, model_path::avx2}) {
        const model_path before = current_model_path();
        EXPECT_EQ(force_model_path(p), model_path_available(p)) << model_path_name(p);
        EXPECT_EQ(current_model_path(), model_path_available(p) ? p : before) << model_path_name(p);
    }
    EXPECT_TRUE(model_path_available(model_path::plain));
    EXPECT_TRUE(model_path_available(model_path::portable));
}

// The same ari file on every path, and every path decodes every other's.
void expect_same_files(const variant_settings& s, const bytes& input, const std::string& what) {
    SCOPED_TRACE(what);
    if (!settings_exact(s)) {
        auto paths = fast_paths();
        paths.push_back(model_path::plain);
        for (const model_path path : paths) {
            ASSERT_TRUE(force_model_path(path));
            bytes restored;
            EXPECT_THROW((void)ari_compress(s, input), settings_error) << model_path_name(path);
            EXPECT_THROW((void)ari_decompress(s, bytes(9, 0), restored), settings_error)
                << model_path_name(path);
        }
        return;
    }
    ASSERT_TRUE(force_model_path(model_path::plain));
    const auto reference = ari_compress(s, input);
    for (const model_path path : fast_paths()) {
        ASSERT_TRUE(force_model_path(path));
        EXPECT_EQ(ari_compress(s, input), reference) << model_path_name(path);
        bytes restored;
        EXPECT_EQ(ari_decompress(s, reference, restored), decode_status::ok) << model_path_name(path);
        EXPECT_EQ(restored, input) << model_path_name(path);
    }
}

TEST_F(ForcedPath, EveryPathWritesTheSameFiles) {
    for (const auto& [input_name, input] : all_inputs()) {
        for (const auto& [name, s] : test::all_settings) expect_same_files(s, input, std::string(name) + " / " + input_name);
        for (const auto& [name, s] : custom_settings) expect_same_files(s, input, std::string(name) + " / " + input_name);
    }
    // Settings beyond the fast model fall back to the plain one on every path.
    const variant_settings beyond{100, true, 20000, 30000};
    expect_same_files(beyond, test::repeat('a', 25000), "beyond / run");
}

TEST_F(ForcedPath, DamagedDataEndsTheSameWayOnEveryPath) {
    const bytes input = test::runs_and_noise(20000, 9);
    for (const auto& [name, s] : test::all_settings) {
        ASSERT_TRUE(force_model_path(model_path::plain));
        auto coded = ari_compress(s, input);
        for (std::size_t at = 4; at < coded.size(); at += coded.size() / 7) coded[at] ^= 0x5A;
        bytes want;
        const decode_status want_status = ari_decompress(s, coded, want);
        for (const model_path path : fast_paths()) {
            ASSERT_TRUE(force_model_path(path));
            bytes got;
            EXPECT_EQ(ari_decompress(s, coded, got), want_status) << name << " " << model_path_name(path);
            EXPECT_EQ(got, want) << name << " " << model_path_name(path);
        }
    }
}

}  // namespace
}  // namespace ari
