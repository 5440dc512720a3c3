// compare over directories and in shards, and arilab merge, through the
// tool: the merged shards' json is one run's, field for field, but for the
// speeds, which every run measures anew, the date, and the threads that
// checked the sizes (as many as a shard had pairs, up to the cores).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.hpp"
#include "test_inputs.hpp"

namespace ari {
namespace {

using json = nlohmann::ordered_json;
using test::Arilab;
using test::bytes;
namespace fs = std::filesystem;

json without_speeds(json doc) {
    doc.erase("merged");
    doc["provenance"].erase("date");
    doc.erase("check_threads");
    for (auto& row : doc["rows"])
        for (const char* field : {"compress_MB_per_s", "compress_min_MB_per_s", "compress_max_MB_per_s",
                                  "decompress_MB_per_s", "decompress_min_MB_per_s", "decompress_max_MB_per_s"})
            row.erase(field);
    return doc;
}

TEST_F(Arilab, CompareShardsMergeIntoOneRun) {
    fs::create_directories(file("corpus/sub"));
    fs::create_directories(file("corpus/empty"));
    write("corpus/b", test::runs_and_noise(6000, 1));
    write("corpus/sub/a", test::runs_and_noise(4000, 2));
    write("corpus/sub/c", test::runs_and_noise(9000, 3));
    write("corpus/a", test::runs_and_noise(3000, 4));
    write("single", test::runs_and_noise(2000, 5));
    fs::create_symlink("b", file("corpus/link"));
    const std::vector<std::string> common = {"-q", "compare", "--format", "json", "--min-time", "0", "--runs", "1",
                                             "--variants", "adaptive,order0", "--peers", "gzip:1"};
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        return arilab(args);
    };
    const auto one = run({"single", "corpus"});
    ASSERT_EQ(one.status, 0) << one.err;
    const json whole = json::parse(one.out);
    // The files in list order: operands as given, each directory sorted, the link skipped.
    std::vector<std::string> files;
    for (const auto& row : whole["rows"])
        if (row["codec"] == "static-order1" && row["kind"] != "total") files.push_back(row["file"]);
    EXPECT_EQ(files, (std::vector<std::string>{"single", "corpus/a", "corpus/b", "corpus/sub/a", "corpus/sub/c"}));

    std::vector<std::string> merge_args{"merge"};
    for (int s = 0; s < 3; ++s) {  // shard 2/3 holds the files 2 and 5 of the list
        const std::string name = "shard" + std::to_string(s) + ".json";
        const auto got = run({"--shard", std::to_string(s) + "/3", "single", "corpus"});
        ASSERT_EQ(got.status, 0) << got.err;
        write(name, bytes(got.out.begin(), got.out.end()));
        EXPECT_EQ(json::parse(got.out)["shard"]["listed_files"], 5);
        merge_args.push_back(name);
    }
    const auto merged = arilab(merge_args);
    ASSERT_EQ(merged.status, 0) << merged.err;
    const json m = json::parse(merged.out);
    EXPECT_EQ(m["merged"].size(), 3u);
    EXPECT_TRUE(without_speeds(m) == without_speeds(whole))
        << json::diff(without_speeds(whole), without_speeds(m)).dump();

    // Refusals: a shard missing, a shard twice, not json; --shard out of range.
    struct bad {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    write("text.json", {'{', 'x'});
    const bad cases[] = {
        {{"merge", "shard0.json", "shard1.json"}, 1, "arilab: merge: shard 2/3 is missing"},
        {{"merge", "shard0.json", "shard0.json", "shard1.json", "shard2.json"}, 1,
         "arilab: merge: document 2: shard 0/3 again"},
        {{"merge", "text.json"}, 1, "arilab: text.json: not json"},
        {{"compare", "--shard", "3/3", "single"}, 2, "arilab: --shard: '3/3': I must be in 0..N-1"},
        {{"tune", "--shard", "0/2", "single"}, 2, "arilab: --shard requires --evaluate"},
    };
    for (const auto& c : cases) {
        const auto got = arilab(c.args);
        EXPECT_EQ(got.status, c.status) << c.args[0];
        EXPECT_EQ(got.err.rfind(c.message, 0), 0u) << got.err;
    }
}

}  // namespace
}  // namespace ari
