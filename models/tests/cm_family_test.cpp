// The cm family beyond the contract every family keeps: the fast coder
// against the reference model at every bit, on every kernel this machine
// runs; long runs, every byte value, and coded data that is cut short,
// extended or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "cm/cm_family.hpp"
#include "cm/fast_coder.hpp"
#include "cm/reference_model.hpp"
#include "models/model_choice.hpp"
#include "test_inputs.hpp"

namespace ari::models {
namespace {

using bytes = std::vector<std::uint8_t>;

std::vector<cm::kernel> kernels() {
    std::vector<cm::kernel> out{cm::kernel::portable};
    if (cm::kernel_available(cm::kernel::avx2)) out.push_back(cm::kernel::avx2);
    return out;
}

// Restores the default kernel when a test ends.
struct kernel_guard {
    cm::kernel saved = cm::current_kernel();
    ~kernel_guard() { cm::force_kernel(saved); }
};

// Runs of every length up to 80, each ended by another byte, then one run
// long enough for the longest run bucket.
bytes runs_of_every_length() {
    bytes out;
    for (int len = 1; len <= 80; ++len) {
        out.insert(out.end(), static_cast<std::size_t>(len), static_cast<std::uint8_t>('a' + len % 7));
        out.push_back(static_cast<std::uint8_t>('z' - len % 5));
    }
    out.insert(out.end(), 40000, 'q');
    out.push_back('r');
    return out;
}

std::vector<std::pair<std::string, bytes>> agreement_inputs() {
    bytes text = test::read_file(test::corpus_path());
    text.resize(std::min<std::size_t>(text.size(), 120000));
    return {
        {"empty", {}},
        {"one byte", {0xC3}},
        {"all values 4x", test::ascending(1024)},
        {"random", test::uniform_random(20000, 4)},
        {"runs of every length", runs_of_every_length()},
        {"runs and noise", test::runs_and_noise(60000, 8)},
        {"kjv768bwt start", text},
    };
}

cm::settings settings_of(const char* model_text) { return cm_family::settings_of(parse_model_choice(model_text).settings); }

// The index of the first difference, or -1.
long first_difference(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (mismatch.first == a.end() && mismatch.second == b.end()) return -1;
    return static_cast<long>(mismatch.first - a.begin());
}

// Every kernel against the reference: the probability at every decision
// (a byte's flag or bit), the coded bytes, and the way back.
void expect_agreement(const bytes& input, const cm::settings& s) {
    const kernel_guard guard;
    const std::vector<std::uint16_t> want = cm::reference_probabilities(input, s);
    // At least a flag or 8 bits a byte, at most a flag and 8 bits.
    ASSERT_GE(want.size(), input.size());
    ASSERT_LE(want.size(), input.size() * 9);
    const bytes want_coded = cm::reference_encode(input, s);
    for (const cm::kernel k : kernels()) {
        SCOPED_TRACE(k == cm::kernel::avx2 ? "avx2" : "portable");
        ASSERT_TRUE(cm::force_kernel(k));
        const long at = first_difference(cm::fast_probabilities(input, s), want);
        ASSERT_EQ(at, -1) << "first differs at decision " << at;
        const bytes coded = cm::fast_encode(input, s);
        ASSERT_TRUE(coded == want_coded);
        bytes back;
        ASSERT_EQ(cm::fast_decode(coded, input.size(), s, back), cm::decode_outcome::ok);
        ASSERT_TRUE(back == input);
    }
}

TEST(CmAgreement, FastCoderGivesTheReferenceProbabilityAtEveryBitOnEveryInput) {
    for (const auto& [name, input] : agreement_inputs()) {
        SCOPED_TRACE(name);
        expect_agreement(input, settings_of("cm"));
    }
}

// Each setting changes a specialised loop (SSE stages, order 2), a rate or
// where flags start; the two inputs between them reach flags that say yes
// and no, every run bucket, rank moves and the rank counts' halving.
TEST(CmAgreement, FastCoderGivesTheReferenceProbabilityAtEveryBitInEverySetting) {
    const bytes runs = runs_of_every_length();
    const bytes noisy = test::runs_and_noise(30000, 8);
    for (const char* model_text : {"cm:sse=0", "cm:sse=1", "cm:order2=0", "cm:limit=1", "cm:limit=1023",
                             "cm:mixer_rate=1", "cm:mixer_rate=64,sse=1,order2=0", "cm:sse=0,order2=0",
                             "cm:run_min=1", "cm:run_min=2,sse=1", "cm:run_min=64", "cm:run_min=1,sse=0,order2=0"}) {
        SCOPED_TRACE(model_text);
        expect_agreement(runs, settings_of(model_text));
        expect_agreement(noisy, settings_of(model_text));
    }
}

TEST(CmAgreement, ReferenceDecoderUndoesTheReferenceEncoder) {
    const bytes input = test::runs_and_noise(30000, 3);
    const bytes coded = cm::reference_encode(input, settings_of("cm"));
    bytes back;
    ASSERT_TRUE(cm::reference_decode(coded, input.size(), settings_of("cm"), back));
    EXPECT_TRUE(back == input);
    bytes cut(coded.begin(), coded.end() - 1);
    EXPECT_FALSE(cm::reference_decode(cut, input.size(), settings_of("cm"), back));
}

// The cost of a decision is at least log2(4096 / 4095) bits, so a run of
// n bytes, one flag each, needs at least n / 22700 coded bytes; a model
// that follows the run should come within a small factor of that.
TEST(CmFamily, ALongRunCostsLittleMoreThanTheCodersFloor) {
    const family& f = *find_family("cm");
    const bytes run(std::size_t{1} << 20, 0x20);
    const bytes coded = f.encode(run, f.defaults());
    EXPECT_LE(coded.size(), 2 * run.size() / 22700 + 64);
    bytes back;
    ASSERT_TRUE(f.decode(coded, run.size(), f.defaults(), back).ok);
    EXPECT_TRUE(back == run);
}

TEST(CmFamily, EveryByteValueRoundTripsAloneAndInAnyOrder) {
    const family& f = *find_family("cm");
    std::vector<bytes> inputs;
    for (int v = 0; v < 256; ++v) inputs.push_back({static_cast<std::uint8_t>(v)});
    bytes ascending = test::ascending(256);
    inputs.push_back(ascending);
    inputs.emplace_back(ascending.rbegin(), ascending.rend());
    std::mt19937 rng(12);
    for (int i = 0; i < 8; ++i) {
        std::shuffle(ascending.begin(), ascending.end(), rng);
        inputs.push_back(ascending);
    }
    for (const bytes& input : inputs) {
        const bytes coded = f.encode(input, f.defaults());
        bytes back;
        ASSERT_TRUE(f.decode(coded, input.size(), f.defaults(), back).ok) << int{input[0]};
        ASSERT_TRUE(back == input) << int{input[0]};
    }
}

TEST(CmFamily, CodedDataCutShortOrExtendedIsRefused) {
    const family& f = *find_family("cm");
    const bytes input = test::runs_and_noise(5000, 6);
    const bytes coded = f.encode(input, f.defaults());
    for (std::size_t n = 0; n < coded.size(); ++n) {
        bytes out;
        const decode_result r = f.decode({coded.data(), n}, input.size(), f.defaults(), out);
        ASSERT_FALSE(r.ok) << "cut to " << n;
        EXPECT_LE(out.size(), input.size());
    }
    for (const int extra : {0x00, 0x5A, 0xFF}) {
        bytes longer = coded;
        longer.push_back(static_cast<std::uint8_t>(extra));
        bytes out;
        EXPECT_FALSE(f.decode(longer, input.size(), f.defaults(), out).ok);
    }
}

// A flipped bit changes what the decoder reads from there on; its last
// four bytes must then still equal the coder's low end, which damaged data
// seldom manages.
TEST(CmFamily, DamagedDataIsAlmostAlwaysRefusedAndNeverOverruns) {
    const family& f = *find_family("cm");
    const bytes input = test::runs_and_noise(20000, 9);
    const bytes coded = f.encode(input, f.defaults());
    std::mt19937 rng(5);
    int refused = 0;
    const int trials = 200;
    for (int t = 0; t < trials; ++t) {
        bytes bad = coded;
        bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        bytes out;
        const decode_result r = f.decode(bad, input.size(), f.defaults(), out);
        if (r.ok) EXPECT_EQ(out.size(), input.size());
        else {
            ++refused;
            EXPECT_FALSE(r.message.empty());
            EXPECT_LE(out.size(), input.size());
        }
    }
    EXPECT_GE(refused, trials * 95 / 100);
}

TEST(CmFamily, ALengthTheDataCannotHoldIsRefusedBeforeDecoding) {
    const family& f = *find_family("cm");
    const bytes coded = f.encode(test::runs_and_noise(3000, 2), f.defaults());
    bytes out(7, 1);
    const decode_result huge = f.decode(coded, MAX_BLOCK_BYTES, f.defaults(), out);
    EXPECT_FALSE(huge.ok);
    EXPECT_NE(huge.message.find("truncated"), std::string::npos) << huge.message;
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(f.decode(coded, MAX_BLOCK_BYTES + 1, f.defaults(), out).ok);
    // An empty block is empty coded data, and nothing else.
    EXPECT_TRUE(f.encode({}, f.defaults()).empty());
    EXPECT_TRUE(f.decode({}, 0, f.defaults(), out).ok);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(f.decode(coded, 0, f.defaults(), out).ok);
}

TEST(CmFamily, ParametersOutsideTheirRangesAreRefused) {
    for (const char* bad : {"cm:limit=0", "cm:limit=1024", "cm:mixer_rate=0", "cm:mixer_rate=65", "cm:sse=3",
                            "cm:order2=2", "cm:run_min=0", "cm:run_min=65"})
        EXPECT_THROW(parse_model_choice(bad), choice_error) << bad;
}

}  // namespace
}  // namespace ari::models
