// The four report formats carry the same rows, the statistics, the
// provenance and what was done to the input; csv and json name their columns.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "report.hpp"

namespace arilab {
namespace {

// Builds a row for a coder that was run. The library is fixed at "lib 1.2", which later tests
// search for; an empty model_path stands for a row that did not run the ari model.
report_row coded_row(const std::string& file, const std::string& codec, const std::string& level,
                     std::uint64_t in, double out, std::optional<speed_summary> c,
                     std::optional<speed_summary> d, std::vector<double> c_runs, std::vector<double> d_runs,
                     const std::string& round_trip, const std::string& model_path = "") {
    // The values are matched to the fields of report_row by position, so a change in their order
    // there must be followed here.
    report_row r{row_kind::measured, file, codec, level, "lib 1.2", in, out, c, d, c_runs, d_runs, round_trip};
    r.model_path = model_path;
    return r;
}

// Builds a row that is computed and not run: it has no library, speeds, runs or round trip. Its
// coded size is the sum of its two parts, as in 211.3 + 40.5 = 251.8.
report_row static_row(row_kind kind, const std::string& file, const char* codec, std::uint64_t in,
                      double entropy, double model) {
    report_row r{kind, file, codec, "", "", in, entropy + model, {}, {}, {}, {}, ""};
    r.entropy_bytes = entropy;
    r.model_bytes = model;
    return r;
}

// Shared by most tests below, which address the rows by index and compare exact text, so a change
// here means changing those too. Row 0 has a comma in its file name, to need quoting in csv, and
// row 1 a failed round trip. Row 2 is a reference with fractional sizes, row 3 has no input bytes,
// to leave the ratio undefined, and row 4 is a total.
const std::vector<report_row> rows = {
    coded_row("a,b", "bwt+ari", "adaptive", 1000, 250, speed_summary{12.5, 10, 13}, speed_summary{10.25, 9, 11},
              {1e-4, 8e-5, 7.5e-5}, {1e-4, 9e-5, 1.1e-4}, "ok", "avx2"),
    coded_row("a,b", "bzip2", "9", 1000, 400, speed_summary{13, 12, 14}, speed_summary{11, 10, 12}, {7e-5}, {9e-5},
              "FAILED: differs at offset 7"),
    static_row(row_kind::reference, "a,b", STATIC_ORDER1, 1000, 211.3, 40.5),
    coded_row("empty", "bwt+ari", "adaptive", 0, 13, {}, {}, {1e-6}, {1e-6}, "ok", "avx2"),
    static_row(row_kind::total, TOTAL_FILE, STATIC_ORDER0, 2000, 1500.3, 2.5),
};

// Fixes all but the three values that the tests vary. The others, such as 16 hardware threads with
// 12 allowed, 8 check threads and at least 5 runs, reappear in the expected texts.
report_context context(unsigned timing_jobs, bool block_sorted, bool every_run) {
    provenance p{"0.1.0",  "abc123",      "2026-12-24T09:00:00Z", "Some CPU", 16, 12,
                 "g++ 12", "Release -O3", {{"libbz2", "1.0.8"}, {"zlib", "1.2.13"}}};
    return {p, 8, timing_jobs, 0.5, 5, block_sorted, every_run};
}

// Splits at line feeds only and drops them; a carriage return stays in its line. A final line
// break does not add an empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(Report, CsvHasTheProvenanceTheHeaderAndOneLinePerRow) {
    const auto text = lines(format_report(rows, context(1, true, false), report_format::csv));
    // The provenance and the header come first, so row i is at text[i + 2].
    ASSERT_EQ(text.size(), rows.size() + 2);
    // The last number pair is the cores allowed out of the hardware threads, in that order.
    EXPECT_EQ(text[0].rfind("# arilab 0.1.0 (commit abc123), 2026-12-24T09:00:00Z, Some CPU, 12 of 16", 0), 0u);
    EXPECT_NE(text[0].find("libbz2 1.0.8, zlib 1.2.13"), std::string::npos);
    EXPECT_NE(text[0].find("--bwt"), std::string::npos);
    EXPECT_NE(text[0].find("timed 1 row at a time"), std::string::npos);
    EXPECT_EQ(text[1],
              "kind,file,codec,level,library,model_path,input_bytes,coded_bytes,bits_per_byte,compress_MB_per_s,"
              "compress_min_MB_per_s,compress_max_MB_per_s,decompress_MB_per_s,decompress_min_MB_per_s,"
              "decompress_max_MB_per_s,compress_runs,decompress_runs,round_trip,entropy_bytes,model_bytes");
    // Bits per byte are 250 * 8 / 1000 = 2.0000. The two 3s are the numbers of runs, not their
    // times, and the line ends with two empty fields for entropy and model.
    EXPECT_EQ(text[2], "measured,\"a,b\",bwt+ari,adaptive,lib 1.2,avx2,1000,250,2.0000,12.50,10.00,13.00,10.25,9.00,"
                       "11.00,3,3,ok,,");
    // 251.8 * 8 / 1000 = 2.0144. What a static row lacks is left as empty fields, so the number of
    // columns stays the same and the last two remain entropy and model.
    EXPECT_EQ(text[4], "reference,\"a,b\",static-order1,,,,1000,251.8,2.0144,,,,,,,,,,211.3,40.5");
    // With no input bytes, the ratio and the speeds are empty instead of zero, but the one run
    // each way is still counted.
    EXPECT_EQ(text[5], "measured,empty,bwt+ari,adaptive,lib 1.2,avx2,0,13,,,,,,,,1,1,ok,,");
    // (1500.3 + 2.5) * 8 / 2000 = 6.0112.
    EXPECT_EQ(text[6], "total,(total),static-order0,,,,2000,1502.8,6.0112,,,,,,,,,,1500.3,2.5");
}

TEST(Report, CsvQuotesAFileNameWithAQuoteOrALineBreak) {
    const std::vector<report_row> named = {
        coded_row("say \"hi\".txt", "bzip2", "9", 10, 20, {}, {}, {}, {}, "ok"),
        coded_row("two\r\nlines", "bzip2", "9", 10, 20, {}, {}, {}, {}, "ok"),
    };
    const auto text = lines(format_report(named, context(1, false, false), report_format::csv));
    ASSERT_EQ(text.size(), 5u);  // the second name's line break is inside its quotes
    // A quote inside a quoted field is doubled, and the field itself gets quotes around it.
    EXPECT_EQ(text[2].rfind("measured,\"say \"\"hi\"\".txt\",bzip2,9,", 0), 0u) << text[2];
    // The carriage return is still there, so the name's line break was written unchanged.
    EXPECT_EQ(text[3], "measured,\"two\r");
}

TEST(Report, EveryRunOnRequest) {
    const auto csv = lines(format_report(rows, context(1, false, true), report_format::csv));
    // The length is tested first because the subtraction is unsigned and would wrap for a string
    // shorter than its tail.
    const auto ends = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(ends(csv[1], ",model_bytes,compress_run_seconds,decompress_run_seconds")) << csv[1];
    // The times are separated by spaces, so a list stays one csv field without quotes. They keep
    // the order of the runs and are not sorted.
    EXPECT_TRUE(ends(csv[2], ",ok,,,0.0001 8e-05 7.5e-05,0.0001 9e-05 0.00011")) << csv[2];
    // A row without runs still gets both extra columns, empty.
    EXPECT_TRUE(ends(csv[4], ",211.3,40.5,,")) << csv[4];
    const auto doc = nlohmann::json::parse(format_report(rows, context(1, false, true), report_format::json));
    EXPECT_EQ(doc["rows"][0]["compress_run_seconds"], (std::vector<double>{1e-4, 8e-5, 7.5e-5}));
    EXPECT_EQ(doc["rows"][1]["decompress_run_seconds"], (std::vector<double>{9e-5}));
    const auto quiet = nlohmann::json::parse(format_report(rows, context(1, false, false), report_format::json));
    // When the runs are not asked for, the key is absent, not null or an empty list.
    EXPECT_FALSE(quiet["rows"][0].contains("compress_run_seconds"));
}

TEST(Report, JsonRecordsTheProvenanceAndEveryRow) {
    // Three timing jobs, so that the count differs from the default-looking 1 used by most other
    // tests.
    const auto doc = nlohmann::json::parse(format_report(rows, context(3, true, false), report_format::json));
    // Refers into doc, which must therefore stay alive and unchanged.
    const auto& p = doc["provenance"];
    EXPECT_EQ(p["version"], "0.1.0");
    EXPECT_EQ(p["commit"], "abc123");
    EXPECT_EQ(p["date"], "2026-12-24T09:00:00Z");
    EXPECT_EQ(p["cpu"], "Some CPU");
    EXPECT_EQ(p["hardware_threads"], 16);
    EXPECT_EQ(p["cores_allowed"], 12);
    EXPECT_EQ(p["compiler"], "g++ 12");
    EXPECT_EQ(p["flags"], "Release -O3");
    // The context holds no path; this one is gathered from the rows, where the two that ran the
    // model agree on avx2 and the others have none.
    EXPECT_EQ(p["model_path"], "avx2");
    EXPECT_EQ(p["libraries"]["zlib"], "1.2.13");
    EXPECT_EQ(doc["timing_jobs"], 3);
    EXPECT_EQ(doc["check_threads"], 8);
    EXPECT_EQ(doc["min_runs"], 5);
    EXPECT_EQ(doc["block_sorted"], true);
    // The rows are block sorted here, so the note on what the sizes include has to mention the
    // index.
    EXPECT_NE(doc["accounting"].get<std::string>().find("primary index"), std::string::npos);
    ASSERT_EQ(doc["rows"].size(), rows.size());
    const auto& first = doc["rows"][0];
    EXPECT_EQ(first["codec"], "bwt+ari");
    EXPECT_EQ(first["level"], "adaptive");
    EXPECT_EQ(first["coded_bytes"], 250);
    EXPECT_DOUBLE_EQ(first["compress_MB_per_s"].get<double>(), 12.5);
    EXPECT_DOUBLE_EQ(first["compress_min_MB_per_s"].get<double>(), 10);
    EXPECT_DOUBLE_EQ(first["decompress_max_MB_per_s"].get<double>(), 11);
    EXPECT_EQ(first["compress_runs"], 3);
    EXPECT_EQ(doc["rows"][1]["round_trip"], "FAILED: differs at offset 7");
    const auto& st = doc["rows"][2];
    EXPECT_DOUBLE_EQ(st["coded_bytes"].get<double>(), 251.8);
    EXPECT_DOUBLE_EQ(st["entropy_bytes"].get<double>(), 211.3);
    EXPECT_DOUBLE_EQ(st["model_bytes"].get<double>(), 40.5);
    // In json a value that does not apply is null, so each row keeps the same keys; csv has an
    // empty field in its place.
    EXPECT_TRUE(st["compress_MB_per_s"].is_null());
    EXPECT_TRUE(st["library"].is_null());
    // Row 3 has no input bytes to divide by.
    EXPECT_TRUE(doc["rows"][3]["bits_per_byte"].is_null());
    EXPECT_TRUE(first["entropy_bytes"].is_null());
}

// The provenance line says only what is true of every row: the one path the
// rows with the ari model ran, "per row" when they ran different paths, no
// path when none ran the model; every row gives its own in csv and json.
TEST(Report, ModelPathIsWhatEveryRowRan) {
    const report_row fast = coded_row("f", "ari", "adaptive", 10, 5, {}, {}, {}, {}, "ok", "avx2");
    const report_row custom =
        coded_row("f", "ari", "adaptive,order0_limit=30000", 10, 5, {}, {}, {}, {}, "ok", "plain");
    const report_row peer = coded_row("f", "bzip2", "9", 10, 6, {}, {}, {}, {}, "ok");
    // Each path is listed once, in the order the rows first show it: the second and third cases
    // hold the same two paths, and only their order differs. In json, null stands both for several
    // paths and for none, so a reader has to look at the rows to tell them apart.
    const struct {
        std::vector<report_row> rows;
        const char* line_part;  // after the flags, before the libraries
        nlohmann::json json_path;
    } cases[] = {
        {{fast, peer, fast}, "Release -O3, ari model path avx2; libbz2", "avx2"},
        {{fast, custom, peer}, "Release -O3, ari model path per row (avx2, plain); libbz2", nullptr},
        {{custom, fast}, "Release -O3, ari model path per row (plain, avx2); libbz2", nullptr},
        {{peer}, "Release -O3; libbz2", nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line_part);
        // json is left out because it gives the path as a field of its own, checked below.
        for (const auto format : {report_format::table, report_format::markdown, report_format::csv})
            EXPECT_NE(format_report(k.rows, context(1, false, false), format).find(k.line_part), std::string::npos);
        const auto doc = nlohmann::json::parse(format_report(k.rows, context(1, false, false), report_format::json));
        EXPECT_EQ(doc["provenance"]["model_path"], k.json_path);
        ASSERT_EQ(doc["rows"].size(), k.rows.size());
        const auto csv = lines(format_report(k.rows, context(1, false, false), report_format::csv));
        for (std::size_t i = 0; i < k.rows.size(); ++i) {
            const std::string& path = k.rows[i].model_path;
            // Both branches are made json values, as the conditional operator needs one common
            // type for null and a string.
            EXPECT_EQ(doc["rows"][i]["model_path"], path.empty() ? nlohmann::json(nullptr) : nlohmann::json(path));
            // The neighbouring columns are included to pin the position: a row without a path must
            // show ",lib 1.2,,10,".
            EXPECT_NE(csv[2 + i].find(",lib 1.2," + path + ",10,"), std::string::npos) << csv[2 + i];
        }
    }
}

TEST(Report, TableAndMarkdownShowRowsSpreadsTimingAndAccounting) {
    for (const auto format : {report_format::table, report_format::markdown}) {
        for (const bool block_sorted : {false, true}) {
            const std::string one = format_report(rows, context(1, block_sorted, false), format);
            for (const char* cell : {"250", "400", "251.8", "entropy 211.3 + model 40.5", "FAILED: differs at offset 7",
                                     "12.50", "10.00-13.00", "9.00-11.00", "lib 1.2", "static-order1"})
                EXPECT_NE(one.find(cell), std::string::npos) << cell;
            EXPECT_NE(one.find("Timed one row at a time"), std::string::npos);
            EXPECT_NE(one.find("the entropy alone leaves that cost out"), std::string::npos);
            EXPECT_NE(one.find("arilab 0.1.0 (commit abc123)"), std::string::npos);
            // Comparing the search result with the flag checks both sides at once: the note is
            // there with the block sort and missing without it. The next line does the same for
            // the opposite note.
            EXPECT_EQ(one.find("--bwt: every row codes the file itself") != std::string::npos, block_sorted);
            EXPECT_EQ(one.find("no block sort") != std::string::npos, !block_sorted);
            const std::string three = format_report(rows, context(3, block_sorted, false), format);
            EXPECT_NE(three.find("Timed 3 rows at a time (--jobs 3)"), std::string::npos);
        }
    }
    const auto md = lines(format_report(rows, context(1, true, false), report_format::markdown));
    // The second line sets the alignment: a trailing colon puts a column to the right, as for the
    // numbers, while the text columns and the round trip stay to the left.
    EXPECT_EQ(md[1], "|---|---|---|---|---:|---:|---:|---:|---:|---:|---:|---|");
    const auto doc = format_report(rows, context(1, false, false), report_format::json);
    // Without the block sort, the accounting says that the input was coded unchanged.
    EXPECT_NE(doc.find("as it is"), std::string::npos);
}

// An unknown name is an error and does not fall back to some default format.
TEST(Report, FormatNames) {
    EXPECT_EQ(parse_report_format("markdown"), report_format::markdown);
    EXPECT_THROW(parse_report_format("xml"), std::invalid_argument);
}

}  // namespace
}  // namespace arilab
