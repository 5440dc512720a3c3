#include "research/trace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <sstream>

#include "codec/ari_file.hpp"
#include "research/settings_string.hpp"
#include "research/trace_output.hpp"
#include "test_inputs.hpp"

namespace ari::research {
namespace {

std::vector<variant_settings> four() {
    std::vector<variant_settings> v;
    for (const auto& b : builtin_variants) v.push_back(b.settings);
    return v;
}

// The bound of trace.hpp: L - 8 < 8N <= C, L <= C, and the rounding loss
// C - L below -log2(1 - 2 total / 2^24) per byte at the largest total.
void expect_costs_add_up(const trace_result& t, std::span<const std::uint8_t> input, const std::string& name) {
    for (const auto& v : t.variants) {
        const std::string label = name + " " + format_settings(v.settings);
        const std::uint64_t ari = ari_compress(v.settings, input).size();
        ASSERT_EQ(ari, 4 + 5 + v.shifts) << label;
        const double n8 = 8.0 * static_cast<double>(v.shifts);
        const double eps = 1e-6 * (1 + v.coder_bits);
        EXPECT_LE(n8, v.coder_bits + eps) << label;
        EXPECT_LT(v.coder_bits, n8 + 8 + eps) << label;
        EXPECT_LE(v.ideal_bits, v.coder_bits + eps) << label;
        EXPECT_GT(n8, v.ideal_bits - 8 - eps) << label;
        const double total_max = std::max(v.settings.order0_limit, v.settings.order1_limit) + 1.0;
        const double loss_bound = static_cast<double>(input.size()) * -std::log2(1 - 2 * total_max / 16777216.0);
        EXPECT_LE(v.coder_bits - v.ideal_bits, loss_bound + eps) << label;
        EXPECT_NEAR(std::accumulate(v.block_bits.begin(), v.block_bits.end(), 0.0), v.ideal_bits, eps) << label;
        ASSERT_EQ(v.block_bits.size(), t.block_count()) << label;
        ASSERT_EQ(v.weight.size(), v.settings.adaptive ? t.block_count() : 0u) << label;
        for (const auto& w : v.weight) {
            EXPECT_LE(0.0, w.min);
            EXPECT_LE(w.min, w.mean + 1e-12);
            EXPECT_LE(w.mean, w.max + 1e-12);
            EXPECT_LE(w.max, 1.0);
        }
    }
}

TEST(Trace, BlockCostsAddUpToTheCodedSizeOnGeneratedInputs) {
    const auto settings = four();
    for (const auto& [name, input] : test::generated_inputs()) {
        for (const std::uint32_t block : {1u, 100u, 4096u}) {
            if (block == 1 && input.size() > 20000) continue;
            const trace_result t = trace(input, settings, block);
            EXPECT_EQ(t.block_count(), (input.size() + block - 1) / block) << name;
            expect_costs_add_up(t, input, name);
        }
    }
}

TEST(Trace, BlockCostsAddUpToTheCodedSizeOnTheCorpus) {
    const auto corpus = test::read_file(test::corpus_path());
    ASSERT_GT(corpus.size(), 700000u);
    auto settings = four();
    settings.push_back(parse_settings("adaptive,order0_limit=65535,order1_limit=65535,rate=1,dead_zone=0"));
    const trace_result t = trace(corpus, settings);
    expect_costs_add_up(t, corpus, "kjv768bwt");
    // The loss is far below the a priori bound on real data: under a tenth
    // of a byte for the whole file.
    for (const auto& v : t.variants) EXPECT_LT(v.coder_bits - v.ideal_bits, 0.8) << format_settings(v.settings);
}

TEST(Trace, CostsAreTheFrequenciesTheCoderUsed) {
    // All 256 values once under order0: byte i has count 1 of total 256 + i.
    const auto input = test::ascending(256);
    const variant_settings s[] = {order0_settings};
    const trace_result t = trace(input, s, 100);
    ASSERT_EQ(t.block_count(), 3u);
    EXPECT_EQ(t.block_bytes(2), 56u);
    for (std::size_t b = 0; b < 3; ++b) {
        double expected = 0;
        for (std::size_t i = b * 100; i < std::min<std::size_t>(256, b * 100 + 100); ++i)
            expected += std::log2(256.0 + static_cast<double>(i));
        EXPECT_NEAR(t.variants[0].block_bits[b], expected, 1e-9) << b;
    }
}

TEST(Trace, WeightFollowsTheAdaptiveVariantToBothClamps) {
    // The alternating pair pushes the weight to 1 (order-1 alone), the noise
    // after it back to 0.
    const auto input = test::weight_clamps();
    const variant_settings s[] = {adaptive_settings};
    const trace_result t = trace(input, s, 1000);
    const auto& w = t.variants[0].weight;
    const auto top = std::find_if(w.begin(), w.end(), [](const weight_span& x) { return x.max == 1.0; });
    ASSERT_NE(top, w.end());
    EXPECT_LT(top - w.begin(), 6);  // within the 6000 alternating bytes
    EXPECT_NE(std::find_if(top, w.end(), [](const weight_span& x) { return x.min == 0.0; }), w.end());
    EXPECT_EQ(w.front().min, 0.0);  // the adaptive weight starts at 0
}

TEST(Trace, RefusesBlockSizeZero) {
    const variant_settings s[] = {order0_settings};
    const test::bytes input = test::ascending(10);
    EXPECT_THROW(trace(input, s, 0), std::invalid_argument);
}

TEST(TraceOutput, CsvHasOneRowPerBlockAndQuotesLabelsWithCommas) {
    const auto input = test::runs_and_noise(10000, 3);
    const std::vector<variant_settings> s = {order0_settings, parse_settings("adaptive,rate=1500")};
    const trace_result t = trace(input, s, 4096);
    std::ostringstream csv;
    write_trace_csv(csv, t);
    std::istringstream lines(csv.str());
    std::string header, line;
    std::getline(lines, header);
    EXPECT_EQ(header,
              "offset,bytes,order0 bpb,\"adaptive,rate=1500 bpb\",\"adaptive,rate=1500 weight_min\","
              "\"adaptive,rate=1500 weight_mean\",\"adaptive,rate=1500 weight_max\"");
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].substr(0, rows[2].find(',', 5)), "8192,1808");
    // The bits per byte in the row are the block's bits over its bytes.
    std::istringstream row(rows[0]);
    std::string cell;
    for (int i = 0; i < 3; ++i) std::getline(row, cell, ',');
    EXPECT_NEAR(std::stod(cell), t.variants[0].block_bits[0] / 4096, 1e-4);
}

TEST(TraceOutput, SvgNamesTheFileAndEveryVariantAndIsDeterministic) {
    const auto input = test::runs_and_noise(50000, 8);
    const std::vector<variant_settings> s = {adaptive_settings, order0_settings, parse_settings("blend,order0_limit=300")};
    const trace_result t = trace(input, s, 2048);
    std::ostringstream a, b;
    write_trace_svg(a, t, "data<1>.bwt");
    write_trace_svg(b, trace(input, s, 2048), "data<1>.bwt");
    EXPECT_EQ(a.str(), b.str());
    const std::string svg = a.str();
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find("data&lt;1&gt;.bwt: coded cost per 2048-byte block"), std::string::npos);
    EXPECT_NE(svg.find("bits per byte"), std::string::npos);
    EXPECT_NE(svg.find("file offset (KiB)"), std::string::npos);
    EXPECT_NE(svg.find("minus adaptive (bits/byte)"), std::string::npos);
    EXPECT_NE(svg.find("adaptive weight"), std::string::npos);
    for (const auto& v : t.variants) {
        EXPECT_NE(svg.find(">" + format_settings(v.settings) + "<"), std::string::npos);
        EXPECT_NE(svg.find(std::to_string(9 + v.shifts) + " bytes"), std::string::npos);
    }
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

    // One fixed variant: no difference panel, no weight panel.
    std::ostringstream one;
    const variant_settings order0_only[] = {order0_settings};
    write_trace_svg(one, trace(input, order0_only, 2048), "x");
    EXPECT_EQ(one.str().find("minus "), std::string::npos);
    EXPECT_EQ(one.str().find("adaptive weight"), std::string::npos);
    EXPECT_NE(one.str().find("file offset (KiB)"), std::string::npos);
}

}  // namespace
}  // namespace ari::research
