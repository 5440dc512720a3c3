// The frame target's regression files end as their names say: "ok." decodes,
// "error." is refused; and every file passes the target's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "frame_target.hpp"

namespace {

TEST(FrameRegression, EachFileEndsAsItsNameSays) {
    namespace fs = std::filesystem;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(ARI_FUZZ_REGRESSION_DIR "/frame")) {
        const std::string name = entry.path().filename().string();
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> data(std::istreambuf_iterator<char>(in), {});
        const bool ok = name.rfind("ok.", 0) == 0;
        ASSERT_TRUE(ok || name.rfind("error.", 0) == 0) << name << ": name starts with neither ok. nor error.";
        EXPECT_EQ(ari::fuzz::run_frame_target(data), ok) << name;
        ++files;
    }
    EXPECT_GE(files, 10);
}

}  // namespace
