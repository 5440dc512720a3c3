// The research subcommands end to end through the binary: settings strings
// refused at their ranges, trace's per-block costs against the coded size,
// and tune's reported settings and sizes against compress and decompress.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.hpp"
#include "ari/ari_file.hpp"

namespace ari {
namespace {

using test::Arilab;
using test::bytes;
using test::slurp;
namespace fs = std::filesystem;

// A final newline adds no empty element, so sizes can be compared with record counts.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// One CSV record; a quoted field may hold commas and doubled quotes.
std::vector<std::string> csv_fields(const std::string& line) {
    // Starts with one empty field, so a line with n separators gives n + 1 fields and an empty
    // line gives one.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The doubled quote has to be tested before the single one, or it would close the field.
        // For "a,""b""",c the first comma is kept as quoted text, the doubled quotes become single
        // ones, and the fields are a,"b" and c.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += line[++i];
        else if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// Whether every element opened in the SVG is closed in order (comments,
// declarations and self-closing elements aside).
bool tags_balance(const std::string& svg) {
    // The names of the elements still open, innermost last; a closing tag must match the last one.
    std::vector<std::string> open;
    for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
        // A tag ends at the first > after its start, so this relies on attribute values and
        // comments without that character.
        const std::size_t end = svg.find('>', at);
        if (end == std::string::npos) return false;
        const std::string tag = svg.substr(at + 1, end - at - 1);
        if (tag.empty() || tag[0] == '!' || tag[0] == '?' || tag.back() == '/') continue;
        // For "/g" the slash is skipped and the name is g; for "text x=..." it ends at the first
        // blank. Without a blank, find_first_of gives npos and substr takes the rest.
        const std::string name = tag.substr(tag[0] == '/', tag.find_first_of(" \t\n") - (tag[0] == '/'));
        if (tag[0] != '/') open.push_back(name);
        else if (open.empty() || open.back() != name) return false;
        else open.pop_back();
    }
    // True for text without elements too, so callers also have to check that the SVG is there.
    return open.empty();
}

// Every refusal: the status, one line naming the option and the field's
// range, and no file written.
TEST_F(Arilab, SettingsOutOfRangeAndBadResearchOptionsAreRefused) {
    const bytes data = test::runs_and_noise(5000, 20);
    write("in", data);
    write("in.ari", ari_compress(adaptive_settings, data));
    write("existing.svg", {1});
    struct row {
        std::vector<std::string> args;
        int status;
        std::string message;  // the start of standard error
    };
    const row rows[] = {
        {{"compress", "--set", "adaptive,rate=70000", "in"}, 2,
         "arilab: --set: rate=70000: rate must be in 0..4454 (with dead_zone=2226)"},
        {{"compress", "--set", "adaptive,initial_weight=32769", "in"}, 2,
         "arilab: --set: initial_weight=32769: initial_weight must be in 0..32768"},
        {{"compress", "--set", "initial_weight=0,adaptive=0", "in"}, 2,
         "arilab: --set: settings without a base name must give"},
        {{"decompress", "--set", "order0,order0_limit=255", "in.ari", "-o", "out"}, 2,
         "arilab: --set: order0_limit=255: order0_limit must be in 256..65535"},
        {{"decompress", "--variant", "blend,order1_limit=65536", "in.ari", "-o", "out"}, 2,
         "arilab: --set: order1_limit=65536: order1_limit must be in 256..65535"},
        {{"compare", "--variants", "order0,adaptive,target=-1", "in"}, 2,
         "arilab: --variants: target=-1: target must be in 0..32768"},
        {{"compare", "--set", "adaptive,dead_zone=32768", "in"}, 2,
         "arilab: --variants: dead_zone=32768: dead_zone must be in 0..32767"},
        {{"trace", "in", "--variants", "blend,adaptive=2"}, 2, "arilab: --variants: adaptive=2: adaptive must be in 0..1"},
        {{"trace", "in", "--variants", "adaptive,target=32768,rate=4455"}, 2,
         "arilab: --variants: rate=4455: rate must be in 0..4454 (with dead_zone=2226)"},
        {{"tune", "in", "--base", "adaptive,dead_zone=0"}, 2,
         "arilab: --base: rate=1588: rate must be in 0..1 (with dead_zone=0)"},
        {{"trace", "in", "-o", "plot.png"}, 2, "arilab: --output: 'plot.png' ends neither in .csv nor in .svg"},
        {{"trace", "in", "--block", "0"}, 2, "arilab: --block: Value 0 not in range"},
        {{"trace", "in", "-o", "existing.svg"}, 1, "arilab: existing.svg: already exists (use -f to overwrite)"},
        {{"trace", "missing", "-o", "t.csv"}, 1, "arilab: missing: No such file or directory"},
        {{"tune", "in", "--evals", "0"}, 2, "arilab: --evals: Value 0 not in range"},
        {{"tune", "in", "missing"}, 1, "arilab: missing: No such file or directory"},
        {{"tune", "in", "--log", "log.txt"}, 2, "arilab: --log: 'log.txt' does not end in .csv"},
        {{"tune", "in", "--plot", "-"}, 2, "arilab: --plot: '-' does not end in .svg"},
        {{"tune", "in", "--plot", "existing.svg"}, 1, "arilab: existing.svg: already exists (use -f to overwrite)"},
        {{"tune", "in", "--holdout", "missing"}, 1, "arilab: missing: No such file or directory"},
        {{"tune", "in", "--model", "seed", "--seed", "1"}, 2,
         "arilab: --seed: --model's pattern search has no random starts"},
        {{"tune", "in", "--model", "seed", "--plot", "existing.svg"}, 1,
         "arilab: existing.svg: already exists (use -f to overwrite)"},
    };
    const auto before = listing();
    for (const auto& r : rows) {
        std::string shown;
        for (const auto& a : r.args) shown += a + ' ';
        SCOPED_TRACE(shown);
        const auto got = arilab(r.args);
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.err.rfind(r.message, 0), 0u) << got.err;
        EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
        EXPECT_EQ(listing(), before);
    }
}

// Per block: offset, length, bits per byte of each variant, weights of the
// adaptive one; the blocks' bits add up to the ari file that compress
// writes under the same settings, less header and flush, as trace.hpp
// bounds it: L - 8 < 8N <= L + E.
TEST_F(Arilab, TraceCostsAddUpToTheCodedSize) {
    const bytes data = test::runs_and_noise(50000, 21);
    write("in", data);
    // The --variants string below is split into these three: a part with an equals sign belongs to
    // the name before it, so order0_limit=2000 applies to blend and not to a variant of its own.
    const std::vector<std::string> labels{"adaptive", "order0", "blend,order0_limit=2000"};
    // The weight-step loss bound for totals of at most 4987 (every limit here
    // is below 4987), and the CSV's rounding of bits per byte to 4 decimals.
    const double loss_bound = -std::log2(1 - 2.0 * 4987 / (1 << 24)) * static_cast<double>(data.size());
    // Half a unit of the fourth decimal for every byte: 2.5 bits for 50000 bytes.
    const double rounding = 0.00005 * static_cast<double>(data.size());
    // Captures the label, the size of the ari file and the sum of the block costs; the fourth
    // number must be there but is not read.
    const std::regex note(R"(^in: (\S+): (\d+) ari bytes; block costs add up to ([0-9.]+) bits, the coder spent ([0-9.]+)$)");

    // 4096 leaves a short last block, 50000 = 12 * 4096 + 848, while 1000 divides the input evenly
    // into 50.
    for (const std::uint32_t block : {4096u, 1000u}) {
        SCOPED_TRACE(block);
        // -f is needed for the second round, which writes t.csv again.
        const auto got = arilab({"trace", "in", "--variants", "adaptive,order0,blend,order0_limit=2000",
                                 "--block", std::to_string(block), "-o", "t.csv", "-f"});
        ASSERT_EQ(got.status, 0) << got.err;
        const std::string csv = slurp(file("t.csv"));
        const auto lines = lines_of(csv);
        ASSERT_FALSE(lines.empty());
        // The third label holds a comma, so it is quoted in the file and a plain split would
        // miscount the columns. Only the adaptive variant has weights to show.
        EXPECT_EQ(csv_fields(lines[0]),
                  (std::vector<std::string>{"offset", "bytes", "adaptive bpb", "order0 bpb",
                                            "blend,order0_limit=2000 bpb", "adaptive weight_min",
                                            "adaptive weight_mean", "adaptive weight_max"}));
        // Rounded up to count a short last block: 13 blocks of 4096.
        const std::size_t blocks = (data.size() + block - 1) / block;
        ASSERT_EQ(lines.size(), blocks + 1);
        std::vector<double> bits(labels.size());
        for (std::size_t i = 0; i < blocks; ++i) {
            const auto f = csv_fields(lines[i + 1]);
            ASSERT_EQ(f.size(), 8u) << lines[i + 1];
            const std::size_t offset = i * block, length = std::min<std::size_t>(block, data.size() - offset);
            EXPECT_EQ(std::stoull(f[0]), offset);
            EXPECT_EQ(std::stoull(f[1]), length);
            // Bits per byte times the real length of the block, so a short last block is weighted
            // correctly.
            for (std::size_t v = 0; v < labels.size(); ++v) bits[v] += std::stod(f[2 + v]) * static_cast<double>(length);
            const double lo = std::stod(f[5]), mean = std::stod(f[6]), hi = std::stod(f[7]);
            // Weights are printed as fractions from 0 to 1. The mean has to lie between the
            // extremes.
            EXPECT_TRUE(0 <= lo && lo <= mean && mean <= hi && hi <= 1) << lines[i + 1];
        }

        const auto notes = lines_of(got.err);
        // One note per variant, in the order of the labels, and nothing else on standard error.
        ASSERT_EQ(notes.size(), labels.size()) << got.err;
        for (std::size_t v = 0; v < labels.size(); ++v) {
            SCOPED_TRACE(labels[v]);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(notes[v], m, note)) << notes[v];
            EXPECT_EQ(m[1], labels[v]);
            // The label from the report is passed on unchanged as --set, which shows that it is a
            // complete settings string.
            ASSERT_EQ(arilab({"compress", "--set", labels[v], "in", "-o", "v.ari", "-f"}).status, 0);
            const auto ari_bytes = fs::file_size(file("v.ari"));
            EXPECT_EQ(std::stoull(m[2]), ari_bytes);
            // This is 8N in the formula above, ideal is L and loss_bound is E: the payload may be
            // less than one byte under the ideal cost and at most the loss bound over it.
            const double coded_bits = 8.0 * static_cast<double>(ari_bytes - ARI_HEADER_BYTES - 5);
            const double ideal = std::stod(m[3]);
            EXPECT_GT(coded_bits, ideal - 8);
            EXPECT_LE(coded_bits, ideal + loss_bound);
            // The sum comes from rounded CSV values, so it is held only to the rounding and not to
            // the loss bound.
            EXPECT_NEAR(bits[v], ideal, rounding);
        }
    }
}

// Per context byte: the bytes add up to the file, each variant's bits to
// the block costs the trace reports.
TEST_F(Arilab, TraceByContextSumsToTheTrace) {
    const bytes data = test::runs_and_noise(40000, 23);
    write("in", data);
    const auto got = arilab({"trace", "in", "--by-context", "--variants", "adaptive,blend,order0_limit=2000", "-o", "c.csv"});
    ASSERT_EQ(got.status, 0) << got.err;
    const auto lines = lines_of(slurp(file("c.csv")));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(csv_fields(lines[0]),
              (std::vector<std::string>{"context", "byte", "offset", "bytes", "adaptive bits", "adaptive bpb",
                                        "blend,order0_limit=2000 bits", "blend,order0_limit=2000 bpb"}));
    // Counted here independently of the program, to be compared with the bytes column.
    std::array<std::uint64_t, 256> counts{};
    for (const auto b : data) ++counts[b];
    std::uint64_t bytes_total = 0;
    double bits[2] = {0, 0};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = csv_fields(lines[i]);
        ASSERT_EQ(f.size(), 8u) << lines[i];
        const auto byte = std::stoul(f[1]);
        // Checked before the value is used as an index into counts.
        ASSERT_LT(byte, 256u);
        // The offset must equal the bytes of all rows before it, so the groups follow each other
        // without gap or overlap.
        EXPECT_EQ(std::stoull(f[2]), bytes_total) << lines[i];
        EXPECT_EQ(std::stoull(f[3]), counts[byte]) << lines[i];
        bytes_total += std::stoull(f[3]);
        // Columns 4 and 6 are the bits of the two variants; the bits per byte beside them are not
        // needed for the sums.
        bits[0] += std::stod(f[4]);
        bits[1] += std::stod(f[6]);
    }
    EXPECT_EQ(bytes_total, data.size());
    const std::regex note(R"(^in: (\S+): \d+ ari bytes; block costs add up to ([0-9.]+) bits, the coder spent [0-9.]+$)");
    const auto notes = lines_of(got.err);
    ASSERT_EQ(notes.size(), 2u) << got.err;
    for (std::size_t v = 0; v < 2; ++v) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(notes[v], m, note)) << notes[v];
        // Each line is allowed half a unit of the third decimal, with 0.001 on top. With all 256
        // byte values present that is 257 * 0.0005 + 0.001 = 0.1295 bits.
        EXPECT_NEAR(bits[v], std::stod(m[2]), 0.0005 * static_cast<double>(lines.size()) + 0.001) << notes[v];
    }
    // The combination is refused as a bad command line, going by the .svg ending alone.
    const auto svg = arilab({"trace", "in", "--by-context", "-o", "c.svg"});
    EXPECT_EQ(svg.status, 2);
    EXPECT_EQ(svg.err.rfind("arilab: --by-context: writes CSV", 0), 0u) << svg.err;
}

// With and without model families beside the variants.
TEST_F(Arilab, TracePlotIsWellFormedSvgNamingTheFile) {
    write("sample-input.bin", test::runs_and_noise(30000, 22));
    struct row {
        std::vector<std::string> extra;
        std::vector<std::string> labels;
    };
    const row rows[] = {
        {{}, {">adaptive<", ">blend,order0_limit=2000<"}},
        {{"--models", "mtf", "seed:order0"}, {">adaptive<", ">blend,order0_limit=2000<", ">mtf<", ">seed:order0<"}},
    };
    std::vector<std::size_t> polylines;
    for (const auto& r : rows) {
        std::vector<std::string> args{"-q", "trace", "sample-input.bin", "--variants", "adaptive,blend,order0_limit=2000",
                                      "-o", "plot.svg", "-f"};
        args.insert(args.end(), r.extra.begin(), r.extra.end());
        const auto got = arilab(args);
        ASSERT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "");
        const std::string svg = slurp(file("plot.svg"));
        EXPECT_EQ(svg.rfind("<svg", 0), 0u);
        EXPECT_TRUE(tags_balance(svg));
        EXPECT_NE(svg.find("sample-input.bin"), std::string::npos);
        EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
        for (const auto& label : r.labels) EXPECT_NE(svg.find(label), std::string::npos) << label;
        std::size_t count = 0;
        for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1))
            ++count;
        polylines.push_back(count);
    }
    // Each family adds at least its cost line.
    EXPECT_GE(polylines[1], polylines[0] + 2);
}

// What tune prints, taken apart. The start figures are the sizes under the settings the search is
// compared with.
struct tune_report {
    std::string settings;  // after --set
    std::uint64_t total = 0, start_total = 0;
    std::vector<std::uint64_t> sizes, start_sizes;  // per file
    std::vector<std::string> lines;
};

// Lines that match neither pattern are kept in lines but otherwise ignored. If no line matches,
// settings is empty and the totals are 0, so callers check those before relying on the rest.
tune_report parse_tune(const std::string& out) {
    tune_report r;
    r.lines = lines_of(out);
    const std::regex best(R"(^best: +--set (\S+)$)");
    // Matches the total or an indented file line. From "total:   900 bytes (-100, -10.0 %;
    // adaptive 1000 bytes)" group 2 gives 900 and group 3 gives 1000.
    const std::regex size(R"(^(total: +|  \S+: )(\d+) bytes \([+-]\d+, [+-][0-9.]+ %; \S+ (\d+) bytes\)$)");
    for (const auto& line : r.lines) {
        std::smatch m;
        if (std::regex_match(line, m, best)) r.settings = m[1];
        if (!std::regex_match(line, m, size)) continue;
        // Only a file line reaches emplace_back, which adds an element and returns it for the
        // assignment, so sizes and start_sizes grow together in the order printed.
        const bool total = m[1].str().rfind("total", 0) == 0;
        (total ? r.total : r.sizes.emplace_back()) = std::stoull(m[2]);
        (total ? r.start_total : r.start_sizes.emplace_back()) = std::stoull(m[3]);
    }
    return r;
}

// The printed --set reproduces the reported sizes through compress and
// compare and decodes back; the same seed and evaluations give the same
// report, log and plot on one thread and on eight; the log has one row per
// evaluation and replays to the reported best; the held-out figures are the
// files' coded sizes.
TEST_F(Arilab, TunedSettingsReproduceTheReportedSizes) {
    // Two files, so that per-file figures and their total can differ and be checked against each
    // other.
    const std::vector<std::pair<std::string, bytes>> files{{"a", test::runs_and_noise(12000, 31)},
                                                           {"b", test::weight_clamps()}};
    const std::vector<std::pair<std::string, bytes>> held{{"h1", test::runs_and_noise(9000, 32)},
                                                          {"h2", test::uniform_random(3000, 33)}};
    for (const auto& [name, data] : files) write(name, data);
    for (const auto& [name, data] : held) write(name, data);
    // Log and plot are named after the number of jobs, so the files of both runs exist side by
    // side for the comparison.
    const auto tune_with = [&](const std::string& jobs) {
        return arilab({"tune", "a", "b", "--evals", "120", "--seed", "5", "--jobs", jobs, "--holdout", "h1", "h2",
                       "--log", "log" + jobs + ".csv", "--plot", "plot" + jobs + ".svg"});
    };
    const auto one = tune_with("1");
    ASSERT_EQ(one.status, 0) << one.err;
    const auto eight = tune_with("8");
    ASSERT_EQ(eight.status, 0) << eight.err;
    EXPECT_EQ(one.err, "");  // no progress line when standard error is not a terminal
    const tune_report r = parse_tune(one.out), r8 = parse_tune(eight.out);
    // All but the last line, which gives the time taken and the threads.
    ASSERT_GE(r.lines.size(), 8u) << one.out;
    EXPECT_EQ(std::vector(r.lines.begin(), r.lines.end() - 1), std::vector(r8.lines.begin(), r8.lines.end() - 1));
    EXPECT_EQ(r.lines.back().rfind("evals:   120 in ", 0), 0u) << r.lines.back();
    EXPECT_NE(r.lines.back().find("stopped by evaluations"), std::string::npos);
    // Compared byte for byte, so the plot may not depend on timing or on the number of threads.
    EXPECT_EQ(slurp(file("plot1.svg")), slurp(file("plot8.svg")));
    EXPECT_TRUE(tags_balance(slurp(file("plot1.svg"))));

    // Fatal, as an empty --set or missing sizes would make the checks below meaningless or index
    // past the end.
    ASSERT_FALSE(r.settings.empty()) << one.out;
    ASSERT_EQ(r.sizes.size(), files.size()) << one.out;
    EXPECT_EQ(r.sizes[0] + r.sizes[1], r.total);
    EXPECT_EQ(r.start_sizes[0] + r.start_sizes[1], r.start_total);
    // Strictly less: with this seed and 120 evaluations the search has to improve on its start.
    EXPECT_LT(r.total, r.start_total);
    // The built-ins are among the first evaluations, so the reported best can be no worse than the
    // smallest of them.
    std::uint64_t best_builtin = UINT64_MAX;
    for (const auto& s : test::all_settings) {
        std::uint64_t total = 0;
        for (const auto& f : files) total += ari_compress(s.settings, f.second).size();
        best_builtin = std::min(best_builtin, total);
    }
    EXPECT_LE(r.total, best_builtin);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, data] = files[i];
        SCOPED_TRACE(name);
        // No --base was given, so the search is measured from adaptive.
        EXPECT_EQ(r.start_sizes[i], ari_compress(adaptive_settings, data).size());
        ASSERT_EQ(arilab({"compress", "--set", r.settings, name, "-o", name + ".ari"}).status, 0);
        EXPECT_EQ(fs::file_size(file(name + ".ari")), r.sizes[i]);
        ASSERT_EQ(arilab({"decompress", "--set", r.settings, name + ".ari", "-o", name + ".back"}).status, 0);
        EXPECT_TRUE(read(name + ".back") == data);
    }
    // --min-time 0 and no peers keep this short, since only the coded sizes matter. The settings
    // string comes back as the level of its rows.
    const auto compared = arilab({"-q", "compare", "--set", r.settings, "--format", "json", "--min-time", "0",
                                  "--peers", "none", "a", "b"});
    ASSERT_EQ(compared.status, 0) << compared.err;
    std::size_t found = 0;
    const auto doc = nlohmann::json::parse(compared.out);
    for (const auto& row : doc["rows"]) {
        if (row["kind"] != "total" || row["level"] != r.settings) continue;
        EXPECT_EQ(row["coded_bytes"], r.total);
        ++found;
    }
    // Without this count the loop would pass when no row matched.
    EXPECT_EQ(found, 1u) << compared.out;

    // The log: a header, then one row per evaluation, numbered; the same rows
    // but for the seconds whatever the jobs.
    const auto rows = lines_of(slurp(file("log1.csv")));
    const auto rows8 = lines_of(slurp(file("log8.csv")));
    // 120 evaluations and the header, so index i is evaluation i.
    ASSERT_EQ(rows.size(), 121u);
    ASSERT_EQ(rows8.size(), rows.size());
    EXPECT_EQ(csv_fields(rows[0]), (std::vector<std::string>{"evaluation", "settings", "total_bytes", "seconds", "start"}));
    // Starts at the first evaluation, since row 0 is the header. The strict comparison below keeps
    // the earliest of equal totals.
    std::size_t least = 1;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        auto f = csv_fields(rows[i]), f8 = csv_fields(rows8[i]);
        ASSERT_EQ(f.size(), 5u) << rows[i];
        EXPECT_EQ(f[0], std::to_string(i));
        // The seconds are the one column that may differ between the two runs, so they are blanked
        // in both.
        f[3] = f8[3] = "";
        EXPECT_EQ(f, f8);
        if (std::stoull(f[2]) < std::stoull(csv_fields(rows[least])[2])) least = i;
    }
    // The first rows are the base and the built-ins, at their coded sizes.
    for (std::size_t b = 0; b < 4; ++b) {
        const auto f = csv_fields(rows[b + 1]);
        EXPECT_EQ(f[1], test::all_settings[b].name);
        std::uint64_t total = 0;
        for (const auto& file_data : files) total += ari_compress(test::all_settings[b].settings, file_data.second).size();
        EXPECT_EQ(std::stoull(f[2]), total) << f[1];
    }
    // Replayed: the least row is the reported best, and its settings and a
    // few other rows code to the totals they give.
    const auto best_row = csv_fields(rows[least]);
    EXPECT_EQ(best_row[1], r.settings);
    EXPECT_EQ(std::stoull(best_row[2]), r.total);
    // Both the evaluation number and the start column of the least row must show up in the printed
    // report.
    EXPECT_NE(one.out.find("found:   at evaluation " + best_row[0] + ", by the search from " + best_row[4]),
              std::string::npos) << one.out;
    // Samples from early, middle and last evaluations. Each settings string in the log has to work
    // as --set by itself; replay.ari is overwritten with -f.
    for (const std::size_t i : {std::size_t{17}, std::size_t{64}, std::size_t{120}}) {
        const auto f = csv_fields(rows[i]);
        std::uint64_t total = 0;
        for (const auto& name : {"a", "b"}) {
            ASSERT_EQ(arilab({"compress", "--set", f[1], name, "-o", "replay.ari", "-f"}).status, 0) << f[1];
            total += fs::file_size(file("replay.ari"));
        }
        EXPECT_EQ(total, std::stoull(f[2])) << rows[i];
    }

    // Held out: the tuned settings and each built-in, per file and in total.
    const std::regex holdout_line(
        R"(^holdout: (.+): tuned (\d+), adaptive (\d+), blend (\d+), order1 (\d+), order0 (\d+) bytes \(tuned .* against \S+\)$)");
    std::vector<std::vector<std::uint64_t>> holdout;  // per line: tuned, the four built-ins
    std::vector<std::string> holdout_names;
    for (const auto& line : r.lines) {
        std::smatch m;
        if (!std::regex_match(line, m, holdout_line)) continue;
        holdout_names.push_back(m[1]);
        holdout.push_back({});
        // Group 1 is the name; groups 2 to 6 are the tuned size and the built-ins in the order of
        // all_settings.
        for (std::size_t k = 2; k <= 6; ++k) holdout.back().push_back(std::stoull(m[k]));
    }
    // One summary line, which comes first, and one for each of the two files, so file i is at i +
    // 1.
    ASSERT_EQ(holdout.size(), 3u) << one.out;
    EXPECT_EQ(holdout_names[0], "2 files not tuned on");
    std::vector<std::uint64_t> sums(5, 0);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const auto& [name, data] = held[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(holdout_names[i + 1], name);
        // The held-out files played no part in the search, so their tuned size is checked by
        // compressing them here.
        ASSERT_EQ(arilab({"compress", "--set", r.settings, name, "-o", name + ".ari"}).status, 0);
        EXPECT_EQ(holdout[i + 1][0], fs::file_size(file(name + ".ari")));
        for (std::size_t b = 0; b < 4; ++b)
            EXPECT_EQ(holdout[i + 1][b + 1], ari_coded_size(test::all_settings[b].settings, data)) << b;
        for (std::size_t k = 0; k < 5; ++k) sums[k] += holdout[i + 1][k];
    }
    // The summary must be the column sums of the file lines.
    EXPECT_EQ(holdout[0], sums);
}

// Whether the process has a handler for sig (Linux: SigCgt in /proc).
bool catches(pid_t pid, int sig) {
    // The SigCgt line is a hexadecimal mask in which bit sig - 1 stands for the signal: SIGINT is
    // 2, so it is bit 1, and a mask of 2 gives (2 >> 1) & 1 = 1. If the process or /proc is
    // missing, nothing is read and the answer is false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

TEST_F(Arilab, TuneStopsOnCtrlCWithTheBestSoFar) {
    write("in", test::runs_and_noise(100000, 41));
    // No limit on evaluations is set, so the run is still going when the signal arrives.
    const pid_t pid = start_program(ARILAB_PATH, {"tune", "in", "--budget", "600", "--jobs", "1"});
    ASSERT_GT(pid, 0);
    // Waits for the handler (not for any time to pass); gives up after 30 s.
    for (int i = 0; i < 30000 && !catches(pid, SIGINT); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // If the handler never appeared, the process is ended outright so that finish does not wait
    // for it; the status check then fails the test.
    if (!catches(pid, SIGINT)) kill(pid, SIGKILL);
    kill(pid, SIGINT);
    const auto got = finish(pid);
    ASSERT_EQ(got.status, 0) << got.err;
    const tune_report r = parse_tune(got.out);
    EXPECT_NE(r.lines.back().find("stopped by Ctrl-C"), std::string::npos) << got.out;
    // Not strictly less, because the signal may come before the search has found any improvement.
    EXPECT_LE(r.total, r.start_total);
    // Even an interrupted run has to print settings that reproduce its total.
    ASSERT_EQ(arilab({"compress", "--set", r.settings, "in", "-o", "in.ari"}).status, 0);
    EXPECT_EQ(fs::file_size(file("in.ari")), r.total);
}

// tune --model searches a family's declared parameters: the printed model string
// reproduces the reported sizes through compress --model, the result is the
// same on one thread and on four, and never worse than the start.
TEST_F(Arilab, TuneModelSearchesAFamilysParameters) {
    write("a", test::runs_and_noise(12000, 31));
    write("b", test::weight_clamps());
    const auto run = [&](const std::string& jobs) {
        return arilab({"tune", "a", "b", "--model", "seed:blend", "--evals", "40", "--jobs", jobs, "--log",
                       "log" + jobs + ".csv", "--plot", "plot" + jobs + ".svg"});
    };
    const auto one = run("1");
    ASSERT_EQ(one.status, 0) << one.err;
    const auto four = run("4");
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(one.out, four.out);
    EXPECT_EQ(slurp(file("log1.csv")), slurp(file("log4.csv")));
    const std::string plot = slurp(file("plot1.svg"));
    EXPECT_EQ(plot, slurp(file("plot4.svg")));
    EXPECT_EQ(plot.rfind("<svg", 0), 0u);
    EXPECT_TRUE(tags_balance(plot));
    EXPECT_NE(plot.find("tune a, b: best total so far"), std::string::npos);
    EXPECT_NE(plot.find("40 evaluations"), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(one.out, m, std::regex(R"(best:    --model (\S+)\n)"))) << one.out;
    const std::string model_text = m[1];
    ASSERT_TRUE(std::regex_search(one.out, m, std::regex(R"(  a: (\d+) bytes \(([+-]\d+))"))) << one.out;
    const std::uint64_t reported = std::stoull(m[1]);
    EXPECT_LE(std::stoll(m[2]), 0);
    ASSERT_EQ(arilab({"compress", "--model", model_text, "a", "-o", "a.coded"}).status, 0);
    EXPECT_EQ(fs::file_size(file("a.coded")), reported);  // a seed-family file is the ari file
    const std::string log = slurp(file("log1.csv"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 41);  // the header and every evaluation
    EXPECT_NE(one.out.find("evals:   40, stopped by evaluations\n"), std::string::npos) << one.out;
    // A budget without --evals ends the search between rounds, never before
    // the start is coded (which takes longer than this budget on kjv768bwt).
    const auto budget =
        arilab({"tune", std::string(ARI_TEST_DATA_DIR) + "/kjv768bwt", "--model", "seed:blend", "--budget", "0.001"});
    ASSERT_EQ(budget.status, 0) << budget.err;
    EXPECT_TRUE(std::regex_search(budget.out, std::regex(R"(evals:   [1-9]\d*, stopped by budget\n)"))) << budget.out;
}

}  // namespace
}  // namespace ari
