// compare as a library call: the document compare_json returns is the one
// `arilab compare --format json` prints for the same request, but for what
// is measured anew each run (speeds, run counts, the date).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <vector>
#include <string>

#include "compare_run.hpp"
#include "test_inputs.hpp"

namespace arilab {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The document without the fields that are measurements.
json without_timing(json doc) {
    doc["provenance"].erase("date");
    for (auto& row : doc["rows"])
        for (const char* field : {"compress_MB_per_s", "compress_min_MB_per_s", "compress_max_MB_per_s",
                                  "decompress_MB_per_s", "decompress_min_MB_per_s", "decompress_max_MB_per_s",
                                  "compress_runs", "decompress_runs"})
            row.erase(field);
    return doc;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

TEST(CompareRun, TheCallGivesTheCommandsJson) {
    const fs::path dir = fs::temp_directory_path() / ("compare_run_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    write_file(dir / "a", ari::test::runs_and_noise(9000, 3));
    write_file(dir / "b", ari::test::runs_and_noise(4000, 4));
    compare_request q;
    q.inputs = {(dir / "a").string(), (dir / "b").string()};
    q.variants = "adaptive,order0";
    q.peers = "gzip:1";
    q.models = {"mtf"};
    q.block_sort = true;
    q.min_seconds = 0;
    q.min_runs = 1;
    const json called = compare_json(q);

    const fs::path out = dir / "out.json";
    const std::string command = std::string(ARILAB_PATH) + " -q compare --format json --bwt --min-time 0 --runs 1 " +
                                "--variants adaptive,order0 --peers gzip:1 --models mtf -- " + q.inputs[0] + " " +
                                q.inputs[1] + " > " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    const json printed = json::parse(in);
    EXPECT_EQ(without_timing(called).dump(2), without_timing(printed).dump(2));
    // Two files: their rows (four coders and two static models each), then the totals.
    ASSERT_EQ(called["rows"].size(), 18u);
    EXPECT_EQ(called["rows"][11]["file"], q.inputs[1]);
    EXPECT_EQ(called["rows"][12]["file"], TOTAL_FILE);
    EXPECT_FALSE(called.contains("shard"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace arilab
