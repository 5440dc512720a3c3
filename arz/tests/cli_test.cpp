// The arz program's conventions: names and suffixes, standard streams,
// refusals, kept mode and times, damaged input leaving nothing behind, exit
// statuses. Each test works in a scratch directory on small files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "arz_cli_fixture.hpp"

namespace arz::test {
namespace {

// Follows mode and time over two hops, a.txt to a.txt.arz and back to a new a.txt, so a loss in
// either direction shows.
TEST_F(ArzCli, CompressKeepsTheInputAndDecompressRestoresItWithModeAndTime) {
    // With a umask of 022 a new file would get 0644, so 0640 tells a copied mode from a default
    // one.
    ASSERT_EQ(::chmod((dir / "a.txt").c_str(), 0640), 0);
    // The first entry is the access time, which is not checked; the second is the modification
    // time. Its nonzero nanoseconds catch a copy that keeps whole seconds alone.
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.txt").c_str(), times, 0), 0);

    ASSERT_EQ(arz("-q a.txt").status, 0);
    EXPECT_EQ(names(), (names_t{"a.txt", "a.txt.arz"}));
    EXPECT_EQ(decompress_bytes(read("a.txt.arz")), text);
    // Moved away so that the a.txt read below must come from the decoder and cannot be the
    // original.
    fs::rename(dir / "a.txt", dir / "orig");
    const result r = arz("-d a.txt.arz");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read("a.txt"), text);
    for (const char* name : {"a.txt.arz", "a.txt"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        // The mask drops the file type bits that stat puts in st_mode and keeps the permission,
        // setuid, setgid and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
        EXPECT_EQ(st.st_mtim.tv_sec, 1234567890) << name;
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789) << name;
    }
}

TEST_F(ArzCli, StandardStreamsWhenNoFileIsNamedOrWithMinusOrC) {
    ASSERT_EQ(arz("< a.txt > s.arz").status, 0);
    ASSERT_EQ(arz("-d < s.arz > s.out").status, 0);
    EXPECT_EQ(read("s.out"), text);
    ASSERT_EQ(arz("-c a.txt > c.arz").status, 0);
    // Naming the input or redirecting it must give identical bytes, so the frame cannot depend on
    // how the input arrived.
    EXPECT_EQ(read("c.arz"), read("s.arz"));
    ASSERT_EQ(arz("-dc c.arz > c.out").status, 0);
    EXPECT_EQ(read("c.out"), text);
    ASSERT_EQ(arz("-d - < c.arz > m.out").status, 0);
    EXPECT_EQ(read("m.out"), text);
    // -c leaves no file of its own, even with --rm.
    ASSERT_EQ(arz("-c --rm a.txt > /dev/null").status, 0);
    EXPECT_TRUE(exists("a.txt"));
}

// The steps build on each other: each --rm clears the names that the next run has to create again
// without -f.
TEST_F(ArzCli, OutputOptionRemoveAndSeveralFiles) {
    write("b.txt", text_like(3000, 2));
    ASSERT_EQ(arz("-o x.arz a.txt").status, 0);
    EXPECT_EQ(decompress_bytes(read("x.arz")), text);
    ASSERT_EQ(arz("-d -o x.out x.arz").status, 0);
    EXPECT_EQ(read("x.out"), text);
    ASSERT_EQ(arz("--rm a.txt b.txt").status, 0);
    // Both inputs are gone, while x.arz and x.out from the -o runs stay. The expected names are in
    // sorted order, as names() returns them.
    EXPECT_EQ(names(), (names_t{"a.txt.arz", "b.txt.arz", "x.arz", "x.out"}));
    ASSERT_EQ(arz("-d --rm a.txt.arz b.txt.arz").status, 0);
    EXPECT_EQ(names(), (names_t{"a.txt", "b.txt", "x.arz", "x.out"}));
    EXPECT_EQ(read("b.txt"), text_like(3000, 2));
    // One missing file among others: the rest are done, the status is 1.
    const result r = arz("a.txt missing b.txt");
    EXPECT_EQ(r.status, 1);
    // The prefix "arz: missing: " is 14 characters, so 15 take in just the first letter of the
    // reason and leave the rest of its wording free.
    EXPECT_EQ(r.err.substr(0, 15), "arz: missing: c");
    // b.txt comes after the missing name, so its output proves that the run went on past the
    // failure.
    EXPECT_TRUE(exists("a.txt.arz") && exists("b.txt.arz"));
}

TEST_F(ArzCli, RefusesToOverwriteWithoutForceOrToOverwriteTheInput) {
    write("a.txt.arz", bytes{'o', 'l', 'd'});
    result r = arz("a.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: a.txt: a.txt.arz already exists (use -f to overwrite)\n");
    EXPECT_EQ(read("a.txt.arz"), (bytes{'o', 'l', 'd'}));
    ASSERT_EQ(arz("-f a.txt").status, 0);
    EXPECT_EQ(decompress_bytes(read("a.txt.arz")), text);

    // With -f the refusal of an existing output no longer applies, which leaves the check that
    // input and output are the same file.
    r = arz("-f -d -o a.txt.arz a.txt.arz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("overwrite the input"), std::string::npos) << r.err;
    // Appending matters: with ">" the shell would empty a.txt before arz started. No output name
    // is given here, so the clash has to be found from the open standard output.
    r = arz("-c a.txt >> a.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("overwrite the input"), std::string::npos) << r.err;
    EXPECT_EQ(read("a.txt"), text);
    EXPECT_EQ(decompress_bytes(read("a.txt.arz")), text);
    EXPECT_EQ(names(), (names_t{"a.txt", "a.txt.arz"}));
}

TEST_F(ArzCli, RefusesCodedDataToATerminalAndWrongSuffixes) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    // The descriptor stays open until both runs that use the other end are over.
    const int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (pty < 0 || ::grantpt(pty) != 0 || ::unlockpt(pty) != 0) GTEST_SKIP() << "no pseudo-terminal";
    const std::string tty = ::ptsname(pty);
    result r = arz("-c a.txt > " + tty);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: a.txt: refusing to write coded data to a terminal (use -f to force)\n");
    r = arz("-d < " + tty);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("terminal"), std::string::npos);
    ::close(pty);

    ASSERT_EQ(arz("a.txt").status, 0);
    r = arz("a.txt.arz");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: a.txt.arz: already has the .arz suffix -- ignored\n");
    r = arz("-d a.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: a.txt: unknown suffix (not .arz) -- ignored\n");
    r = arz(".");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: .: is a directory -- ignored\n");
}

TEST_F(ArzCli, DamagedInputFailsNamingTheBlockAndLeavesNoOutput) {
    // 10K is 10240 bytes and 50000 = 4 * 10240 + 9040, hence five blocks, the last one short.
    ASSERT_EQ(arz("-B 10K a.txt").status, 0);
    bytes frame = read("a.txt.arz");
    const auto f = listing(frame).at(0);
    ASSERT_EQ(f.blocks.size(), 5u);
    // The last byte of the third block's payload.
    std::size_t at = FRAME_HEADER_BYTES;
    // Header size depends on the block's type, so each block is measured by its own. After three
    // rounds the offset is one past the third payload, and at - 1 is its last byte.
    for (std::size_t b = 0; b < 3; ++b) at += block_header_bytes(f.params, f.blocks[b].type) + f.blocks[b].payload_length;
    frame[at - 1] ^= 0x10;
    fs::remove(dir / "a.txt");
    write("bad.arz", frame);
    // Runs the decoder with its default thread count, with three threads, and in test mode; all
    // must report the same block.
    for (const std::string opts : {"-d", "-d -T 3", "-t"}) {
        const result r = arz(opts + " bad.arz");
        EXPECT_EQ(r.status, 1) << opts;
        EXPECT_NE(r.err.find("arz: bad.arz: frame 1 block 3 (at byte "), std::string::npos) << r.err;
        // Blocks 1 and 2 are intact, yet no partial "bad" may remain from them.
        EXPECT_EQ(names(), (names_t{"a.txt.arz", "bad.arz"})) << opts;
    }
    // Truncated, and followed by garbage.
    frame = read("a.txt.arz");
    write("cut.arz", bytes(frame.begin(), frame.end() - 5));
    frame.push_back('!');
    write("tail.arz", frame);
    // Both files go into one run, so the second message also shows that the first failure did not
    // end it.
    result r = arz("-d cut.arz tail.arz");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("arz: cut.arz: truncated"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("arz: tail.arz: trailing bytes after frame 1"), std::string::npos) << r.err;
    EXPECT_EQ(names(), (names_t{"a.txt.arz", "bad.arz", "cut.arz", "tail.arz"}));
    EXPECT_EQ(arz("-t a.txt.arz").status, 0);
}

TEST_F(ArzCli, TerminationLeavesNoTemporaryFile) {
    // 24 MiB, coded on one thread in 64K blocks, is meant to keep arz busy well beyond the 0.3
    // second sleep.
    write("big.txt", text_like(24u << 20, 5));
    // arz in the background of the test's shell, stopped by SIGTERM while
    // writing; the shell exits with arz's status, 143 for death by SIGTERM.
    const std::string cmd = "cd '" + dir.string() + "' && { '" ARZ_PATH
                            "' -T 1 -B 64K big.txt 2> .err & pid=$!; sleep 0.3; kill -TERM $pid; wait $pid; }";
    const int raw = std::system(cmd.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Status 0 means the output was completed, so the checks below would not apply.
    if (status == 0) GTEST_SKIP() << "arz finished before the signal";
    EXPECT_EQ(status, 143);
    // Neither big.txt.arz nor a partly written file under another name may be left.
    EXPECT_EQ(names(), (names_t{"a.txt", "big.txt"}));
}

TEST_F(ArzCli, SettingsBlockSizeAndNoBwtNeedNoOptionToDecode) {
    ASSERT_EQ(arz("--set order0,order0_limit=2000 --no-bwt -B 7K -T 2 -c a.txt > o.arz").status, 0);
    const auto f = listing(read("o.arz")).at(0);
    EXPECT_EQ(f.params.settings.order0_limit, 2000u);
    EXPECT_EQ(f.params.settings.initial_weight, 0u);
    EXPECT_FALSE(f.params.block_sorted);
    EXPECT_EQ(f.params.block_size, 7u * 1024);
    // No settings are passed here: the decoder has to take them from the frame header.
    ASSERT_EQ(arz("-dc o.arz > o.out").status, 0);
    EXPECT_EQ(read("o.out"), text);
    ASSERT_EQ(arz("--variant blend -c a.txt > b.arz").status, 0);
    EXPECT_EQ(listing(read("b.arz")).at(0).params.settings, ari::blend_settings);

    // Frames one after another, from several runs.
    ASSERT_EQ(arz("-dc o.arz b.arz > two.out").status, 0);
    // The fixture adds its "2> .err" at the end of the string, so here it applies to cat and not
    // to arz.
    ASSERT_EQ(arz("-c a.txt > both.arz && cat o.arz >> both.arz").status, 0);
    // The two frames differ in settings and block size, so the decoder must start afresh at each
    // header.
    ASSERT_EQ(arz("-dc both.arz > both.out").status, 0);
    bytes twice = text;
    twice.insert(twice.end(), text.begin(), text.end());
    EXPECT_EQ(read("two.out"), twice);
    EXPECT_EQ(read("both.out"), twice);

    ASSERT_EQ(arz("-l o.arz both.arz > list.txt").status, 0);
    const std::string list = read_text("list.txt");
    EXPECT_NE(list.find("order0,order0_limit=2000"), std::string::npos) << list;
    EXPECT_NE(list.find("7 KiB,nobwt"), std::string::npos) << list;
    // The leading space and the newline pin the file name as the last column of its line.
    EXPECT_NE(list.find(" both.arz\n"), std::string::npos) << list;
    ASSERT_EQ(arz("-lv o.arz > listv.txt").status, 0);
    const std::string listv = read_text("listv.txt");
    EXPECT_NE(listv.find("block 7: coded"), std::string::npos) << listv;  // 50000 = 6 * 7168 + 7
    EXPECT_EQ(listv.find("block 8"), std::string::npos) << listv;
}

// Status 2 is for faults in the command line; the tests above expect 1 when a file fails.
TEST_F(ArzCli, UsageErrorsAreStatusTwoBeforeAnyFileIsTouched) {
    const char* const bad[] = {"--bogus a.txt", "-B 0 a.txt", "-B 2G a.txt", "-B 4X a.txt", "-T x a.txt",
                               "--set adaptive,rate=70000 a.txt", "--variant nope a.txt", "-o x a.txt a.txt",
                               "-c -o x a.txt", "-T"};
    for (const char* args : bad) {
        const result r = arz(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.err.substr(0, 5), "arz: ") << args;
        // a.txt exists and could be coded, so an unchanged directory shows that the arguments were
        // refused before work began.
        EXPECT_EQ(names(), (names_t{"a.txt"})) << args;
    }
    EXPECT_NE(arz("--set adaptive,rate=70000 a.txt").err.find("rate must be in 0..4454"), std::string::npos);
    EXPECT_EQ(arz("--help > /dev/null").status, 0);
}

}  // namespace
}  // namespace arz::test
