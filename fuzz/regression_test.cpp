// The files in regression/decode must end as their names say: the text up
// to the first '.' is the status ("read_past_end.truncated_blend"), or
// "capped" for a decode that the symbol cap ends before any damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "decode_target.hpp"

namespace ari::fuzz {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::optional<decode_status>> expected_by_prefix = {
    {"ok", decode_status::ok},
    {"short_header", decode_status::short_header},
    {"target_out_of_range", decode_status::target_out_of_range},
    {"read_past_end", decode_status::read_past_end},
    {"trailing_bytes", decode_status::trailing_bytes},
    {"capped", std::nullopt},
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DecodeRegression, EveryFileEndsAsItsNameSays) {
    std::set<std::string> seen;
    for (const auto& entry : fs::directory_iterator(ARI_FUZZ_REGRESSION_DIR "/decode")) {
        const std::string name = entry.path().filename().string();
        const auto expected = expected_by_prefix.find(name.substr(0, name.find('.')));
        if (expected == expected_by_prefix.end()) {
            ADD_FAILURE() << name << ": name does not start with a status";
            continue;
        }
        seen.insert(expected->first);
        EXPECT_EQ(run_decode_target(read_file(entry.path())), expected->second) << name;
    }
    // Each way a decode can end keeps at least one file.
    for (const auto& [prefix, status] : expected_by_prefix)
        EXPECT_TRUE(seen.count(prefix)) << "no regression file for " << prefix;
}

}  // namespace
}  // namespace ari::fuzz
