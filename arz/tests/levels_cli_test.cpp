// What the program's levels, --model and -B write, which options choose
// version 1, what -l and -lv show of each version, and damaged version 2
// files leaving nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "arz_cli_fixture.hpp"
#include "version2_frames.hpp"

namespace arz::test {
namespace {

// One command line and the frame it must leave in o.arz. A null models marks a version 1 frame,
// for which the test skips the model check.
struct written_case {
    const char* args;     // leave their frame in o.arz
    int version;
    std::uint32_t block_size;
    const char* models;   // version 2: the table as -l shows it
};

TEST_F(ArzCli, LevelsModelsAndBlockSizesChooseTheFrame) {
    // Both strings stay named locals because the rows below keep their c_str() pointers;
    // temporaries would be gone before the loop reads them. The row without options takes its
    // model from level 3 but its block size from DEFAULT_LEVEL, so a new default level needs both
    // looked at.
    const std::string level3 = ari::models::format_model_choice(level_options(3).frame.models.at(0));
    const std::string level9 = ari::models::format_model_choice(level_options(9).frame.models.at(0));
    // The combined rows fix which option wins. Of two levels the last counts (-9 -1 gives level
    // 1), -B overrides a level's block size on either side of it (8K is 8192), and --model
    // replaces the level's model but keeps its block size. --variant or --set gives version 1.
    const written_case cases[] = {
        {"", 2, level_options(DEFAULT_LEVEL).frame.block_size, level3.c_str()},
        {"-9", 2, level_options(9).frame.block_size, level9.c_str()},
        {"--best", 2, level_options(9).frame.block_size, level9.c_str()},
        {"--fast", 2, level_options(1).frame.block_size, "mtf"},
        {"-9 -B 8K", 2, 8192, level9.c_str()},
        {"-B 8K -1", 2, 8192, "mtf"},
        {"-9 -1", 2, level_options(1).frame.block_size, "mtf"},
        {"-9 --model seed:order1", 2, level_options(9).frame.block_size, "seed:order1"},
        {"--model mtf:rate=4 -B 5K", 2, 5120, "mtf:rate=4"},
        {"--variant blend", 1, DEFAULT_BLOCK_SIZE, nullptr},
        {"--set order0 -B 5K --no-bwt", 1, 5120, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const result r = arz(std::string(c.args) + " -c a.txt > o.arz");
        ASSERT_EQ(r.status, 0) << r.err;
        const bytes frame = read("o.arz");
        EXPECT_EQ(decompress_bytes(frame), text);
        const auto f = listing(frame).at(0);
        EXPECT_EQ(f.params.version, c.version);
        EXPECT_EQ(f.params.block_size, c.block_size);
        if (c.models) {
            ASSERT_EQ(f.params.models.size(), 1u);
            EXPECT_EQ(ari::models::format_model_choice(f.params.models[0]), c.models);
        }
    }
    // Exactly what arz wrote before version 2, from the same options.
    ASSERT_EQ(arz("--variant adaptive -B 100 -c - < /dev/null > e.arz").status, 0);
    // Empty input makes no blocks, so only the two fixed parts of a frame are left, whatever -B
    // says.
    EXPECT_EQ(read("e.arz").size(), FRAME_HEADER_BYTES + FRAME_END_BYTES);
}

TEST_F(ArzCli, ListingShowsEachFramesVersionAndEachBlocksModel) {
    ASSERT_EQ(arz("--variant blend -B 20000 -c a.txt > one.arz").status, 0);
    ASSERT_EQ(arz("--model seed:order1 -B 20000 -c a.txt > two.arz").status, 0);
    // The order matters: the default version 2 frame comes first and the version 1 frame is
    // appended, so the summary line must show version 2 and mtf with their marks.
    ASSERT_EQ(arz("-c a.txt > mixed.arz && cat one.arz >> mixed.arz").status, 0);
    ASSERT_EQ(arz("-l one.arz two.arz mixed.arz > list.txt").status, 0);
    const std::string list = read_text("list.txt");
    EXPECT_NE(list.find(" version "), std::string::npos) << list;
    // 20000 bytes are 19.53 KiB, shown with one decimal as 19.5 KiB.
    EXPECT_NE(list.find("  1       XXH3  19.5 KiB     blend        one.arz\n"), std::string::npos) << list;
    EXPECT_NE(list.find("  2       XXH3  19.5 KiB     seed:order1  two.arz\n"), std::string::npos) << list;
    // Frames that differ: the first frame's, marked.
    EXPECT_NE(list.find("  2+      XXH3  "), std::string::npos) << list;
    EXPECT_NE(list.find(" mtf ...      mixed.arz\n"), std::string::npos) << list;

    ASSERT_EQ(arz("-lv two.arz mixed.arz > listv.txt").status, 0);
    const std::string listv = read_text("listv.txt");
    EXPECT_NE(listv.find("frame 1 at byte 0: version 2, 50000 -> "), std::string::npos) << listv;
    EXPECT_NE(listv.find("models seed:order1, block-sorted in 8 pieces, block size 20000"), std::string::npos)
        << listv;
    // The 50000 bytes of a.txt in blocks of 20000 leave 10000 for the third and last block.
    EXPECT_NE(listv.find("block 3: coded       10000 -> "), std::string::npos) << listv;
    EXPECT_NE(listv.find("  model 0 seed:order1\n"), std::string::npos) << listv;
    // The second frame's offset depends on how well the first one compressed, so the text is
    // searched in two parts around that number.
    EXPECT_NE(listv.find("frame 2 at byte "), std::string::npos) << listv;
    EXPECT_NE(listv.find(": version 1, 50000 -> "), std::string::npos) << listv;
    EXPECT_NE(listv.find("settings blend, block-sorted, block size 20000"), std::string::npos) << listv;
}

TEST_F(ArzCli, LevelsAndVersionOneOptionsDoNotMix) {
    // When options clash, the message names the one that came later on the command line: --variant
    // then -9 blames -9, and --model then --variant blames --variant.
    const std::pair<const char*, const char*> cases[] = {
        {"--variant blend -9 a.txt", "-9 with --variant/--set"},
        {"-2 --set order0 a.txt", "--set with a level or --model (a version 1 frame has neither)"},
        {"--model mtf --variant blend a.txt", "--variant with a level or --model (a version 1 frame has neither)"},
        {"--variant blend --model mtf a.txt", "--model with --variant/--set"},
        {"--model nope a.txt", "--model nope: unknown model family 'nope' (known: seed, mtf, cm)"},
        {"--model mtf:rate=0 a.txt", "--model mtf:rate=0: rate must be in 1..12"},
    };
    for (const auto& [args, message] : cases) {
        const result r = arz(args);
        EXPECT_EQ(r.status, 2) << args;
        // The whole of standard error is compared, so a second message or a changed hint fails
        // too. Status 2 is for a bad command line; a damaged file gives 1.
        EXPECT_EQ(r.err, std::string("arz: ") + message + "\n(see 'arz --help')\n") << args;
        EXPECT_EQ(names(), (names_t{"a.txt"})) << args;
    }
}

TEST_F(ArzCli, DamagedVersion2FilesFailAndLeaveNothing) {
    for (const auto& c : v2_damage_cases()) {
        SCOPED_TRACE(c.field);
        write("d.arz", c.frame);
        const result r = arz("-d d.arz");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The input must survive and neither an output named d nor a temporary file may remain.
        EXPECT_EQ(names(), (names_t{"a.txt", "d.arz"}));
        EXPECT_EQ(arz("-t d.arz").status, 1);
    }
}

}  // namespace
}  // namespace arz::test
