// The four report formats carry the same rows, and csv and json name their
// columns and units.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "report.hpp"

namespace arilab {
namespace {

const std::vector<report_row> rows = {
    {row_kind::measured, "a,b", "adaptive", 1000, 250, 12.5, 10.25, "ok"},
    {row_kind::measured, "a,b", "order0", 1000, 400, 13.0, 11.0, "FAILED: differs at offset 7"},
    {row_kind::reference, "a,b", ORDER1_ENTROPY, 1000, 211.3, {}, {}, {}},
    {row_kind::measured, "empty", "adaptive", 0, 9, {}, {}, "ok"},
    {row_kind::total, TOTAL_FILE, ORDER0_ENTROPY, 2000, 1500.3, {}, {}, {}},
};
const report_context context{"0.1.0", "g++ 12", "Some CPU", 3, 15, 0.5, true};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(Report, CsvHasOneHeaderAndOneLinePerRow) {
    const auto text = lines(format_report(rows, context, report_format::csv));
    ASSERT_EQ(text.size(), rows.size() + 1);
    EXPECT_EQ(text[0],
              "kind,file,variant,input_bytes,coded_bytes,bits_per_byte,compress_MB_per_s,"
              "decompress_MB_per_s,round_trip");
    EXPECT_EQ(text[1], "measured,\"a,b\",adaptive,1000,250,2.0000,12.50,10.25,ok");
    EXPECT_EQ(text[3], "reference,\"a,b\",order1-entropy,1000,211.3,1.6904,,,");
    EXPECT_EQ(text[4], "measured,empty,adaptive,0,9,,,,ok");
    EXPECT_EQ(text[5], "total,(total),order0-entropy,2000,1500.3,6.0012,,,");
}

TEST(Report, JsonRecordsTheMachineAndEveryRow) {
    const auto doc = nlohmann::json::parse(format_report(rows, context, report_format::json));
    EXPECT_EQ(doc["version"], "0.1.0");
    EXPECT_EQ(doc["compiler"], "g++ 12");
    EXPECT_EQ(doc["cpu"], "Some CPU");
    EXPECT_EQ(doc["threads"], 3);
    EXPECT_TRUE(doc["units"].contains("compress_MB_per_s"));
    ASSERT_EQ(doc["rows"].size(), rows.size());
    EXPECT_EQ(doc["rows"][0]["coded_bytes"], 250);
    EXPECT_EQ(doc["rows"][1]["round_trip"], "FAILED: differs at offset 7");
    EXPECT_DOUBLE_EQ(doc["rows"][2]["coded_bytes"].get<double>(), 211.3);
    EXPECT_TRUE(doc["rows"][2]["compress_MB_per_s"].is_null());
    EXPECT_TRUE(doc["rows"][3]["bits_per_byte"].is_null());
    EXPECT_DOUBLE_EQ(doc["rows"][4]["coded_bytes"].get<double>(), 1500.3);
}

TEST(Report, TableAndMarkdownShowEveryRowAndTheThreadCount) {
    for (const auto format : {report_format::table, report_format::markdown}) {
        const std::string text = format_report(rows, context, format);
        for (const char* cell : {"250", "400", "211.3", "FAILED: differs at offset 7", "12.50"})
            EXPECT_NE(text.find(cell), std::string::npos) << cell;
        EXPECT_NE(text.find("3 jobs at a time on 15 hardware threads"), std::string::npos);
    }
    const auto md = lines(format_report(rows, context, report_format::markdown));
    EXPECT_EQ(md[1], "|---|---|---:|---:|---:|---:|---:|---|");
}

TEST(Report, FormatNames) {
    EXPECT_EQ(parse_report_format("markdown"), report_format::markdown);
    EXPECT_THROW(parse_report_format("xml"), std::invalid_argument);
}

}  // namespace
}  // namespace arilab
