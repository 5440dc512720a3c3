// Runs spread over machines: the file list every machine derives from the
// same operands, the shards of it, and merging the shards' reports into the
// report of one run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ari/ari_file.hpp"
#include "compare_merge.hpp"
#include "compare_run.hpp"
#include "input_list.hpp"
#include "shard.hpp"
#include "test_inputs.hpp"
#include "tune_evaluate.hpp"

namespace arilab {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

class Shards : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("arilab_shards_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string put(const std::string& name, std::size_t n, std::uint32_t seed) {
        const fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        const auto data = ari::test::runs_and_noise(n, seed);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return p.generic_string();
    }
    fs::path dir_;
};

TEST(Shard, ParsesIOverNAndSplitsTheListOnce) {
    EXPECT_EQ(parse_shard("0/1"), (shard{0, 1}));
    EXPECT_EQ(parse_shard("3/4"), (shard{3, 4}));
    for (const char* bad : {"", "1", "4/4", "0/0", "-1/4", "1/+4", "a/4", "1/4/2", " 1/4", "0x1/4", "0/10000000"})
        EXPECT_THROW(parse_shard(bad), std::invalid_argument) << bad;
    // Every item in exactly one shard, each shard ascending, sizes within one.
    for (std::size_t total : {0u, 1u, 7u, 12u}) {
        std::multiset<std::size_t> all;
        for (std::size_t i = 0; i < 5; ++i) {
            const auto m = shard_members(total, {i, 5});
            EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));
            EXPECT_LE(m.size(), total / 5 + 1);
            EXPECT_GE(m.size(), total / 5);
            all.insert(m.begin(), m.end());
        }
        EXPECT_EQ(all.size(), total);
        EXPECT_EQ(std::set<std::size_t>(all.begin(), all.end()).size(), total);
    }
}

TEST_F(Shards, DirectoriesListTheirRegularFilesSortedWithoutFollowingLinks) {
    const std::string root = (dir_ / "tree").generic_string();
    const std::string b = put("tree/b", 10, 1), a2 = put("tree/a/2", 10, 2), a10 = put("tree/a/10", 10, 3),
                      dash = put("tree/a-z", 10, 4), loose = put("loose", 10, 5);
    fs::create_directory_symlink(dir_ / "tree", dir_ / "tree/a/cycle");  // would loop if followed
    fs::create_symlink(dir_ / "loose", dir_ / "tree/link");
    ASSERT_EQ(::mkfifo((dir_ / "tree/fifo").c_str(), 0600), 0);
    const input_list l = list_inputs({loose, root, "-"});
    // Bytewise by path: "a-z" before "a/...", "10" before "2".
    EXPECT_EQ(l.files, (std::vector<std::string>{loose, dash, a10, a2, b, "-"}));
    EXPECT_EQ(l.skipped_links, 2u);
    EXPECT_EQ(l.skipped_other, 1u);
    // A link given as an operand is used as named.
    EXPECT_EQ(list_inputs({(dir_ / "tree/link").string()}).files, (std::vector<std::string>{(dir_ / "tree/link").string()}));
}

// The shards' documents, however split and ordered, merge into the document
// of one run; even the totals of the times agree, as the totals come from
// the same per-file rows.
TEST_F(Shards, MergedShardsOfARunGiveItsDocument) {
    for (int i = 0; i < 5; ++i) put("corpus/f" + std::to_string(i), 3000 + 1700 * static_cast<std::size_t>(i), 40u + static_cast<std::uint32_t>(i));
    compare_request q;
    q.inputs = {(dir_ / "corpus").string()};
    q.variants = "adaptive,order0";
    q.peers = "gzip:1";
    q.min_seconds = 0;
    q.min_runs = 1;
    q.all_runs = true;
    const compare_result whole = run_compare(q);
    const json one = compare_document(whole);
    // Shards cut out of the one run, so that every measurement is the same.
    const std::size_t per_file = 5;  // three coders and two static rows
    for (const std::size_t n : {2u, 3u, 7u}) {
        SCOPED_TRACE("shards " + std::to_string(n));
        std::vector<json> docs;
        for (std::size_t s = n; s-- > 0;) {  // in reverse: the order given does not matter
            compare_result part = whole;
            part.part = {s, n};
            part.file_indices = shard_members(5, part.part);
            part.rows.clear();
            for (const std::size_t f : part.file_indices)
                part.rows.insert(part.rows.end(), whole.rows.begin() + static_cast<std::ptrdiff_t>(f * per_file),
                                 whole.rows.begin() + static_cast<std::ptrdiff_t>((f + 1) * per_file));
            docs.push_back(compare_document(part));
        }
        merged_report m = merge_compare_documents(docs);
        EXPECT_TRUE(m.warnings.empty());
        ASSERT_TRUE(m.document.contains("merged"));
        EXPECT_EQ(m.document["merged"].size(), n);
        m.document.erase("merged");
        EXPECT_TRUE(m.document == one) << json::diff(one, m.document).dump();
    }

    // Documents that do not belong together are refused.
    const auto shard_doc = [&](std::size_t s, std::size_t n) {
        compare_result part = whole;
        part.part = {s, n};
        part.file_indices = shard_members(5, part.part);
        part.rows.clear();
        for (const std::size_t f : part.file_indices)
            part.rows.insert(part.rows.end(), whole.rows.begin() + static_cast<std::ptrdiff_t>(f * per_file),
                             whole.rows.begin() + static_cast<std::ptrdiff_t>((f + 1) * per_file));
        return compare_document(part);
    };
    json other_sort = shard_doc(1, 2);
    other_sort["block_sorted"] = true;
    json other_coders = shard_doc(1, 2);
    other_coders["rows"][0]["level"] = "blend";
    struct bad {
        const char* what;
        std::vector<json> docs;
    };
    const bad cases[] = {
        {"missing shard", {shard_doc(0, 2)}},
        {"repeated shard", {shard_doc(0, 2), shard_doc(0, 2), shard_doc(1, 2)}},
        {"other split", {shard_doc(0, 2), shard_doc(1, 3)}},
        {"shard and whole run", {shard_doc(0, 2), one}},
        {"other block sort", {shard_doc(0, 2), other_sort}},
        {"other coders", {shard_doc(0, 2), other_coders}},
        {"not compare's", {json{{"tool", "something"}}}},
    };
    for (const auto& c : cases) EXPECT_THROW(merge_compare_documents(c.docs), std::invalid_argument) << c.what;
}

// tune --evaluate's shards add up to the sizes of one run over all files,
// and a seed-family candidate's size is its ari file's.
TEST_F(Shards, EvaluationShardsAddUpToOneRun) {
    for (int i = 0; i < 4; ++i) put("corpus/f" + std::to_string(i), 2000 + 1500 * static_cast<std::size_t>(i), 60u + static_cast<std::uint32_t>(i));
    evaluation_request q;
    q.candidates = parse_candidates("# seed's built-ins and one more\nseed:adaptive\n\n  seed:order0  \nmtf\n");
    EXPECT_EQ(q.candidates, (std::vector<std::string>{"seed", "seed:order0", "mtf"}));  // canonical
    q.inputs = {(dir_ / "corpus").string()};
    const json one = evaluate_candidates(q);
    ASSERT_EQ(one["files"].size(), 4u);
    std::uint64_t adaptive = 0;
    for (const auto& f : one["files"]) adaptive += f["coded_bytes"][0].get<std::uint64_t>();
    EXPECT_EQ(one["totals"][0]["coded_bytes"], adaptive);
    const std::string first = one["files"][0]["file"];
    std::ifstream in(first, std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(one["files"][0]["coded_bytes"][0], ari::ari_compress(ari::adaptive_settings, data).size());

    std::vector<json> docs;
    for (std::size_t s = 0; s < 3; ++s) {
        q.part = {s, 3};
        docs.push_back(evaluate_candidates(q));
    }
    std::swap(docs[0], docs[2]);
    merged_report m = merge_evaluations(docs);
    m.document.erase("merged");
    EXPECT_TRUE(m.document == one) << json::diff(one, m.document).dump();
    docs.pop_back();
    EXPECT_THROW(merge_evaluations(docs), std::invalid_argument);
    for (const char* bad : {"", "# only a comment\n", "seed:adaptive\nnofamily\n"})
        EXPECT_THROW(parse_candidates(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace arilab
