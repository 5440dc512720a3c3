#include "research/trace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include "ari/ari_file.hpp"
#include "ari/settings_string.hpp"
#include "research/trace_output.hpp"
#include "test_inputs.hpp"

namespace ari::research {
namespace {

// Built from the table of built-ins, in its order. It is a vector so that a test can append
// settings of its own.
std::vector<variant_settings> four() {
    std::vector<variant_settings> v;
    for (const auto& b : builtin_variants) v.push_back(b.settings);
    return v;
}

// The bound of trace.hpp: L - 8 < 8N <= C, L <= C, and the rounding loss
// C - L below -log2(1 - 2 total / 2^24) per byte at the largest total.
void expect_costs_add_up(const trace_result& t, std::span<const std::uint8_t> input, const std::string& name) {
    // Ideal bits come from the exact probabilities, coder bits from the coder's rounded ranges,
    // and shifts count the bytes it put out. Tying all three to a real compression catches a trace
    // that is consistent in itself but follows a different coder.
    for (const auto& v : t.variants) {
        const std::string label = name + " " + format_settings(v.settings);
        const std::uint64_t ari = ari_compress(v.settings, input).size();
        // Nine bytes of the file are not counted by shifts. This is asserted because the bounds
        // below make no sense if the byte count is wrong.
        ASSERT_EQ(ari, 4 + 5 + v.shifts) << label;
        const double n8 = 8.0 * static_cast<double>(v.shifts);
        // The tolerance grows with the sum, as floating-point error does; the added 1 keeps it
        // above zero for an empty input.
        const double eps = 1e-6 * (1 + v.coder_bits);
        // The coded bytes are the whole bytes contained in the coder's bits: 805.3 bits go with
        // 100 bytes, since 800 <= 805.3 < 808.
        EXPECT_LE(n8, v.coder_bits + eps) << label;
        EXPECT_LT(v.coder_bits, n8 + 8 + eps) << label;
        EXPECT_LE(v.ideal_bits, v.coder_bits + eps) << label;
        EXPECT_GT(n8, v.ideal_bits - 8 - eps) << label;
        // A larger total leaves a coarser range per count and so a larger loss. For limits of
        // 65535 the total is 65536, 2 * 65536 / 2^24 is 1/128, and the bound is -log2(127/128),
        // about 0.0113 bits per byte.
        const double total_max = std::max(v.settings.order0_limit, v.settings.order1_limit) + 1.0;
        const double loss_bound = static_cast<double>(input.size()) * -std::log2(1 - 2 * total_max / 16777216.0);
        EXPECT_LE(v.coder_bits - v.ideal_bits, loss_bound + eps) << label;
        EXPECT_NEAR(std::accumulate(v.block_bits.begin(), v.block_bits.end(), 0.0), v.ideal_bits, eps) << label;
        ASSERT_EQ(v.block_bits.size(), t.block_count()) << label;
        // Settings with a fixed weight must leave the weight list empty, not filled with a
        // constant.
        ASSERT_EQ(v.weight.size(), v.settings.adaptive ? t.block_count() : 0u) << label;
        // The mean is a computed average and may stray from the extremes by rounding, so it gets a
        // small slack. The outer bounds 0 and 1 get none.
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
        // One byte is the finest split, 100 gives many short blocks, and 4096 can exceed a whole
        // input.
        for (const std::uint32_t block : {1u, 100u, 4096u}) {
            // One-byte blocks store an entry per input byte for each variant, so longer inputs
            // skip this size.
            if (block == 1 && input.size() > 20000) continue;
            const trace_result t = trace(input, settings, block);
            // The number of blocks rounded up, so a short last block counts: 10000 bytes in blocks
            // of 4096 give 14095 / 4096 = 3. An empty input gives 0.
            EXPECT_EQ(t.block_count(), (input.size() + block - 1) / block) << name;
            expect_costs_add_up(t, input, name);
        }
    }
}

TEST(Trace, BlockCostsAddUpToTheCodedSizeOnTheCorpus) {
    const auto corpus = test::read_file(test::corpus_path());
    // Stops early on a missing or truncated corpus, on which the sums could still agree and prove
    // little.
    ASSERT_GT(corpus.size(), 700000u);
    auto settings = four();
    // Both limits at 65535 with rate 1 and no dead zone: large totals, where the rounding bound is
    // widest, together with a slowly moving weight.
    settings.push_back(parse_settings("adaptive,order0_limit=65535,order1_limit=65535,rate=1,dead_zone=0"));
    const trace_result t = trace(corpus, settings);
    expect_costs_add_up(t, corpus, "kjv768bwt");
    // The loss is far below the a priori bound on real data: under a tenth
    // of a byte for the whole file.
    for (const auto& v : t.variants) EXPECT_LT(v.coder_bits - v.ideal_bits, 0.8) << format_settings(v.settings);
}

// Each count starts at 1 and a coded byte raises the total by 1, so the first byte costs log2(256)
// = 8 bits and the last log2(511), just under 9.
TEST(Trace, CostsAreTheFrequenciesTheCoderUsed) {
    // All 256 values once under order0: byte i has count 1 of total 256 + i.
    const auto input = test::ascending(256);
    const variant_settings s[] = {order0_settings};
    const trace_result t = trace(input, s, 100);
    ASSERT_EQ(t.block_count(), 3u);
    // Blocks of 100 split the 256 bytes into 100, 100 and 56. The expected sums below clamp their
    // end to 256 for the same reason.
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
    // Entry k covers the bytes from 1000 * k up to the next block, so an index in this list is
    // also a position in the input.
    const auto& w = t.variants[0].weight;
    const auto top = std::find_if(w.begin(), w.end(), [](const weight_span& x) { return x.max == 1.0; });
    ASSERT_NE(top, w.end());
    EXPECT_LT(top - w.begin(), 6);  // within the 6000 alternating bytes
    // The search begins at the block that reached 1, not at the front. The weight starts at 0, so
    // a search from the front would succeed without any fall.
    EXPECT_NE(std::find_if(top, w.end(), [](const weight_span& x) { return x.min == 0.0; }), w.end());
    EXPECT_EQ(w.front().min, 0.0);  // the adaptive weight starts at 0
}

// The smallest block size is 1; 0 would describe no blocks at all and is refused before any
// tracing.
TEST(Trace, RefusesBlockSizeZero) {
    const variant_settings s[] = {order0_settings};
    const test::bytes input = test::ascending(10);
    EXPECT_THROW(trace(input, s, 0), std::invalid_argument);
}

// A textbook block sort: the last column of the sorted rotations, and the
// first column, whose byte at each position is that position's context.
std::pair<test::bytes, test::bytes> rotation_sort(const test::bytes& text) {
    const std::size_t n = text.size();
    std::vector<std::size_t> rot(n);
    std::iota(rot.begin(), rot.end(), 0);
    // Rotations are compared byte by byte with wrap-around and without copying them. The cost is
    // high for long texts, which is fine for the short phrases used here.
    std::sort(rot.begin(), rot.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < n; ++k)
            if (text[(a + k) % n] != text[(b + k) % n]) return text[(a + k) % n] < text[(b + k) % n];
        // A periodic text has equal rotations. Falling back to the index gives them a fixed order;
        // their columns are the same either way.
        return a < b;
    });
    test::bytes last(n), first(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The last byte of a rotation is the one before its start. Adding n - 1 in place of
        // subtracting 1 keeps the unsigned index from wrapping when the rotation starts at 0.
        last[i] = text[(rot[i] + n - 1) % n];
        first[i] = text[rot[i]];
    }
    return {last, first};
}

TEST(Trace, ContextRegionsAreTheSortedFirstColumn) {
    // The phrase ends in 0x01 and 0xff, so the full length also checks that bytes are ordered as
    // unsigned values, with 0xff last.
    const std::string phrase = "In the beginning God created the heaven and the earth.\nAnd the earth was without form, and void; "
                               "and darkness was upon the face of the deep. ~\x01\xff";
    for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{97}, phrase.size()}) {
        const test::bytes text(phrase.begin(), phrase.begin() + static_cast<std::ptrdiff_t>(n));
        const auto [sorted, first] = rotation_sort(text);
        // The regions are derived from the last column alone. Both columns hold the same bytes, so
        // counting them is enough: "nnbaaa" gives a at 0 to 3, b at 3 to 4 and n at 4 to 6, ends
        // excluded.
        const auto regions = context_regions(sorted);
        // Contiguous, ascending, over the whole file, one per byte value present...
        std::uint64_t at = 0;
        for (std::size_t r = 0; r < regions.size(); ++r) {
            EXPECT_EQ(regions[r].begin, at);
            EXPECT_LT(regions[r].begin, regions[r].end);
            if (r > 0) {
                EXPECT_LT(regions[r - 1].byte, regions[r].byte);
            }
            at = regions[r].end;
        }
        EXPECT_EQ(at, n);
        // ...and each position's region is the first byte of its rotation.
        for (const auto& r : regions)
            for (std::uint64_t i = r.begin; i < r.end; ++i) EXPECT_EQ(first[i], r.byte) << n << " at " << i;
    }
    // No bytes means no regions, not one empty region.
    EXPECT_TRUE(context_regions({}).empty());
}

TEST(Trace, ContextCostsAreThePositionCostsOfEachRegion) {
    // With blocks of one byte, block_bits are the cost of every position, an
    // independent account to sum over each region.
    test::bytes input = test::runs_and_noise(6000, 9);
    // 7 is odd, so the first 256 values of i * 7 modulo 256 are all different and give each byte
    // value once. Every context therefore has at least one position.
    for (int i = 0; i < 300; ++i) input.push_back(static_cast<std::uint8_t>(i * 7));
    const variant_settings s[] = {adaptive_settings, order0_settings};
    const trace_result t = trace(input, s, 1);
    // The input is no real block-sort output, and need not be: regions depend on how often the
    // bytes occur, not on their order.
    ASSERT_EQ(t.contexts, context_regions(input));
    for (const auto& v : t.variants) {
        double sum = 0;
        std::array<bool, 256> present{};
        for (const auto& r : t.contexts) {
            present[r.byte] = true;
            double region = 0;
            // With a block size of 1, index i in block_bits is position i in the input.
            for (std::uint64_t i = r.begin; i < r.end; ++i) region += v.block_bits[i];
            // Relative for long regions, with 1 added so that a region of nearly zero cost still
            // has some tolerance.
            EXPECT_NEAR(v.context_bits[r.byte], region, 1e-6 * (1 + region)) << format_settings(v.settings);
            sum += v.context_bits[r.byte];
        }
        for (std::size_t b = 0; b < 256; ++b)
            if (!present[b]) {
                EXPECT_EQ(v.context_bits[b], 0.0);
            }
        // The regions cover the whole input without overlap, so their costs must add up to the
        // variant's total.
        EXPECT_NEAR(sum, v.ideal_bits, 1e-6 * v.ideal_bits);
    }
}

TEST(TraceOutput, ContextCsvSumsToTheTrace) {
    test::bytes input = test::runs_and_noise(30000, 12);
    // These two bytes make sure the table has a row named by a comma and one named by a quote, the
    // names that need CSV quoting.
    input.push_back(',');
    input.push_back('"');
    const std::vector<variant_settings> s = {order0_settings, parse_settings("adaptive,rate=1500")};
    const trace_result t = trace(input, s, 4096);
    std::ostringstream csv;
    write_context_csv(csv, t);
    std::istringstream lines(csv.str());
    std::string line;
    std::getline(lines, line);
    // A settings label with a comma is quoted together with its unit as a single cell; order0 has
    // no comma and stays bare.
    EXPECT_EQ(line, "context,byte,offset,bytes,order0 bits,order0 bpb,\"adaptive,rate=1500 bits\","
                    "\"adaptive,rate=1500 bpb\"");
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), t.contexts.size());
    std::uint64_t bytes = 0;
    double bits[2] = {0, 0};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The name is quoted when it is a comma or a quote; the numbers follow it.
        const std::string name = context_name(t.contexts[r].byte);
        // A comma is wrapped in quotes. A quote is wrapped and doubled, which makes four quote
        // characters in a row.
        const std::string quoted = name == "," ? "\",\"" : name == "\"" ? "\"\"\"\"" : name;
        ASSERT_EQ(rows[r].rfind(quoted + ",", 0), 0u) << rows[r];
        // The name is cut off first because the plain split at commas below would break on a
        // quoted one. What remains is numbers only.
        std::istringstream row(rows[r].substr(quoted.size() + 1));
        std::string cell;
        std::vector<double> v;
        while (std::getline(row, cell, ',')) v.push_back(std::stod(cell));
        // Byte, offset and length, then bits and bits per byte for each of the two variants.
        // Variant k has its bits in cell 3 + 2k and the rate in the cell after it.
        ASSERT_EQ(v.size(), 7u) << rows[r];
        EXPECT_EQ(v[0], t.contexts[r].byte);
        EXPECT_EQ(static_cast<std::uint64_t>(v[1]), bytes);  // offset: the regions follow one another
        bytes += static_cast<std::uint64_t>(v[2]);
        for (std::size_t k = 0; k < 2; ++k) {
            // A region of 10 bytes may differ by 0.0000501 + 0.00005, about 0.0001; for long
            // regions the second term vanishes.
            bits[k] += v[3 + 2 * k];
            // Both rounded: bits to 3 decimals, bits per byte to 4.
            EXPECT_NEAR(v[4 + 2 * k], v[3 + 2 * k] / v[2], 0.0000501 + 0.0005 / v[2]) << rows[r];
        }
    }
    EXPECT_EQ(bytes, input.size());
    // Each row is rounded to 3 decimals and is off by at most 0.0005, so the allowance grows with
    // the number of rows: 256 rows allow 0.128 bits.
    for (std::size_t k = 0; k < 2; ++k) EXPECT_NEAR(bits[k], t.variants[k].ideal_bits, 0.0005 * static_cast<double>(rows.size()));
    // Names must stay visible in a table: a space is spelled out, printable bytes stand for
    // themselves, and control bytes, 0x7f among them, are written in hex.
    EXPECT_EQ(context_name(' '), "space");
    EXPECT_EQ(context_name('a'), "a");
    EXPECT_EQ(context_name(0x0a), "0x0a");
    EXPECT_EQ(context_name(0x7f), "0x7f");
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
    // 10000 bytes in blocks of 4096 give two full blocks and a last one of 1808 at offset 8192.
    ASSERT_EQ(rows.size(), 3u);
    // The search for a comma starts at 5 to skip the one after the four digits of 8192, so the
    // text compared is the first two cells.
    EXPECT_EQ(rows[2].substr(0, rows[2].find(',', 5)), "8192,1808");
    // The bits per byte in the row are the block's bits over its bytes.
    std::istringstream row(rows[0]);
    std::string cell;
    // Reads three cells and keeps the last, the order0 rate. Splitting at commas works because
    // data rows hold numbers; only the header has quoted cells.
    for (int i = 0; i < 3; ++i) std::getline(row, cell, ',');
    EXPECT_NEAR(std::stod(cell), t.variants[0].block_bits[0] / 4096, 1e-4);
}

TEST(TraceOutput, SvgNamesTheFileAndEveryVariantAndIsDeterministic) {
    const auto input = test::runs_and_noise(50000, 8);
    const std::vector<variant_settings> s = {adaptive_settings, order0_settings, parse_settings("blend,order0_limit=300")};
    const trace_result t = trace(input, s, 2048);
    std::ostringstream a, b;
    write_trace_svg(a, t, "data<1>.bwt");
    // Traced anew, not drawn twice from one result, so the comparison covers the tracing as well
    // as the drawing.
    write_trace_svg(b, trace(input, s, 2048), "data<1>.bwt");
    EXPECT_EQ(a.str(), b.str());
    const std::string svg = a.str();
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    // The name holds angle brackets to show that it is escaped; unescaped it would break the XML.
    EXPECT_NE(svg.find("data&lt;1&gt;.bwt: coded cost per 2048-byte block"), std::string::npos);
    EXPECT_NE(svg.find("bits per byte"), std::string::npos);
    EXPECT_NE(svg.find("file offset (KiB)"), std::string::npos);
    EXPECT_NE(svg.find("minus adaptive (bits/byte)"), std::string::npos);
    EXPECT_NE(svg.find("adaptive weight"), std::string::npos);
    for (const auto& v : t.variants) {
        EXPECT_NE(svg.find(">" + format_settings(v.settings) + "<"), std::string::npos);
        // The size shown is that of the whole compressed file: the shifted bytes and the nine that
        // expect_costs_add_up also adds.
        EXPECT_NE(svg.find(std::to_string(9 + v.shifts) + " bytes"), std::string::npos);
    }
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // Each variant's cost line (its colour's first) in a width and dash of
    // its own, so that one lying on another still shows.
    std::map<std::string, std::string> first_style;  // colour -> width and dash
    // The leading space and the =" right after the name make the match exact, so a search for
    // stroke does not stop at stroke-width. The offset 3 skips the space, the equals sign and the
    // quote. A missing attribute gives an empty string, which here means a solid line.
    const auto attribute = [](const std::string& tag, const std::string& name) {
        const std::size_t at = tag.find(" " + name + "=\"");
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + name.size() + 3;
        return tag.substr(from, tag.find('"', from) - from);
    };
    // The tag is cut before points=, as the coordinates are long and not needed.
    for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
        const std::string tag = svg.substr(at, svg.find("points=", at) - at);
        // emplace keeps the entry already there, so later polylines in a known colour change
        // nothing and the first one's style is compared.
        first_style.emplace(attribute(tag, "stroke"),
                            attribute(tag, "stroke-width") + "/" + attribute(tag, "stroke-dasharray"));
    }
    ASSERT_EQ(first_style.size(), t.variants.size());
    std::set<std::string> styles;
    // A set drops duplicates, so two variants sharing both width and dash would make it smaller
    // than the number of variants.
    for (const auto& [colour, style] : first_style) styles.insert(style);
    EXPECT_EQ(styles.size(), t.variants.size());
    // The adaptive weight's min..max per block: a band.
    EXPECT_NE(svg.find("<polygon"), std::string::npos);

    // One fixed variant: no difference panel, no weight panel, no band.
    std::ostringstream one;
    const variant_settings order0_only[] = {order0_settings};
    write_trace_svg(one, trace(input, order0_only, 2048), "x");
    EXPECT_EQ(one.str().find("minus "), std::string::npos);
    EXPECT_EQ(one.str().find("adaptive weight"), std::string::npos);
    EXPECT_NE(one.str().find("file offset (KiB)"), std::string::npos);
    EXPECT_EQ(one.str().find("<polygon"), std::string::npos);
}

TEST(TraceOutput, SvgBandNamesWideContextsAndGroupsTheRest) {
    // Sorted: 0x00 and 0x01 (not printable: grouped), space and 'e' (wide
    // enough to be named), 'A' and 'B' (too narrow: grouped, unnamed).
    test::bytes input;
    // The bytes are appended out of value order on purpose: the band must be sorted by value
    // whatever the order in the input. A and B together are 20 of 46020 bytes, far too narrow for
    // a label.
    for (const auto& [b, n] : {std::pair{0, 3000}, {1, 3000}, {'e', 20000}, {'A', 10}, {'B', 10}, {' ', 20000}})
        input.insert(input.end(), static_cast<std::size_t>(n), static_cast<std::uint8_t>(b));
    const variant_settings s[] = {order0_settings};
    std::ostringstream out;
    write_trace_svg(out, trace(input, s, 1024), "x");
    const std::string svg = out.str();
    // Grouped bytes appear as a range of hex values, and the space as a visible open box, since a
    // blank label could not be seen.
    for (const char* label : {">0x00\u20130x01</text>", ">\u2423</text>", ">e</text>", ">context</text>"})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    EXPECT_EQ(svg.find(">A"), std::string::npos);
    EXPECT_EQ(svg.find(">B"), std::string::npos);
}

// A family's trace comes from its code lengths: for the seed family they
// are the plain model's, so its costs equal the variant's block by block
// and context by context, and the CSV carries them as columns of their own.
TEST(Trace, FamilyTracesAreTheirCodeLengthsOverTheSameBlocksAndContexts) {
    const auto input = test::runs_and_noise(30000, 8);
    const variant_settings blend = parse_settings("blend");
    trace_result t = trace(input, std::span(&blend, 1), 4096);
    t.families.push_back(trace_family(models::parse_model_choice("seed:blend"), input, 4096));
    const family_trace& f = t.families[0];
    ASSERT_EQ(f.block_bits.size(), t.variants[0].block_bits.size());
    for (std::size_t b = 0; b < f.block_bits.size(); ++b)
        EXPECT_NEAR(f.block_bits[b], t.variants[0].block_bits[b], 1e-6) << b;
    for (std::size_t c = 0; c < 256; ++c) EXPECT_NEAR(f.context_bits[c], t.variants[0].context_bits[c], 1e-6) << c;
    EXPECT_NEAR(f.ideal_bits, t.variants[0].ideal_bits, 1e-6);
    std::ostringstream csv;
    write_trace_csv(csv, t);
    EXPECT_EQ(csv.str().substr(0, csv.str().find('\n')), "offset,bytes,blend bpb,seed:blend bpb");
}

}  // namespace
}  // namespace ari::research
