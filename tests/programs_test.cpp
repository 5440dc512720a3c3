// Runs the four programs in scratch directories and checks their files and
// statuses, including every failure the driver detects.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ari/ari_file.hpp"
#include "program_runner.hpp"
#include "test_inputs.hpp"

namespace ari {
namespace {

namespace fs = std::filesystem;
using test::bytes;

using test::programs;
using test::program;

// Gives each test its own scratch directory. The programs take no file name: they read book1bwt
// there and leave book1bwt.ari and book1bwt.unp. Loops over the programs share one directory, so
// files last from one program to the next unless the loop removes them.
class Programs : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::scratch_directory("ari_programs_"); }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file(const char* name) const { return dir_ / name; }

    void write(const char* name, const bytes& data) const { test::write_file(file(name), data); }

    int run(const program& p, const std::string& args = "") const { return test::run_program(p, dir_, args); }

    fs::path dir_;
};

TEST_F(Programs, RoundTripTheCorpusAndWriteTheLibrarysFile) {
    const bytes input = test::read_file(test::corpus_path());
    // Pins the corpus size. read_file returns no bytes for a file it cannot open, so a missing
    // corpus would otherwise run as an empty input.
    ASSERT_EQ(input.size(), 768771u);
    for (const auto& p : programs) {
        write("book1bwt", input);
        EXPECT_EQ(run(p), 0) << p.name;
        EXPECT_EQ(test::read_file(file("book1bwt.unp").string()), input) << p.name;
        EXPECT_EQ(test::read_file(file("book1bwt.ari").string()), ari_compress(p.settings, input))
            << p.name;
    }
}

TEST_F(Programs, TinyInputsAndIgnoredArguments) {
    for (const auto& p : programs) {
        write("book1bwt", {});
        EXPECT_EQ(run(p, "--help -x book1bwt"), 0) << p.name;
        // Four length bytes, then the five bytes the range coder's flush writes. The one-byte case
        // below adds one shift: length 1 with the low byte first, then 0, 0x41 and four zeros.
        EXPECT_EQ(test::read_file(file("book1bwt.ari").string()), bytes(9, 0)) << p.name;
        // Checked apart from the size because read_file would give an absent file the same empty
        // result.
        EXPECT_TRUE(fs::exists(file("book1bwt.unp")));
        EXPECT_EQ(fs::file_size(file("book1bwt.unp")), 0u);

        write("book1bwt", {0x41});
        EXPECT_EQ(run(p), 0) << p.name;
        EXPECT_EQ(test::read_file(file("book1bwt.ari").string()),
                  (bytes{1, 0, 0, 0, 0, 0x41, 0, 0, 0, 0}));
        EXPECT_EQ(test::read_file(file("book1bwt.unp").string()), bytes{0x41});
    }
}

TEST_F(Programs, UnreadableInputGivesStatusOne) {
    for (const auto& p : programs) {
        EXPECT_EQ(run(p), 1) << p.name << ": missing input";
        EXPECT_FALSE(fs::exists(file("book1bwt.ari")));

        fs::create_directory(file("book1bwt"));
        EXPECT_EQ(run(p), 1) << p.name << ": directory as input";
        EXPECT_FALSE(fs::exists(file("book1bwt.unp")));
        // Clears the name so that the next program meets a missing input again. The ari file may
        // or may not exist by now, and fs::remove accepts both.
        fs::remove_all(file("book1bwt"));
        fs::remove(file("book1bwt.ari"));
    }
}

TEST_F(Programs, InputBeyondTheLengthFieldIsRefusedBeforeWriting) {
    {
        std::ofstream create(file("book1bwt"), std::ios::binary);
    }
    // One byte more than a four-byte length can hold, 4294967295. The file must exist and be
    // closed before it is resized, hence the inner scope.
    fs::resize_file(file("book1bwt"), std::uintmax_t{1} << 32);  // sparse
    EXPECT_EQ(run(programs[0]), 1);
    EXPECT_FALSE(fs::exists(file("book1bwt.ari")));
}

TEST_F(Programs, UnwritableOutputsGiveStatusTwo) {
    const bytes input = test::runs_and_noise(100000, 9);
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        write("book1bwt", input);

        fs::create_directory(file("book1bwt.ari"));
        EXPECT_EQ(run(p), 2) << "directory as ari file";
        EXPECT_FALSE(fs::exists(file("book1bwt.unp")));
        fs::remove_all(file("book1bwt.ari"));

        // Opening /dev/full succeeds and writing to it fails with no space left, so this reaches
        // the write errors, where the directory above fails at the open. The name must be free
        // before the link is made.
        fs::create_symlink("/dev/full", file("book1bwt.ari"));
        EXPECT_EQ(run(p), 2) << "full disk under the ari file";
        EXPECT_FALSE(fs::exists(file("book1bwt.unp"))) << "no decompress pass after a failure";
        fs::remove(file("book1bwt.ari"));

        fs::create_directory(file("book1bwt.unp"));
        EXPECT_EQ(run(p), 2) << "directory as restored file";
        // The compress pass had finished before the restored file failed, so its output stays
        // complete.
        EXPECT_EQ(test::read_file(file("book1bwt.ari").string()), ari_compress(p.settings, input));
        fs::remove_all(file("book1bwt.unp"));

        fs::create_symlink("/dev/full", file("book1bwt.unp"));
        EXPECT_EQ(run(p), 2) << "full disk under the restored file";
        // Removes the link, not the device, and with the next line leaves no outputs for the next
        // program.
        fs::remove(file("book1bwt.unp"));
        fs::remove(file("book1bwt.ari"));
    }
}

}  // namespace
}  // namespace ari
