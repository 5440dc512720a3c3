// Outputs that lose nothing and inputs that never hang: what the tools'
// files do when the destination changes while they work, when it is a
// special file, and when the name is long.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/file_error.hpp"
#include "support/input_file.hpp"
#include "support/output_file.hpp"

namespace ari::support {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory under the system's temporary one and removes it afterwards,
// whatever the test left there. The random number in the name keeps test processes that run at the
// same time apart.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("support_" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    void put(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // A file that cannot be opened reads as "", the same as an empty one, so the tests compare
    // against known text or check names() as well.
    std::string get(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        // directory_iterator promises no order, so the names are sorted to compare with a fixed
        // list. Dot files are listed too, which is how leftover temporary files show up.
        std::sort(out.begin(), out.end());
        return out;
    }
    static void write(const output_file& out, const std::string& text) {
        write_all(out.fd(), {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    }
    // The reason an action fails with, or "" when it does not.
    template <class F>
    static std::string failure(F f) {
        // Other exception types pass through and fail the test, so a match means that a file_error
        // was thrown with exactly this message.
        try {
            f();
            return "";
        } catch (const file_error& e) {
            return e.what();
        }
    }

    fs::path dir;
};

using names_t = std::vector<std::string>;

TEST_F(Files, APublishedFileAppearsWholeAndNeverReplacesOneThatAppearedMeanwhile) {
    {
        output_file out(path("new"), {});
        write(out, "fresh");
        EXPECT_EQ(names().size(), 1u);  // the temporary file only
        // rfind with position 0 can match at the start alone, so this tests for a prefix: a dot,
        // the final name, then ".tmp-".
        EXPECT_EQ(names()[0].rfind(".new.tmp-", 0), 0u) << names()[0];
        out.commit({});
    }
    EXPECT_EQ(names(), (names_t{"new"}));
    EXPECT_EQ(get("new"), "fresh");

    // Another process creates the name while this one writes.
    output_file late(path("raced"), {});
    write(late, "mine");
    put("raced", "precious");
    // The constructor found the name free, so this refusal has to come from a second check at
    // commit.
    EXPECT_EQ(failure([&] { late.commit({}); }), "already exists (use -f to overwrite)");
    EXPECT_EQ(get("raced"), "precious");
    // late is still in scope here, so the failed commit itself has already removed the temporary
    // file.
    EXPECT_EQ(names(), (names_t{"new", "raced"}));
}

TEST_F(Files, ForceReplacesOnlyOnCommitAndAFailedOverwriteKeepsTheOldFile) {
    put("old", "precious");
    EXPECT_EQ(failure([&] { output_file out(path("old"), {}); }), "already exists (use -f to overwrite)");
    {
        output_file out(path("old"), {.force = true});
        write(out, "half of it");
        // Dropped without commit, as when decoding fails part way.
    }
    EXPECT_EQ(names(), (names_t{"old"}));
    EXPECT_EQ(get("old"), "precious");
    {
        output_file out(path("old"), {.force = true});
        write(out, "new");
        // The new text is written but not committed, and readers of the name must still see the
        // old content.
        EXPECT_EQ(get("old"), "precious");
        out.commit({.sync = true});
    }
    EXPECT_EQ(get("old"), "new");
}

TEST_F(Files, SpecialFilesAtTheDestinationNeedForceAndNeverTakeTheDataOfARemovedInput) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", path("null").c_str()), 0);
    EXPECT_EQ(failure([&] { output_file out(path("fifo"), {}); }), "already exists (use -f to overwrite)");
    EXPECT_EQ(failure([&] { output_file out(path("null"), {}); }), "already exists (use -f to overwrite)");
    // With force, a FIFO that nobody reads is refused at once, not waited on.
    EXPECT_EQ(failure([&] { output_file out(path("fifo"), {.force = true}); }), "a FIFO that no process reads");
    const std::string no_removal = "not a regular file; refusing to remove the input for an output that is not a file of its own";
    // Force is set, so the refusal comes from keeps_input_only alone. Both a symlink to a device
    // and a FIFO are covered, and the FIFO now gives this message instead of the one about missing
    // readers.
    for (const char* name : {"null", "fifo"})
        EXPECT_EQ(failure([&] { output_file out(path(name), {.force = true, .keeps_input_only = true}); }), no_removal);
    EXPECT_EQ(failure([&] { output_file out("/dev/null", {.keeps_input_only = true}); }), no_removal);
    // A device named directly is written in place.
    output_file direct("/dev/null", {});
    EXPECT_TRUE(direct.in_place());
    write(direct, "gone");
    direct.commit({});
    {
        output_file out(path("null"), {.force = true});
        EXPECT_TRUE(out.in_place());
    }
    // Writing in place creates no temporary file, and the link must survive: replacing it by a
    // rename would leave a regular file called "null".
    EXPECT_EQ(names(), (names_t{"fifo", "null"}));
    EXPECT_TRUE(fs::is_symlink(dir / "null"));

    fs::create_directory(dir / "sub");
    EXPECT_EQ(failure([&] { output_file out(path("sub"), {.force = true}); }), "is a directory");
    EXPECT_EQ(failure([&] { output_file out(path("sub") + "/", {}); }), "is a directory");
}

TEST_F(Files, TheInputItselfIsRefusedAsTheOutput) {
    put("in", "data");
    ASSERT_EQ(::symlink("in", path("alias").c_str()), 0);
    // The input must stay open while its status is lent to output_file by pointer. The link
    // "alias" leads to the same file under another name, so comparing names would not find it.
    // Force rules out the "already exists" refusal.
    const input_file in(path("in"));
    for (const char* name : {"in", "alias"})
        EXPECT_EQ(failure([&] { output_file out(path(name), {.force = true, .input = &in.status()}); }),
                  "would overwrite the input -- refused")
            << name;
    EXPECT_EQ(get("in"), "data");
}

TEST_F(Files, NamesAsLongAsTheDirectoryAllowsHaveTemporaryNamesToo) {
    // The leading dot and ".tmp-" add six bytes before any suffix. With a limit of 255, a name of
    // 251 would already need 257, so the longer two must be shortened in the temporary name, while
    // the published name stays whole.
    for (const std::size_t length : {236u, 251u, 255u}) {
        const std::string name(length, 'n');
        output_file out(path(name), {});
        write(out, "x");
        out.commit({});
        EXPECT_EQ(get(name), "x") << length;
    }
    // A name cut short never splits a UTF-8 sequence: é is two bytes.
    std::string accented;
    while (accented.size() < 254) accented += "\xC3\xA9";
    output_file out(path(accented), {});
    std::size_t temporaries = 0;
    for (const auto& n : names()) {
        // The files committed by the loop above are still in the directory; their names start with
        // 'n' and are skipped.
        if (n[0] != '.') continue;
        ++temporaries;
        // C3 is the first byte of é and must be followed by A9. If ".tmp-" came straight after it,
        // the cut would have fallen inside the character.
        EXPECT_EQ(n.find("\xC3.tmp-"), std::string::npos) << n;
    }
    EXPECT_EQ(temporaries, 1u);
    out.commit({});
    // Three names of 'n' and the accented one; the temporary file is gone after the commit.
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(Files, InputsThatWouldHangAreRefusedAtOnceAndRemovalChecksTheFile) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // No writer: a blocking open would wait for ever.
    EXPECT_EQ(failure([&] { input_file in(path("fifo")); }), "not a regular file");
    EXPECT_EQ(failure([&] { input_file in("/dev/zero"); }), "not a regular file");
    EXPECT_EQ(failure([&] { input_file in(dir.string()); }), "is a directory");
    {
        const input_file special(path("fifo"), true);  // allowed, and blocking again once open
        // Opening a FIFO without a writer returns at once only with O_NONBLOCK. The flag must be
        // cleared afterwards, or later reads would not wait for data.
        EXPECT_EQ(::fcntl(special.fd(), F_GETFL) & O_NONBLOCK, 0);
    }

    put("in", "read");
    const input_file in(path("in"));
    put("other", "moved in meanwhile");
    // The rename puts a different file under the name while in still holds the old one open.
    // Calling put on "in" would not do, because it would rewrite the same file.
    fs::rename(dir / "other", dir / "in");
    EXPECT_EQ(failure([&] { in.remove(); }), "changed while it was read; not removed");
    EXPECT_EQ(get("in"), "moved in meanwhile");
    // Opened after the swap, so the name and the open file agree and removal goes ahead.
    const input_file again(path("in"));
    again.remove();
    EXPECT_FALSE(fs::exists(dir / "in"));
}

}  // namespace
}  // namespace ari::support
