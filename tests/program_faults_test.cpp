// The programs against failing files: a file system that fills up under an
// output, and inputs whose reads fail or end early. Cases that need what the
// machine cannot give (root for a mount, a /proc or /sys file that behaves
// as described) skip with the reason.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

class ProgramFaults : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::scratch_directory("ari_faults_"); }
    void TearDown() override {
        if (mounted_) umount2(small_.c_str(), MNT_DETACH);
        fs::remove_all(dir_);
    }

    // A 64 KiB tmpfs at dir_/small; false (with the reason) where mounting is refused.
    bool mount_small(std::string& why) {
        small_ = dir_ / "small";
        fs::create_directory(small_);
        if (mount("tmpfs", small_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            why = std::string("cannot mount a tmpfs here (") + std::strerror(errno) +
                  "); a failing write is covered by /dev/full";
            return false;
        }
        mounted_ = true;
        return true;
    }

    std::uintmax_t free_bytes(const fs::path& where) const {
        struct statvfs st{};
        if (statvfs(where.c_str(), &st) != 0) return 0;
        return std::uintmax_t{st.f_bavail} * st.f_frsize;
    }

    static void write(const fs::path& path, const bytes& data) { test::write_file(path, data); }

    static int run(const program& p, const fs::path& where) { return test::run_program(p, where); }

    fs::path dir_;
    fs::path small_;
    bool mounted_ = false;
};

// The ari file is the only file on the small file system; the input and the
// restored file live outside it, through symbolic links.
TEST_F(ProgramFaults, AriFileSystemFillsUpMidWrite) {
    std::string why;
    if (!mount_small(why)) GTEST_SKIP() << why;
    const bytes input = test::uniform_random(200000, 11);  // codes to more than 64 KiB
    write(dir_ / "input", input);
    fs::create_symlink(dir_ / "input", small_ / "book1bwt");
    fs::create_symlink(dir_ / "restored", small_ / "book1bwt.unp");
    for (const auto& p : programs) {
        EXPECT_EQ(run(p, small_), 2) << p.name;
        EXPECT_FALSE(fs::exists(dir_ / "restored")) << p.name << ": no decompress pass";
        fs::remove(small_ / "book1bwt.ari");
    }
}

// The restored file alone fills the file system: exactly full succeeds, one
// byte more fails. That byte sits in the stream's buffer until the close,
// so only the close's result can report it.
TEST_F(ProgramFaults, RestoredFileSystemFullByOneByte) {
    std::string why;
    if (!mount_small(why)) GTEST_SKIP() << why;
    fs::create_symlink(dir_ / "input", small_ / "book1bwt");
    fs::create_symlink(dir_ / "coded", small_ / "book1bwt.ari");
    const std::uintmax_t room = free_bytes(small_);
    ASSERT_GT(room, 0u);
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        const bytes fits = test::runs_and_noise(room, 12);
        write(dir_ / "input", fits);
        EXPECT_EQ(run(p, small_), 0) << "exactly full";
        EXPECT_EQ(test::read_file((small_ / "book1bwt.unp").string()), fits);
        fs::remove(small_ / "book1bwt.unp");

        bytes one_more = fits;
        one_more.push_back('e');
        write(dir_ / "input", one_more);
        EXPECT_EQ(run(p, small_), 2) << "one byte over";
        EXPECT_EQ(test::read_file((dir_ / "coded").string()), ari_compress(p.settings, one_more))
            << "the ari file is complete";
        fs::remove(small_ / "book1bwt.unp");
    }
}

// Bytes that the test process itself can read from `path`, and the length
// that seeking to its end reports.
struct probe {
    bool opened = false;
    long measured = -1;
    std::size_t readable = 0;
    bool read_error = false;
};

probe probe_file(const char* path) {
    probe r;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return r;
    r.opened = true;
    if (std::fseek(f, 0, SEEK_END) == 0) r.measured = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    while (std::getc(f) != EOF) ++r.readable;
    r.read_error = std::ferror(f) != 0;
    std::fclose(f);
    return r;
}

struct unreadable_case {
    const char* name;
    const char* path;
    bool (*applies)(const probe&);
    const char* needs;
};

const unreadable_case unreadable_cases[] = {
    // Measures as empty; the first read fails (no memory is mapped at address 0).
    {"read_error", "/proc/self/mem",
     [](const probe& r) { return r.opened && r.measured == 0 && r.read_error; },
     "a /proc/self/mem that measures 0 bytes and fails to read"},
    // A sysfs attribute measures one page but holds a few bytes.
    {"shorter_than_measured", "/sys/devices/system/cpu/online",
     [](const probe& r) {
         return r.opened && !r.read_error && r.measured > static_cast<long>(r.readable);
     },
     "a sysfs file that measures more bytes than it yields"},
    // A procfs file measures as empty but yields its text: coding it as
    // empty would drop the data and report success.
    {"longer_than_measured", "/proc/self/status",
     [](const probe& r) {
         return r.opened && !r.read_error && r.measured == 0 && r.readable > 0;
     },
     "a procfs file that measures 0 bytes and yields more"},
};

void PrintTo(const unreadable_case& c, std::ostream* os) { *os << c.path; }

class UnreadableInput : public ProgramFaults,
                        public ::testing::WithParamInterface<unreadable_case> {};

TEST_P(UnreadableInput, GivesStatusOneAndNoRestoredFile) {
    const unreadable_case& c = GetParam();
    if (!c.applies(probe_file(c.path))) GTEST_SKIP() << "needs " << c.needs;
    fs::create_symlink(c.path, dir_ / "book1bwt");
    for (const auto& p : programs) {
        EXPECT_EQ(run(p, dir_), 1) << p.name;
        EXPECT_FALSE(fs::exists(dir_ / "book1bwt.unp")) << p.name;
        fs::remove(dir_ / "book1bwt.ari");
    }
}

INSTANTIATE_TEST_SUITE_P(, UnreadableInput, ::testing::ValuesIn(unreadable_cases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace ari
