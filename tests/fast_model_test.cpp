// The fast loops against the plain model, step by step, on every kernel
// this machine can run: the coded byte's range, the total, the weight and
// the totals at every step of both directions; the whole mixed table at
// many steps; and the ari files, which must be identical whatever the path.
#include "codec/coding_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ari/ari_file.hpp"
#include "codec/byte_io.hpp"
#include "codec/exact_divide.hpp"
#include "codec/mix_model.hpp"
#include "codec/model_path.hpp"
#include "codec/range_coder.hpp"
#include "ari/settings_range.hpp"
#include "kernel_loops.hpp"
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
    // Byte values from 0x80 only: the blend's lower super-chunk (values
    // below 0x80) stays untouched while the upper one is mixed, the
    // reverse of text.
    bytes high = test::runs_and_noise(30000, 3);
    for (auto& b : high) b = static_cast<std::uint8_t>(b | 0x80);
    inputs.emplace_back("values_from_0x80", high);
    // Runs of every length up to 60, each ended by another byte: the step
    // that ends a run of two or more codes from the blend's kept changes.
    bytes runs;
    for (int len = 1; len <= 60; ++len) {
        runs.insert(runs.end(), static_cast<std::size_t>(len), static_cast<std::uint8_t>('a' + len % 7));
        runs.push_back(static_cast<std::uint8_t>('z' - len % 5));
    }
    inputs.emplace_back("runs_then_another_byte", runs);
    return inputs;
}

// Settings outside the built-in four that the fast model still supports:
// the largest limits, tiny limits that halve at almost every step, other
// weight parameters, and increments above 1 up to the largest the fast
// model takes, under each kind of weight. A limit below 256 lies outside
// the exact ranges that ari_compress accepts (settings_range.hpp): the
// model still agrees step by step, and every path refuses it as a file.
constexpr weight_params other_step{20000, 900, 500};
const test::named_settings custom_settings[] = {
    // The narrow loops' largest limits (kernel_loops.hpp), and one past.
    {"largest_narrow_limits_blend", {19646, false, 16383, 16383}},
    {"past_narrow_limits_blend", {19646, false, 1621, 16384}},
    {"largest_limits_blend", {12345, false, FAST_MAX_LIMIT, FAST_MAX_LIMIT}},
    {"largest_limits_adaptive", {32768, true, FAST_MAX_LIMIT, FAST_MAX_LIMIT, other_step}},
    {"tiny_limits", {1, true, 200, 300, {30000, 3000, 1800}}},
    // order-0 alone, halving every few steps: the loops that hold its
    // group sums through a run take them again after every halving.
    {"tiny_limits_order0", {0, false, 200, 300}},
    {"smallest_exact_limits", {1, true, 256, 256, {30000, 3000, 1800}}},
    {"weight_one_minus_one", {32767, false, 700, 900}},
    {"increment_2_blend", {19646, false, 1621, 4097, {}, 2}},
    {"increment_128_adaptive", {0, true, 8000, 16256, {}, 128}},
    {"increment_199_blend", {8228, false, 4210, 24668, {}, 199}},
    {"increment_199_adaptive", {8228, true, 4210, 24668, other_step, 199}},
    {"increment_199_order0", {0, false, 4210, 24668, {}, 199}},
    {"increment_199_order1", {WEIGHT_ONE, false, 4210, 24668, {}, 199}},
    // The largest increments: limit + increment at the total's bound, and
    // 256 + 2 * increment one below it, where halving every step holds it.
    {"largest_increment_blend", {20000, false, 4210, 24668, {}, FAST_MAX_TOTAL - 24668}},
    {"largest_increment_small_limits", {16384, true, 256, 300, other_step, 16255}},
    {"largest_increment_order0", {0, false, 256, 256, {}, 16255}},
};

// Settings just past the fast model's totals, which every path codes with
// the plain model: each is a case above with one field one larger.
const test::named_settings beyond_fast_settings[] = {
    {"limit_past_largest", {12345, false, FAST_MAX_LIMIT + 1, 4097}},
    {"row_limit_past_largest", {0, false, 1621, FAST_MAX_LIMIT + 1}},
    {"increment_past_limit", {20000, false, 4210, 24668, {}, FAST_MAX_TOTAL - 24668 + 1}},
    {"increment_past_halving", {16384, true, 256, 300, other_step, 16256}},
    {"heavy_weight", {WEIGHT_ONE + 1, false, 1621, 4097}},
    {"no_increment", {19646, false, 1621, 4097, {}, 0}},
};

// Compares every step that a loop reports with mix_model stepped beside
// it over `input`: the byte, its range, the weight, the context and the
// totals that the loop keeps; at the steps where full_table holds, every
// byte's range, the byte at both ends of every interval, and the refusal
// of a target at the total. Records the first difference.
struct step_checker {
    step_checker(const variant_settings* settings, const bytes* bytes_in) : s(settings), input(bytes_in) {}
    const variant_settings* s;
    const bytes* input;
    std::unique_ptr<mix_model> plain = std::make_unique<mix_model>();
    std::size_t steps = 0;
    std::string failure;

    void fail(const std::string& what) {
        if (failure.empty()) failure = "step " + std::to_string(steps) + ": " + what;
    }

    static void step(void* self, const loop_step& got) { static_cast<step_checker*>(self)->check(got); }

    void check(const loop_step& got) {
        if (!failure.empty()) return;
        if (steps == 0) model_reset(*plain, *s);
        if (steps >= input->size()) return fail("more steps than bytes");
        const std::uint8_t b = (*input)[steps];
        const std::uint32_t total = model_mix(*plain);
        const symbol_range want = model_cumulative(*plain, b);
        if (got.byte != b) fail("byte " + std::to_string(got.byte) + ", want " + std::to_string(b));
        if (got.range.cum != want.cum || got.range.freq != want.upper - want.cum || got.range.total != total)
            fail("range of the byte: " + std::to_string(got.range.cum) + "/" + std::to_string(got.range.freq) + "/" + std::to_string(got.range.total) + " want " + std::to_string(want.cum) + "/" + std::to_string(want.upper - want.cum) + "/" + std::to_string(total));
        if (got.weight != plain->weight) fail("weight");
        if (got.context != plain->context) fail("context");
        const bool order0 = s->adaptive || s->initial_weight != WEIGHT_ONE;
        const bool order1 = s->adaptive || s->initial_weight != 0;
        if (got.order0_total != (order0 ? plain->order0_total : 0u)) fail("order-0 total");
        if (got.order1_total != (order1 ? plain->order1_total : 0u)) fail("order-1 total");
        if (steps < 2000 || steps % 251 == 0) {
            for (int k = 0; k < 256 && failure.empty(); ++k) {
                const auto byte = static_cast<std::uint8_t>(k);
                const symbol_range w = model_cumulative(*plain, byte);
                const coded_range r = got.range_of(got.model, byte);
                if (r.cum != w.cum || r.freq != w.upper - w.cum || r.total != total)
                    fail("range of byte " + std::to_string(k));
                for (const std::uint32_t target : {w.cum, w.upper - 1}) {
                    decoded_symbol found{};
                    if (!got.find(got.model, target, found) || found.byte != byte || found.range.cum != w.cum ||
                        found.range.freq != w.upper - w.cum || found.range.total != total)
                        fail("byte at target " + std::to_string(target));
                }
            }
            decoded_symbol none{};
            if (got.find(got.model, total, none)) fail("a target at the total is found");
        }
        model_update(*plain, b);
        ++steps;
    }
};

// Both loops of `path` against the plain model at every step, and their
// files against the plain loops' file.
void expect_same_steps(const variant_settings& s, model_path path, const bytes& input, const std::string& what) {
    SCOPED_TRACE(what);
    const coding_loops fast = coding_loops_for(s, path);
    ASSERT_EQ(fast.path, path);
    const auto length = static_cast<std::uint32_t>(input.size());

    bytes want;
    span_reader plain_in{input};
    vector_writer plain_out{&want};
    coding_loops_for(s, model_path::plain).encode(s, length, plain_in.input(), plain_out.output());

    step_checker enc{&s, &input};
    bytes coded;
    span_reader enc_in{input};
    vector_writer enc_out{&coded};
    const encode_report er = fast.encode_observed(s, length, enc_in.input(), enc_out.output(), {&enc, step_checker::step});
    ASSERT_EQ(enc.failure, "") << "encoder";
    EXPECT_EQ(enc.steps, input.size());
    EXPECT_TRUE(er.input_complete && er.output_ok);
    EXPECT_EQ(er.coded_bytes, coded.size());
    ASSERT_EQ(coded, want);

    step_checker dec{&s, &input};
    bytes restored;
    span_reader dec_in{coded};
    vector_writer dec_out{&restored};
    const decode_report dr = fast.decode_observed(s, length, dec_in.input(), dec_out.output(), {&dec, step_checker::step});
    ASSERT_EQ(dec.failure, "") << "decoder";
    EXPECT_EQ(dec.steps, input.size());
    EXPECT_EQ(dr.status, decode_status::ok);
    EXPECT_EQ(dr.decoded, input.size());
    EXPECT_EQ(dr.position, coded.size());
    EXPECT_EQ(restored, input);
}

// One case per kernel and built-in setting, so that CTest runs them side by side.
class BuiltInSteps : public ::testing::TestWithParam<std::tuple<model_path, std::size_t>> {};

TEST_P(BuiltInSteps, EveryStepEqualsThePlainModel) {
    const auto [path, index] = GetParam();
    const auto& [name, s] = test::all_settings[index];
    for (const auto& [input_name, input] : all_inputs())
        expect_same_steps(s, path, input, std::string(name) + " / " + input_name);
}

INSTANTIATE_TEST_SUITE_P(FastModel, BuiltInSteps,
                         ::testing::Combine(::testing::ValuesIn(fast_paths()),
                                            ::testing::Range(std::size_t{0}, test::all_settings.size())),
                         [](const auto& param_info) {
                             return std::string(model_path_name(std::get<0>(param_info.param))) + "_" +
                                    std::string(test::all_settings[std::get<1>(param_info.param)].name);
                         });

// One case per kernel and custom setting, as BuiltInSteps.
class CustomSteps : public ::testing::TestWithParam<std::tuple<model_path, std::size_t>> {};

TEST_P(CustomSteps, EveryStepEqualsThePlainModel) {
    const auto [path, index] = GetParam();
    const auto& [name, s] = custom_settings[index];
    ASSERT_TRUE(fast_model_supports(s)) << name;
    bytes text = test::read_file(test::corpus_path());
    text.resize(std::min<std::size_t>(text.size(), 200000));
    const std::pair<std::string, bytes> inputs[] = {
        {"run_40000_zero", test::repeat(0, 40000)},  // counts up to the largest total
        {"weight_clamps", test::weight_clamps()},
        {"runs_and_noise_seed5", test::runs_and_noise(60000, 5)},
        {"kjv768bwt_head", text},
    };
    for (const auto& [input_name, input] : inputs) expect_same_steps(s, path, input, std::string(name) + " / " + input_name);
}

INSTANTIATE_TEST_SUITE_P(FastModel, CustomSteps,
                         ::testing::Combine(::testing::ValuesIn(fast_paths()),
                                            ::testing::Range(std::size_t{0}, std::size(custom_settings))),
                         [](const auto& param_info) {
                             return std::string(model_path_name(std::get<0>(param_info.param))) + "_" +
                                    custom_settings[std::get<1>(param_info.param)].name;
                         });

TEST(FastModel, SupportsExactlyTheSettingsThatFitSixteenBitLanes) {
    for (const auto& [name, s] : test::all_settings) EXPECT_TRUE(fast_model_supports(s)) << name;
    for (const auto& [name, s] : beyond_fast_settings) {
        EXPECT_FALSE(fast_model_supports(s)) << name;
        for (const model_path path : fast_paths())
            EXPECT_EQ(coding_loops_for(s, path).path, model_path::plain) << name;
    }
    for (const model_path path : fast_paths()) EXPECT_EQ(coding_loops_for(blend_settings, path).path, path);
}

// The narrow loops take exactly the settings with counts of one and
// totals up to 2^14, the built-in four among them; the wide ones the rest.
TEST(FastModel, NarrowLoopsCodeIncrementsOfOneWithinTheirTotals) {
    for (const auto& [name, s] : test::all_settings) EXPECT_TRUE(loops::narrow_loops_code(s)) << name;
    for (const auto& [name, s] : custom_settings) {
        const bool narrow = s.increment == 1 && s.order0_limit < loops::NARROW_MAX_TOTAL &&
                            s.order1_limit < loops::NARROW_MAX_TOTAL;
        EXPECT_EQ(loops::narrow_loops_code(s), narrow) << name;
    }
    const std::string narrow_name = custom_settings[0].name, past_name = custom_settings[1].name;
    EXPECT_TRUE(loops::narrow_loops_code(custom_settings[0].settings)) << narrow_name;
    EXPECT_FALSE(loops::narrow_loops_code(custom_settings[1].settings)) << past_name;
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
    for (const auto& [name, s] : beyond_fast_settings)
        expect_same_files(s, test::repeat('a', 25000), std::string(name) + " / run");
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
