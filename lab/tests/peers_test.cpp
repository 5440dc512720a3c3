// The peer compressors: each restores what it wrote, fails cleanly on
// truncated data, and writes what its own command-line tool writes for the
// same input, which the tool then restores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "bwt/block_sort.hpp"
#include "peers.hpp"
#include "test_inputs.hpp"

namespace arilab {
namespace {

using ari::test::bytes;
namespace fs = std::filesystem;

// Goes through the list parser, as the command line's names do. The name must stand for exactly
// one coder: "none" or a list with a comma ends in the logic_error, which marks a mistake in the
// test itself.
coder peer(const std::string& name_and_level) {
    auto list = parse_peer_list(name_and_level);
    if (list.size() != 1) throw std::logic_error(name_and_level);
    return std::move(list.front());
}

// Some King James text: the corpus file is its block sort.
bytes text(std::size_t n) {
    // 5932 is the primary index that belongs to this corpus file. The two go together: another
    // file needs its own index, or the text comes back wrong.
    bytes all = ari::bwt::inverse_bwt(ari::test::read_file(ari::test::corpus_path()), 5932);
    // An n beyond the length of the text would pad it with zero bytes.
    all.resize(n);
    return all;
}

// Ties one peer to the command lines expected to match it. The commands take a file name as their
// last argument and write to standard output, which is what PeerTool::run relies on.
struct tool {
    // Written as parse_peer_list takes it; a bare name stands for the default level, so "bzip2" is
    // paired with -9.
    const char* peer;
    const char* compress;    // the command that writes the same format at that level
    const char* decompress;
    bool same_bytes;  // else the same length (bzip3's block size field differs)
};
// Both the round-trip test and the tool test walk this table, so a new row is covered by both. The
// arz rows join adjacent string literals, with the path in single quotes for the shell. gzip needs
// -n because it would otherwise store the input file's name and time, and the bytes would no
// longer depend on the data alone.
const tool tools[] = {
#if ARILAB_WITH_ARZ
    // The program on all cores: the frame does not depend on the thread count.
    {"arz", "'" ARZ_PATH "' -q --variant adaptive -c", "'" ARZ_PATH "' -q -d -c", true},
    {"arz:order0", "'" ARZ_PATH "' -q --variant order0 -c", "'" ARZ_PATH "' -q -d -c", true},
    {"arz:blend-nobwt", "'" ARZ_PATH "' -q --variant blend --no-bwt -c", "'" ARZ_PATH "' -q -d -c", true},
#endif
    {"bzip2", "bzip2 -9 -c", "bzip2 -d -c", true},
    {"bzip2:1", "bzip2 -1 -c", "bzip2 -d -c", true},
    {"bzip3", "bzip3 -e -b 1 -c", "bzip3 -d -c", false},
    {"xz", "xz -9e -c", "xz -d -c", true},
    {"xz:6", "xz -6 -c", "xz -d -c", true},
    {"zstd:19-long", "zstd -q -19 --long -c", "zstd -q -d -c", true},
    {"zstd:22-long", "zstd -q --ultra -22 --long -c", "zstd -q -d -c", true},
    {"zstd:3", "zstd -q -3 -c", "zstd -q -d -c", true},
    {"brotli", "brotli -q 11 -c", "brotli -d -c", true},
    {"brotli:5", "brotli -q 5 -c", "brotli -d -c", true},
    {"brotli:11-large", "brotli -q 11 --large_window=30 -c", "brotli -d --large_window=30 -c", true},
    {"gzip", "gzip -9 -n -c", "gzip -d -c", true},
};

// Gives each test its own scratch directory, through which the library's output and the tool's
// output are exchanged as files.
class PeerTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The random part keeps test processes that run at the same time out of each other's
        // files.
        dir_ = fs::temp_directory_path() / ("arilab_peers_" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    // GoogleTest calls this after a failed ASSERT or a skip as well, so the directory does not
    // stay behind.
    void TearDown() override { fs::remove_all(dir_); }

    void put(const std::string& name, const bytes& data) const {
        // The stream is local, so it is flushed and closed on return, before a tool opens the
        // file.
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    // Runs `command` with `in` as its file argument, its output to `out`.
    bool run(const std::string& command, const std::string& in, const std::string& out) const {
        // The file names are quoted, but the command is not, so the shell can split it into
        // program and options. A call gives, for example: xz -6 -c '<dir>/in' > '<dir>/theirs'.
        const std::string line = command + " '" + (dir_ / in).string() + "' > '" + (dir_ / out).string() + "'";
        // Only exit status 0 counts as success; a program that cannot be started gives another
        // status.
        return std::system(line.c_str()) == 0;
    }
    bytes get(const std::string& name) const { return ari::test::read_file((dir_ / name).string()); }

    fs::path dir_;
};

// Looks up only the program, the part before the first space: "xz -9e -c" asks for xz. The command
// must contain a space, as the position found is used as the length of the name.
bool have(const char* command_line) {
    const std::string name(command_line, std::string_view(command_line).find(' '));
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Needs no installed tools: each peer decodes what it wrote itself. Agreement with the real
// formats is left to the PeerTool tests.
TEST(Peers, RoundTripsAndFailsCleanlyOnTruncatedData) {
    const std::pair<const char*, bytes> inputs[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"runs and noise", ari::test::runs_and_noise(30000, 3)},
        {"text", text(20000)},
    };
    for (const auto& t : tools) {
        const coder c = peer(t.peer);
        for (const auto& [name, input] : inputs) {
            // Names the peer and the input in any failure below, which the loops would otherwise
            // hide.
            SCOPED_TRACE(std::string(t.peer) + " on " + name);
            const bytes coded = c.compress(input);
            bytes fresh;  // no buffer at all: an empty output must not need one
            EXPECT_EQ(c.decompress(coded, input.size(), fresh), "");
            EXPECT_TRUE(fresh == input);
            bytes out(7, 0xEE);  // replaced, whatever it held
            EXPECT_EQ(c.decompress(coded, input.size(), out), "");
            EXPECT_TRUE(out == input);
            // The truncation checks are for the two large inputs only, of 30000 and 20000 bytes.
            if (input.size() < 1000) continue;
            // A view of the first half without a copy; it is valid only as long as coded is.
            const std::span<const std::uint8_t> half(coded.data(), coded.size() / 2);
            EXPECT_NE(c.decompress(half, input.size(), out), "");
            // No data at all, while 30000 or 20000 bytes are expected, must be an error and not an
            // empty success.
            EXPECT_NE(c.decompress({}, input.size(), out), "");
        }
    }
}

// Checks both directions for each tool: the same input must give the same coded bytes, and the
// tool must be able to read ours.
TEST_F(PeerTool, WritesWhatItsToolWritesAndTheToolRestoresIt) {
    const std::pair<const char*, bytes> inputs[] = {
        {"empty", {}},
        {"noise", ari::test::runs_and_noise(40000, 4)},
        {"text", text(60000)},
    };
    for (const auto& t : tools) {
        // A skip ends the whole test and not just this row, so the order of the table decides
        // which tools are compared before a missing one is met.
        if (!have(t.compress)) GTEST_SKIP() << t.compress << " not installed";
        const coder c = peer(t.peer);
        for (const auto& [name, input] : inputs) {
            SCOPED_TRACE(std::string(t.peer) + " on " + name);
            put("in", input);
            const bytes ours = c.compress(input);
            put("ours", ours);
            // An ASSERT, because after a failed command the file "theirs" would be incomplete or
            // left from an earlier input.
            ASSERT_TRUE(run(t.compress, "in", "theirs"));
            const bytes theirs = get("theirs");
            // Where the bytes may differ, only the length is compared, and the restore below is
            // what checks the content.
            if (t.same_bytes)
                EXPECT_TRUE(ours == theirs) << ours.size() << " bytes, the tool " << theirs.size();
            else
                EXPECT_EQ(ours.size(), theirs.size());
            ASSERT_TRUE(run(t.decompress, "ours", "restored"));
            EXPECT_TRUE(get("restored") == input);
        }
    }
}

// More input than one block: bzip3's blocks follow each other as the tool
// writes them, byte for byte.
TEST_F(PeerTool, Bzip3BlocksAsTheToolWritesThem) {
    // The option is there because have() needs a space in its argument.
    if (!have("bzip3 -e")) GTEST_SKIP() << "bzip3 not installed";
    // 1048576 + 50000 bytes: with 1 MiB blocks, one full block and a short one.
    const bytes input = ari::test::runs_and_noise((1u << 20) + 50000, 5);
    // Level 1 is the block size in MiB and matches the tool's -b 1. With equal block sizes the
    // comparison can be exact, unlike for the bzip3 row of the table.
    const coder c = peer("bzip3:1");
    const bytes ours = c.compress(input);
    bytes out;
    EXPECT_EQ(c.decompress(ours, input.size(), out), "");
    EXPECT_TRUE(out == input);
    put("in", input);
    ASSERT_TRUE(run("bzip3 -e -b 1 -c", "in", "theirs"));
    EXPECT_TRUE(ours == get("theirs"));
}

TEST(Peers, ListsAndTheirErrors) {
    const auto defaults = parse_peer_list(DEFAULT_PEERS);
    std::vector<std::string> names;
    for (const auto& c : defaults) {
        names.push_back(c.codec + ":" + c.level);
        EXPECT_NE(c.library.find_first_of("0123456789"), std::string::npos) << c.library;
    }
    // The comparison is by position, so the order of the defaults is checked along with their
    // names and levels.
    std::vector<std::string> expected = {"bzip2:9",      "bzip3:whole", "xz:9e", "zstd:19-long",
                                         "zstd:22-long", "brotli:11",   "gzip:9"};
    // An ordinary if and not #if, so the macro must always be defined as 0 or 1, and the branch
    // compiles in both builds.
    if (ARILAB_WITH_ARZ) expected.insert(expected.begin(), "arz:adaptive");
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(parse_peer_list("none").empty());
    // Mostly the ends of the accepted ranges; the error table below tries levels just past several
    // of them. xz:0 and xz:0e are different levels, not a repeat.
    EXPECT_EQ(parse_peer_list("xz:0,xz:0e,zstd:1,zstd:22,bzip3:511,brotli:0").size(), 6u);
    if (ARILAB_WITH_ARZ) {
        EXPECT_EQ(parse_peer_list("arz:adaptive-nobwt,arz:blend,arz:order1,arz:order0-nobwt").size(), 4u);
    }

    const std::string known = ARILAB_WITH_ARZ ? "arz, bzip2, bzip3, xz, zstd, brotli, gzip, or none"
                                              : "bzip2, bzip3, xz, zstd, brotli, gzip, or none";
    // The table below holds only a pointer to these characters, so this string must live as long
    // as the table does.
    const std::string unknown_lz4 = "unknown peer 'lz4' (known: " + known + ")";
    // Each message is the beginning of the expected one, so an entry may stop before the list of
    // levels. A repeat is judged after defaults are filled in: "bzip2,bzip2:9" names level 9
    // twice. "none" counts only when it stands alone.
    const std::pair<const char*, const char*> wrong[] = {
        {"lz4", unknown_lz4.c_str()},
        {"bzip2,", "empty peer name in 'bzip2,'"},
        {"bzip2:10", "unknown level '10' for bzip2 (levels: 1..9)"},
        {"bzip2:", "unknown level '' for bzip2 (levels: 1..9)"},
        {"bzip2:9x", "unknown level '9x' for bzip2 (levels: 1..9)"},
        {"xz:10e", "unknown level '10e' for xz"},
        {"zstd:23", "unknown level '23' for zstd"},
        {"zstd:-long", "unknown level '-long' for zstd"},
        {"bzip3:512", "unknown level '512' for bzip3"},
        {"brotli:12", "unknown level '12' for brotli"},
        {"gzip:0", "unknown level '0' for gzip"},
        {"bzip2,bzip2:9", "peer bzip2:9 named twice"},
        {"none,gzip", "unknown peer 'none'"},
#if ARILAB_WITH_ARZ
        {"arz:9", "unknown level '9' for arz (levels: adaptive, blend, order1 or order0"},
        {"arz:", "unknown level '' for arz"},
        {"arz:-nobwt", "unknown level '-nobwt' for arz"},
        {"arz:adaptive-nobwt-nobwt", "unknown level 'adaptive-nobwt-nobwt' for arz"},
        {"arz:adaptive,rate=1500", "unknown peer 'rate=1500'"},  // no settings strings: they hold commas
        {"arz:order1-nobwt,arz:order1-nobwt", "peer arz:order1-nobwt named twice"},
        {"arz,arz:adaptive", "peer arz:adaptive named twice"},
#else
        {"arz", "unknown peer 'arz'"},
#endif
    };
    for (const auto& [list, message] : wrong) {
        try {
            (void)parse_peer_list(list);
            // Reached only when the list was accepted without an exception.
            ADD_FAILURE() << list << " accepted";
        } catch (const std::invalid_argument& e) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. An exception of another type is not caught here and fails the test.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << list << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace arilab
