// The grammar of arz's command line, as getopt read it: short flags
// combined, values glued or apart, options after file names, "--", unknown
// options and missing values named as given, and the first fault in the
// order given being the one reported. Each spelling is run for real and its
// output checked, so a flag taken for a file (or a file for a value) fails.
#include <gtest/gtest.h>

#include <string>

#include "arz/levels.hpp"
#include "arz_cli_fixture.hpp"

namespace arz::test {
namespace {

struct spelling_case {
    const char* args;         // leaves its output in "out"
    std::uint32_t block_size; // the coded frame's, or 0: "out" holds the restored text
    bool summary;             // -v's line on standard error (else nothing there)
};

TEST_F(ArzCli, EverySpellingOfAnOptionMeansTheSameAsGetoptReadIt) {
    write("-5", text);
    ASSERT_EQ(arz("-c a.txt > a.arz").status, 0);
    const spelling_case cases[] = {
        // Short flags combined, in either order; the last of -q and -v wins.
        {"-dc a.arz > out", 0, false},
        {"-cd a.arz > out", 0, false},
        {"-dkcf a.arz > out", 0, false},
        {"-qv -o out a.txt", DEFAULT_BLOCK_SIZE, true},
        {"-vq -o out a.txt", DEFAULT_BLOCK_SIZE, false},
        {"-cz a.txt > out", DEFAULT_BLOCK_SIZE, false},
        // A level is a flag like any other, the last one given winning.
        {"-c1 a.txt > out", 1u << 20, false},
        {"-2kc -1 a.txt > out", 1u << 20, false},
        {"-1 -B4K -c2 a.txt > out", 4096, false},
        // Values glued to the option, apart, or after '='; a cluster ends
        // with the option that takes the value.
        {"-cT4 a.txt > out", DEFAULT_BLOCK_SIZE, false},
        {"-B4K -c a.txt > out", 4096, false},
        {"-cB 4K a.txt > out", 4096, false},
        {"--block-size=4K -c a.txt > out", 4096, false},
        {"--block-size 4K --threads=2 -c a.txt > out", 4096, false},
        {"-B 4K -B 5K -c a.txt > out", 5120, false},
        {"-oout a.txt", DEFAULT_BLOCK_SIZE, false},
        {"--output=out a.txt", DEFAULT_BLOCK_SIZE, false},
        {"-d -o out a.arz", 0, false},
        // Options after file names.
        {"a.txt -c -B 4K > out", 4096, false},
        {"a.arz -d -c > out", 0, false},
        {"a.arz --uncompress --to-stdout > out", 0, false},
        {"a.txt --block-size 6K -o out", 6144, false},
        // "--" ends the options; "-" is standard input, also as -o's value.
        {"-c -- -5 > out", DEFAULT_BLOCK_SIZE, false},
        {"-dc -- a.arz > out", 0, false},
        {"-B 4K -o - a.txt > out", 4096, false},
        {"-B 4K -c - < a.txt > out", 4096, false},
        {"-d -c -- - < a.arz > out", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(dir / "out");
        const result r = arz(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.summary) {
            EXPECT_EQ(r.err.rfind("arz: a.txt: 50000 -> ", 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        const bytes out = read("out");
        if (c.block_size == 0) {
            EXPECT_EQ(out, text);
        } else {
            EXPECT_EQ(decompress_bytes(out), text);
            EXPECT_EQ(listing(out).at(0).params.block_size, c.block_size);
        }
        EXPECT_EQ(names(), (names_t{"-5", "a.arz", "a.txt", "out"}));
    }
}

struct usage_case {
    const char* args;
    const char* message;  // between "arz: " and "\n(see 'arz --help')\n"
};

TEST_F(ArzCli, UsageErrorsNameTheFirstFaultAsGiven) {
    const usage_case cases[] = {
        // Unknown short options: the letter, wherever it stands in a cluster;
        // a digit is an option too, and 0 is no level.
        {"-dx a.txt", "unknown option -x"},
        {"-xd a.txt", "unknown option -x"},
        {"-c -0 a.txt", "unknown option -0"},
        {"a.txt -50", "unknown option -0"},
        // Unknown long options as given, a flag given a value among them;
        // long options are not abbreviated.
        {"--bogus=3 a.txt", "unknown option --bogus=3"},
        {"a.txt --bogus", "unknown option --bogus"},
        {"--verbose=1 a.txt", "unknown option --verbose=1"},
        {"--verbose=true a.txt", "unknown option --verbose=true"},
        {"--no-bwt= a.txt", "unknown option --no-bwt="},
        {"---x a.txt", "unknown option ---x"},
        {"--decomp a.txt", "unknown option --decomp"},
        // A missing value: the last argument, named as it was written.
        {"-T", "option -T needs a value"},
        {"a.txt --threads", "option --threads needs a value"},
        {"a.txt -dT", "option -dT needs a value"},
        {"-T4 a.txt -o", "option -o needs a value"},
        {"--memory", "option --memory needs a value"},
        // The next argument is the value even when it looks like an option;
        // an empty value after '=' is a value, not a reason to take the next.
        {"-T -d a.txt", "-T -d: threads must be a number in 0..1024"},
        {"--threads= a.txt", "-T : threads must be a number in 0..1024"},
        {"-T4x a.txt", "-T 4x: threads must be a number in 0..1024"},
        {"--block-size=2G a.txt", "-B 2G: block size must be 1..1G (suffixes K, M, G)"},
        {"-B4294967297 a.txt", "-B 4294967297: block size must be 1..1G (suffixes K, M, G)"},
        // The first fault in the order given, -h after it included.
        {"-T x -B 0 a.txt", "-T x: threads must be a number in 0..1024"},
        {"-B 0 -T x a.txt", "-B 0: block size must be 1..1G (suffixes K, M, G)"},
        {"--bogus -B 0 a.txt", "unknown option --bogus"},
        {"-B 0 --bogus a.txt", "-B 0: block size must be 1..1G (suffixes K, M, G)"},
        {"--bogus -h", "unknown option --bogus"},
        {"-x -T", "unknown option -x"},
        {"--set order0 --variant blend a.txt", "--variant/--set given twice"},
        {"-o x a.txt -c", "-o and -c together"},
    };
    for (const auto& c : cases) {
        const result r = arz(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, std::string("arz: ") + c.message + "\n(see 'arz --help')\n") << c.args;
        EXPECT_EQ(names(), (names_t{"a.txt"})) << c.args;
    }
    // "--output=" names an empty output, refused; it does not take a.txt.
    const result r = arz("-f --output= a.txt < /dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: a.txt: : empty file name\n");
    EXPECT_EQ(read("a.txt"), text);
}

TEST_F(ArzCli, HelpAndVersionAnswerWhenMetBeforeAnyFault) {
    ASSERT_EQ(arz("--help > help.txt").status, 0);
    ASSERT_EQ(arz("-V > version.txt").status, 0);
    const std::string help = read_text("help.txt");
    const std::string version = read_text("version.txt");
    EXPECT_EQ(help.rfind("Usage: arz [OPTIONS] [FILE...]\n", 0), 0u) << help;
    EXPECT_NE(help.find("(default -" + std::to_string(DEFAULT_LEVEL) + ");"), std::string::npos) << help;
    EXPECT_EQ(version.rfind("arz ", 0), 0u) << version;
    EXPECT_NE(version.find(" (frame format 2, reads 1 and 2)\n"), std::string::npos) << version;
    const std::pair<const char*, const std::string*> cases[] = {
        {"-h --bogus", &help}, {"-hx", &help},    {"a.txt -h -B 0", &help},
        {"-V -h", &version},   {"-cV a.txt", &version}, {"--version a.txt", &version},
    };
    for (const auto& [args, expected] : cases) {
        const result r = arz(std::string(args) + " > out");
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.err, "") << args;
        EXPECT_EQ(read_text("out"), *expected) << args;
    }
    EXPECT_FALSE(exists("a.txt.arz"));
}

}  // namespace
}  // namespace arz::test
