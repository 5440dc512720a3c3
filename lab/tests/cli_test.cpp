// Runs the arilab binary in a scratch directory: its outputs against the
// four programs' files, its errors, and that no failure leaves a file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "cli_fixture.hpp"
#include "ari/ari_file.hpp"
#include "models/family.hpp"

namespace ari {
namespace {

using test::Arilab;
using test::bytes;
namespace fs = std::filesystem;

// The program that codes with the built-in `variant`.
std::string program_path(std::string_view variant) {
    // ARI_PROGRAM_DIR is wrapped in a std::string first so that + joins text, and the string_view
    // is converted as well because std::string has no + for it. For "blend" the path ends in
    // /ari_blend.
    return std::string(ARI_PROGRAM_DIR) + "/ari_" + std::string(variant);
}

// Every field of s, with no base name to lean on (and the long aliases).
std::string spelled_out(const variant_settings& s) {
    // The three fields nested in s.adapt are written at the same level as the others, as one
    // comma-separated list of name=value pairs. A field left out here would no longer be checked
    // through this spelling, since no base name is given to supply it.
    return "initial_weight=" + std::to_string(s.initial_weight) + ",adaptive=" + std::to_string(s.adaptive) +
           ",order0_limit=" + std::to_string(s.order0_limit) + ",order1_limit=" +
           std::to_string(s.order1_limit) + ",target_prob=" + std::to_string(s.adapt.target_prob) +
           ",adapt_rate=" + std::to_string(s.adapt.adapt_rate) + ",dead_zone=" +
           std::to_string(s.adapt.dead_zone);
}

// compress writes the programs' book1bwt.ari byte for byte, whether the
// settings are named (--variant, --set) or spelled out field by field;
// decompress restores it under the same option, and compare reports the
// same sizes.
TEST_F(Arilab, AgreesWithTheFourPrograms) {
    // The corpus and the small generated file stay under their own names for the whole test, while
    // book1bwt is overwritten in each round below.
    const bytes corpus = test::read_file(test::corpus_path());
    const bytes small = test::runs_and_noise(30000, 11);
    write("corpus", corpus);
    write("small", small);
    // One report covers both files and is made before the loops, which then look up their rows in
    // it. A minimum time of 0 asks for no extra timing, as only the sizes and round trips are
    // checked here.
    const auto report = arilab({"-q", "compare", "--format", "json", "--min-time", "0", "--jobs", "2",
                                "--peers", "none", "corpus", "small"});
    // Fatal on failure, because the parse below would throw on output that is not JSON and hide
    // the message on standard error.
    ASSERT_EQ(report.status, 0) << report.err;
    const auto doc = nlohmann::json::parse(report.out);
    EXPECT_EQ(doc["timing_jobs"], 2);

    for (const auto& [name, data] : {std::pair{"corpus", corpus}, std::pair{"small", small}}) {
        for (const auto& builtin : builtin_variants) {
            const std::string variant(builtin.name);
            SCOPED_TRACE(std::string(name) + " " + variant);
            // The program takes no arguments: it finds its input as book1bwt in the directory it
            // is started in and leaves book1bwt.ari there, so the data has to be put under that
            // name before each run.
            write("book1bwt", data);
            ASSERT_EQ(run_program(program_path(variant), {}).status, 0);
            const bytes program_ari = read("book1bwt.ari");

            // The same settings given three ways. All three must produce the program's bytes, so a
            // difference between them points at the parsing of options and not at the coder.
            const std::pair<const char*, std::string> options[] = {
                {"--variant", variant}, {"--set", variant}, {"--set", spelled_out(builtin.settings)}};
            for (std::size_t k = 0; k < std::size(options); ++k) {
                const auto& [option, value] = options[k];
                SCOPED_TRACE(std::string(option) + " " + value);
                // File name, variant and k together make each output name unique, for example
                // corpus.blend0.ari and then corpus.blend0.ari.back. The commands run without -f,
                // so a repeated name would be refused as already existing.
                const std::string ari = std::string(name) + "." + variant + std::to_string(k) + ".ari";
                ASSERT_EQ(arilab({"compress", option, value, name, "-o", ari}).status, 0);
                EXPECT_TRUE(read(ari) == program_ari);
                const std::string back = ari + ".back";
                ASSERT_EQ(arilab({"decompress", option, value, ari, "-o", back}).status, 0);
                EXPECT_TRUE(read(back) == data);
            }

            // Rows that don't match are skipped, so without this flag a report lacking the wanted
            // row would pass with nothing compared.
            bool found = false;
            for (const auto& row : doc["rows"]) {
                if (row["file"] != name || row["codec"] != "ari" || row["level"] != variant) continue;
                found = true;
                // The size is held against the file the separate program wrote, not against
                // arilab's own output, so the report is checked independently of the compress
                // command.
                EXPECT_EQ(row["coded_bytes"], program_ari.size());
                EXPECT_EQ(row["round_trip"], "ok");
            }
            EXPECT_TRUE(found);
        }
    }
    // Each comparison yields true or false, which adds 1 or 0. The totals come to 4 + 2 = 6
    // although two files were compared, so there is one total row for each codec setting and not
    // one for each file.
    std::size_t totals = 0, references = 0;
    for (const auto& row : doc["rows"]) {
        totals += row["kind"] == "total";
        references += row["kind"] == "reference";
    }
    EXPECT_EQ(totals, 6u);  // four variants and two static models
    EXPECT_EQ(references, 4u);
}

// Rebuilds the corpus from its source text: the output of the bible program, block-sorted by
// arilab, must equal the corpus file, and unbwt must lead back to the text.
TEST_F(Arilab, BwtOfTheBibleTextIsTheCorpusFile) {
    // The shell's own lookup decides whether the program exists. On a machine without it the test
    // is skipped, not failed.
    if (std::system("command -v bible >/dev/null 2>&1") != 0) GTEST_SKIP() << "bible-kjv not installed";
    FILE* pipe = popen("bible -l80 gen1:1-rev22:21", "r");
    ASSERT_NE(pipe, nullptr);
    bytes text(768771);
    // fread keeps reading until the buffer is full or the pipe ends, so short reads from the pipe
    // do no harm. Output past 768771 bytes is not looked at, and shorter output fails the length
    // check below.
    const std::size_t got = std::fread(text.data(), 1, text.size(), pipe);
    pclose(pipe);
    ASSERT_EQ(got, text.size());
    write("kjv768", text);

    // Without -o the sorted data goes to the input's name with "bwt" appended, here kjv768bwt, and
    // the primary index alone goes to standard output. The same 5932 is then needed to undo the
    // sort.
    const auto sorted = arilab({"bwt", "kjv768"});
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    EXPECT_EQ(sorted.out, "5932\n");
    EXPECT_TRUE(read("kjv768bwt") == test::read_file(test::corpus_path()));

    ASSERT_EQ(arilab({"unbwt", "kjv768bwt", "--index", "5932", "-o", "restored"}).status, 0);
    EXPECT_TRUE(read("restored") == text);
}

// Follows the output names the commands choose when -o is absent, then the same work through "-".
// The steps build on each other: the files made by bwt and compress are the inputs of later
// commands, so their order matters.
TEST_F(Arilab, DefaultNamesAndStandardStreams) {
    const bytes data = test::runs_and_noise(20000, 12);
    write("book1", data);
    ASSERT_EQ(arilab({"bwt", "book1"}).status, 0);
    // With the data on standard output, the index moves to standard error behind the words
    // "primary index", so the two can't mix.
    const auto idx = arilab({"bwt", "book1", "-o", "-"});
    ASSERT_EQ(idx.status, 0);
    EXPECT_EQ(bytes(idx.out.begin(), idx.out.end()), read("book1bwt"));
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with this prefix. The other tests use the same idiom.
    EXPECT_EQ(idx.err.rfind("primary index ", 0), 0u) << idx.err;
    // The prefix is 14 characters long and the newline is 1, hence 14 and 15. For "primary index
    // 5932" with its newline, 19 characters in all, this takes 4 characters from position 14,
    // which is 5932.
    const std::string index = idx.err.substr(14, idx.err.size() - 15);
    ASSERT_EQ(arilab({"unbwt", "book1bwt", "-i", index, "-o", "unsorted"}).status, 0);
    EXPECT_EQ(read("unsorted"), data);

    ASSERT_EQ(arilab({"compress", "-s", "blend", "book1bwt"}).status, 0);
    EXPECT_EQ(read("book1bwt.ari"), ari_compress(blend_settings, read("book1bwt")));
    // Decompressing book1bwt.ari drops the ending and writes book1bwt. Moving the first file away
    // frees that name, as no -f is given, and keeps a copy to compare with what is restored.
    fs::rename(file("book1bwt"), file("original"));
    ASSERT_EQ(arilab({"decompress", "-s", "blend", "book1bwt.ari"}).status, 0);
    EXPECT_EQ(read("book1bwt"), read("original"));
    // A name without the .ari ending has nothing to drop, so the output gets .unp appended
    // instead.
    fs::copy_file(file("book1bwt.ari"), file("plain"));
    ASSERT_EQ(arilab({"decompress", "-s", "blend", "plain"}).status, 0);
    EXPECT_EQ(read("plain.unp"), read("original"));

    // Reading from "-" with no -o sends the result to standard output. The name given for standard
    // input is opened after the change to the scratch directory, so it is relative to that
    // directory.
    const auto piped = arilab({"compress", "-s", "order1", "-"}, {.stdin_file = "book1"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(bytes(piped.out.begin(), piped.out.end()), ari_compress(order1_settings, data));
    write("piped.ari", bytes(piped.out.begin(), piped.out.end()));
    const auto back = arilab({"decompress", "-s", "order1", "-", "-o", "-"}, {.stdin_file = "piped.ari"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(bytes(back.out.begin(), back.out.end()), data);
}

// Every refusal and failure: status, a one-line message naming the file,
// and the scratch directory exactly as it was.
TEST_F(Arilab, FailuresLeaveNothingBehind) {
    // Uniformly random bytes hardly shrink, so the coded form of these 100000 stays well above the
    // limit of 50000 bytes that one row sets to make the write fail.
    const bytes data = test::uniform_random(100000, 13);
    write("in", data);
    const bytes coded = ari_compress(adaptive_settings, data);
    write("good.ari", coded);
    // Two bytes can't hold the 4-byte length field, so this file fails before any decoding,
    // whereas the one cut by 3 bytes still has its length and fails later.
    write("short.ari", bytes(coded.begin(), coded.begin() + 2));
    write("truncated.ari", bytes(coded.begin(), coded.end() - 3));
    // One extra byte after a complete stream must be refused too, so the decoder may not simply
    // stop once it has produced enough output.
    bytes longer = coded;
    longer.push_back(0);
    write("trailing.ari", longer);
    write("existing", {1, 2, 3});
    // Two bytes allow the indexes 1 and 2. A row below uses 1, which is in range, so that its
    // refusal has to come from the data and not from the range check.
    write("ab", {'a', 'b'});
    fs::create_directory(file("adir"));
    write("huge", {});
    // 2 to the power 32 is 4294967296, one byte more than compress accepts and also beyond the
    // lower limit of bwt. The shift is done in uintmax_t because it would overflow a 32-bit int.
    fs::resize_file(file("huge"), std::uintmax_t{1} << 32);  // sparse: refused before reading

    struct row {
        std::vector<std::string> args;
        int status;
        std::string message;  // the start of standard error
        // Only the row that expects "File too large" sets this; the others run without a limit.
        rlim_t max_file_bytes = RLIM_INFINITY;
    };
    // Status 1 goes with work that was attempted and failed or was refused, status 2 with a
    // command line that could not be understood. The rows that name "existing" omit -f, and no row
    // is expected to create a file.
    const row rows[] = {
        {{"compress", "-s", "adaptive", "missing"}, 1, "arilab: missing: No such file or directory"},
        {{"compress", "-s", "adaptive", "adir"}, 1, "arilab: adir: is a directory"},
        {{"compress", "-s", "adaptive", "huge"}, 1, "arilab: huge: too large (at most 4294967295 bytes)"},
        {{"bwt", "huge"}, 1, "arilab: huge: too large (at most 2147483647 bytes)"},
        {{"compress", "-s", "adaptive", "in", "-o", "existing"}, 1,
         "arilab: existing: already exists (use -f to overwrite)"},
        {{"bwt", "in", "-o", "existing"}, 1, "arilab: existing: already exists"},
        {{"unbwt", "ab", "-i", "2", "-o", "existing"}, 1, "arilab: existing: already exists"},
        {{"decompress", "-s", "adaptive", "good.ari", "-o", "existing"}, 1, "arilab: existing: already exists"},
        {{"compress", "-s", "adaptive", "in", "-o", "adir"}, 1, "arilab: adir: is a directory"},
        {{"compress", "-s", "adaptive", "in", "-o", "nodir/out"}, 1,
         "arilab: nodir/out: No such file or directory"},
        {{"compress", "-s", "adaptive", "in", "-o", "out"}, 1, "arilab: out: File too large", 50000},
        {{"compress", "-s", "adaptive", "in", "-o", "/dev/full"}, 1, "arilab: /dev/full: No space left"},
        {{"decompress", "-s", "adaptive", "short.ari", "-o", "out"}, 1,
         "arilab: short.ari: damaged, truncated, or coded with settings other than adaptive (shorter than the "
         "4-byte length field)"},
        {{"decompress", "-s", "adaptive", "truncated.ari", "-o", "out"}, 1, "arilab: truncated.ari: damaged"},
        {{"decompress", "-s", "adaptive", "trailing.ari", "-o", "out"}, 1, "arilab: trailing.ari: damaged"},
        // Decoded under other settings, a stream may well run past its end:
        // the message must not blame truncation alone.
        {{"decompress", "-s", "order0", "good.ari", "-o", "out"}, 1,
         "arilab: good.ari: damaged, truncated, or coded with settings other than order0 ("},
        {{"decompress", "-s", "blend", "good.ari", "-o", "out"}, 1,
         "arilab: good.ari: damaged, truncated, or coded with settings other than blend ("},
        {{"unbwt", "in", "--index", "100001", "-o", "out"}, 1,
         "arilab: in: primary index 100001 out of range 1..100000"},
        {{"unbwt", "ab", "--index", "1", "-o", "out"}, 1,
         "arilab: ab: not bwt output with primary index 1 (a wrong index, or damaged data)"},
        {{"unbwt", "in", "--index", "x"}, 2, "arilab: --index: 'x' is not a whole number in decimal digits"},
        {{"compress", "-s", "order2", "in"}, 2, "arilab: --set: order2: unknown base name"},
        {{"compress", "in"}, 2, "arilab: --set is required (see 'arilab compress --help')"},
        {{"compress", "-s", "blend", "in", "--level", "9"}, 2, "arilab: unknown option or argument '--level'"},
        {{"squeeze", "in"}, 2, "arilab: unknown command 'squeeze'"},
        {{}, 2, "arilab: A subcommand is required"},
        {{"compare", "--variants", "blend,blend", "in"}, 2, "arilab: --variants: variant 'blend' named twice"},
        {{"compare", "--set", "blend,order0,initial_weight=19646", "in"}, 2,
         "arilab: --variants: variant 'blend' named twice"},
        {{"compare", "--format", "xml", "in"}, 2, "arilab: --format: xml not in"},
        {{"compare", "--min-time", "0", "in", "missing"}, 1, "arilab: missing: No such file or directory"},
    };
    // Taken once, after the inputs are in place, so each row is held to the same list. A file left
    // by one row therefore also fails the rows after it.
    const auto before = listing();
    for (const auto& r : rows) {
        std::string shown;
        for (const auto& a : r.args) shown += a + ' ';
        SCOPED_TRACE(shown);
        // limit_signal keeps its default of 0, so SIGXFSZ is ignored in the program and a write
        // past the limit returns an error instead of ending it.
        const auto got = arilab(r.args, {.max_file_bytes = r.max_file_bytes});
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.err.rfind(r.message, 0), 0u) << got.err;
        // The prefix check alone would accept further lines, such as a usage text, so the newlines
        // are counted as well.
        EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
        EXPECT_EQ(listing(), before);
    }
    // The listing compares names only. Reading the contents shows that the refused commands did
    // not touch the file that was already there.
    EXPECT_EQ(read("existing"), (bytes{1, 2, 3}));
}

// -v says what was done, one line per file on standard error: sizes, the
// ratio, the output and the time. It is a flag, not a name of --set, and
// cannot go with -q.
TEST_F(Arilab, VerboseSaysWhatWasDone) {
    const bytes data = test::runs_and_noise(3000, 21);
    const bytes coded = ari_compress(order1_settings, data);
    write("in", data);
    // The text becomes part of a regular expression, which is why the parentheses are escaped and
    // the percent sign is doubled for snprintf. If the coded size were 1500, the figures would be
    // 50.00 % and 4.0000 bits/byte.
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.2f %% \\(order1, %.4f bits/byte\\)", 100.0 * static_cast<double>(coded.size()) / 3000.0,
                  8.0 * static_cast<double>(coded.size()) / 3000.0);
    // The time may be in milliseconds with one decimal or seconds with two, and the rate may be
    // absent. Since regex_match must cover the whole text, the single newline at the end also
    // proves that nothing else was printed.
    const std::string time = " in ([0-9]+\\.[0-9] ms|[0-9]+\\.[0-9]{2} s)( \\([0-9]+\\.[0-9] MB/s\\))?\n";

    const auto packed = arilab({"-v", "compress", "--set", "order1", "in"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_TRUE(std::regex_match(packed.err, std::regex("in: 3000 -> " + std::to_string(coded.size()) +
                                                        " bytes, " + ratio + ", to in\\.ari" + time)))
        << packed.err;
    EXPECT_EQ(read("in.ari"), coded);

    // The flag comes before the command in the first run, after it here in its long form, and
    // after the file name in the next, so all three positions are covered.
    const auto unpacked = arilab({"decompress", "--verbose", "--set", "order1", "in.ari", "-o", "back"});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_TRUE(std::regex_match(unpacked.err, std::regex("in\\.ari: " + std::to_string(coded.size()) +
                                                          " -> 3000 bytes \\(order1\\), to back" + time)))
        << unpacked.err;
    EXPECT_EQ(read("back"), data);

    const auto sorted = arilab({"bwt", "in", "-v"});
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    // Standard output holds the index and a newline; dropping the last character leaves the
    // digits, which serve both in the pattern and as the argument of unbwt.
    const std::string index = sorted.out.substr(0, sorted.out.size() - 1);
    EXPECT_TRUE(std::regex_match(sorted.err, std::regex("in: 3000 bytes block-sorted, primary index " + index +
                                                        ", to inbwt" + time)))
        << sorted.err;
    // The restored data takes standard output, so the report has to stay on standard error, where
    // it names the output as (stdout). The byte comparison below would fail if any of it leaked
    // into the data.
    const auto restored = arilab({"unbwt", "-v", "inbwt", "-i", index, "-o", "-"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(bytes(restored.out.begin(), restored.out.end()), data);
    EXPECT_TRUE(std::regex_match(restored.err, std::regex("inbwt: 3000 bytes restored with primary index " + index +
                                                          ", to \\(stdout\\)" + time)))
        << restored.err;

    const auto both = arilab({"-q", "compress", "-v", "--set", "order1", "in", "-o", "other"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err.rfind("arilab: --quiet excludes --verbose", 0), 0u) << both.err;
    // As -v takes no value, order1 is left over as a plain argument and no --set is present, which
    // makes this a usage error.
    const auto as_variant = arilab({"compress", "-v", "order1", "in", "-o", "other"});
    EXPECT_EQ(as_variant.status, 2) << as_variant.err;
    EXPECT_FALSE(fs::exists(file("other")));
}

// An output that is the input file itself (same device and inode, under
// any name) is refused before anything is read, even with -f.
TEST_F(Arilab, TheInputIsNeverItsOwnOutput) {
    const bytes data = test::runs_and_noise(2000, 19);
    write("in", data);
    write("in.csv", data);
    // The link's target is relative and so is resolved from the scratch directory, where the link
    // itself lies.
    fs::create_symlink("in", file("symlink"));
    // A hard link has no target to follow: the two names can be recognised as one file only by
    // comparing device and inode.
    fs::create_hard_link(file("in"), file("hardlink"));
    struct row {
        std::vector<std::string> args;
        std::string message;
        std::string stdin_file = "/dev/null";
    };
    // The wording depends on the names: "is the input file" when both are spelled alike, "is the
    // same file as the input" when they differ. In the last row the input has no name at all, only
    // the descriptor of standard input.
    const row rows[] = {
        {{"compress", "--set", "order0", "in", "-o", "in", "-f"}, "arilab: in: is the input file; refusing"},
        {{"decompress", "--set", "order0", "in", "-o", "in", "-f"}, "arilab: in: is the input file; refusing"},
        {{"bwt", "in", "-o", "symlink", "-f"}, "arilab: symlink: is the same file as the input in; refusing"},
        {{"unbwt", "hardlink", "-i", "1", "-o", "in", "-f"}, "arilab: in: is the same file as the input hardlink"},
        {{"trace", "in.csv", "-o", "in.csv", "-f"}, "arilab: in.csv: is the input file; refusing"},
        {{"compress", "--set", "order0", "-", "-o", "in", "-f"}, "arilab: in: is the same file as the input (stdin)",
         "in"},
    };
    const auto before = listing();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args[0] + " " + r.args[r.args.size() - 3]);
        const auto got = arilab(r.args, {.stdin_file = r.stdin_file});
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err.rfind(r.message, 0), 0u) << got.err;
        EXPECT_EQ(listing(), before);
        // The names would be unchanged even if a file had been emptied or overwritten, so the
        // contents are read back after each row.
        EXPECT_EQ(read("in"), data);
        EXPECT_EQ(read("in.csv"), data);
    }
}

// Numbers are decimal digits or finite decimals, in range, or a usage
// error: CLI11 alone reads "" as 0, "010" as 8 and "0x10" as 16, saturates
// past the type's range, and lets NaN through every range check.
TEST_F(Arilab, NumbersMeanWhatTheySayOrAreRefused) {
    write("ab", {'a', 'b'});
    const std::string not_whole = "is not a whole number in decimal digits";
    struct row {
        std::vector<std::string> args;
        std::string message;  // after "arilab: "
    };
    // The numeric limits are tried one step past the end: 18446744073709551616 is 2 to the power
    // 64 and 4294967296 is 2 to the power 32. Messages repeat the number as typed, so 000 is shown
    // as 000 although it counts as zero.
    const row rows[] = {
        {{"compare", "--min-time", "nan", "ab"}, "--min-time: 'nan' is not a finite number"},
        {{"compare", "--min-time", "inf", "ab"}, "--min-time: 'inf' is not a finite number"},
        {{"compare", "--min-time", "", "ab"}, "--min-time: '' is not a finite number"},
        {{"tune", "ab", "--budget", "nan"}, "--budget: 'nan' is not a finite number"},
        {{"tune", "ab", "--budget", "-nan"}, "--budget: '-nan' is not a finite number"},
        {{"tune", "ab", "--seed", "18446744073709551616"},
         "--seed: Value 18446744073709551616 not in range 0 to 18446744073709551615"},
        {{"tune", "ab", "--seed", "99999999999999999999999"},
         "--seed: Value 99999999999999999999999 not in range 0 to 18446744073709551615"},
        {{"tune", "ab", "--seed", ""}, "--seed: '' " + not_whole},
        {{"tune", "ab", "--jobs", ""}, "--jobs: '' " + not_whole},
        {{"compare", "--jobs", "", "ab"}, "--jobs: '' " + not_whole},
        {{"compare", "--jobs", "-1", "ab"}, "--jobs: '-1' " + not_whole},
        {{"unbwt", "ab", "--index", ""}, "--index: '' " + not_whole},
        {{"unbwt", "ab", "--index", "+2"}, "--index: '+2' " + not_whole},
        {{"unbwt", "ab", "--index", " 2"}, "--index: ' 2' " + not_whole},
        {{"unbwt", "ab", "--index", "0x2"}, "--index: '0x2' " + not_whole},
        {{"unbwt", "ab", "--index", "2.0"}, "--index: '2.0' " + not_whole},
        {{"unbwt", "ab", "--index", "4294967296"}, "--index: Value 4294967296 not in range 0 to 4294967295"},
        {{"trace", "ab", "--block", ""}, "--block: '' " + not_whole},
        {{"tune", "ab", "--evals", "000"}, "--evals: Value 000 not in range 1 to 4294967295"},
    };
    const auto before = listing();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args[0] + " " + r.args[1] + " '" + r.args[2] + "'");
        const auto got = arilab(r.args);
        EXPECT_EQ(got.status, 2);
        // The newline belongs to the expected prefix, so the message must end right after the
        // hint, which names the command that was used.
        EXPECT_EQ(got.err.rfind("arilab: " + r.message + " (see 'arilab " + r.args[0] + " --help')\n", 0), 0u)
            << got.err;
        EXPECT_EQ(listing(), before);
    }
    // Leading zeros are decimal, and the largest seed is a seed.
    write("nine", bytes(9, 'n'));
    // Nine bytes are chosen to tell the readings apart: 010 read as octal would be 8, which is
    // within 1..9, while decimal 10 is out of range, and the message shows the value that was
    // understood.
    const auto ten = arilab({"unbwt", "nine", "--index", "010", "-o", "-"});
    EXPECT_EQ(ten.status, 1);
    EXPECT_EQ(ten.err, "arilab: nine: primary index 10 out of range 1..9\n");
    // 18446744073709551615 is the largest unsigned 64-bit value. Finding it in the report shows
    // that it was neither rejected nor altered on the way.
    const auto largest = arilab({"-q", "tune", "ab", "--seed", "18446744073709551615", "--evals", "2", "--jobs", "1"});
    EXPECT_EQ(largest.status, 0) << largest.err;
    EXPECT_NE(largest.out.find("seed 18446744073709551615,"), std::string::npos) << largest.out;
}

// Standard error carries only messages: closed or full, it costs them and
// nothing else, and every command ends with the status its work earned.
TEST_F(Arilab, MessagesThatCannotBeWrittenAreDropped) {
    const bytes data = test::runs_and_noise(3000, 15);
    write("in", data);
    write("in.ari", ari_compress(order1_settings, data));
    struct row {
        std::vector<std::string> args;
        int status;
    };
    // The order matters: the first row makes the coded file that the second decodes into out. The
    // third then fails while aiming at the same out with -f, and must leave the second row's
    // result in place.
    const row rows[] = {
        {{"compress", "--set", "order1", "in", "-o", "coded", "-f"}, 0},
        {{"decompress", "--set", "order1", "coded", "-o", "out", "-f"}, 0},
        {{"decompress", "--set", "order0", "in.ari", "-o", "out", "-f"}, 1},
        {{"compare", "--min-time", "0", "--jobs", "1", "in"}, 0},
        {{"trace", "in", "--variants", "order0"}, 0},
        {{"compress", "--set", "order1", "missing"}, 1},
        {{"compress", "--set", "order2", "in"}, 2},
        {{"squeeze", "in"}, 2},
    };
    for (const std::string& stderr_file : {test::CLOSED, std::string("/dev/full")}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(stderr_file + " " + r.args[0] + " " + r.args[1] + " " + r.args.back());
            const auto got = arilab(r.args, {.stderr_file = stderr_file});
            // A program ended by a signal gives status -1, which matches no row, and the signal
            // number is then shown with the failure.
            EXPECT_EQ(got.status, r.status) << "signal " << got.signal;
            // These two commands print their result on standard output, which must still arrive
            // when standard error is lost.
            if (r.args[0] == "compare" || r.args[0] == "trace") {
                EXPECT_NE(got.out.find("order0"), std::string::npos);
            }
        }
        // Holds only if the failed decode under order0 did not replace the good output, even
        // though it was allowed to overwrite.
        EXPECT_EQ(read("out"), data);
        // Removed so that the round with the other stream has to produce the file again and can't
        // pass on the old one.
        fs::remove(file("out"));
    }
}

// What goes to standard output is a result (bwt's primary index is kept
// nowhere else, and on standard error when the data takes standard output):
// when it cannot be written, the command fails with status 1 and says so.
TEST_F(Arilab, LostStandardOutputIsAFailure) {
    write("in", test::runs_and_noise(3000, 16));
    // The bwt command appears with its data going to a file, so what is lost there is just the
    // index. Its -f lets it run again in the second round, should the file from the first exist.
    const std::vector<std::string> commands[] = {
        {"bwt", "in", "-o", "sorted", "-f"},
        {"compress", "--set", "order0", "in", "-o", "-"},
        {"compare", "--min-time", "0", "--jobs", "1", "in"},
        {"tune", "in", "--evals", "2", "--jobs", "1"},
        {"trace", "in", "--variants", "order0"},
        {"compress", "--help"},
        {"--version"},
    };
    // Writing to a closed descriptor gives EBADF, and /dev/full answers every write with ENOSPC.
    // The expected message is built from these codes further down.
    const std::pair<std::string, int> streams[] = {{test::CLOSED, EBADF}, {"/dev/full", ENOSPC}};
    for (const auto& [stdout_file, error] : streams) {
        for (const auto& args : commands) {
            SCOPED_TRACE(stdout_file + " " + args[0] + " " + args.back());
            // Quiet mode keeps other messages off standard error, so the whole text can be
            // compared and not just its beginning.
            std::vector<std::string> quiet{"-q"};
            quiet.insert(quiet.end(), args.begin(), args.end());
            const auto got = arilab(quiet, {.stdout_file = stdout_file});
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err, std::string("arilab: (stdout): ") + std::strerror(error) + "\n");
        }
        SCOPED_TRACE(stdout_file + " bwt -o - with standard error the same");
        // Here the data is written successfully to /dev/null and only the index on standard error
        // is lost. The status is all that can be checked, as the message would go to the same
        // unusable stream.
        const auto index_lost = arilab({"bwt", "in", "-o", "-"}, {.stdout_file = "/dev/null", .stderr_file = stdout_file});
        EXPECT_EQ(index_lost.status, 1);
    }
}

// A signal that arrives while the output is being written (raised by the
// write past a file size limit) ends the tool without leaving its hidden
// temporary file; a signal inherited as ignored, as under nohup, stays
// ignored, so the write fails on its own and the tool reports it.
TEST_F(Arilab, SignalsWhileWritingLeaveNoTemporaryFile) {
    // The coded form of random data stays near 100000 bytes, so the limit of 50000 is reached
    // while the output is being written.
    write("in", test::uniform_random(100000, 17));
    struct row {
        int signal;
        std::vector<int> ignored;
        int ends_by;  // 0: the tool exits, reporting the failed write
    };
    // Where the delivered signal is in the ignored list, the program survives it, the write
    // returns its error and the run ends with status 1. The first row gets SIGXFSZ directly, and
    // the rows with another signal need ptrace to swap it in.
    const row rows[] = {
        {SIGXFSZ, {}, SIGXFSZ}, {SIGQUIT, {}, SIGQUIT},       {SIGHUP, {}, SIGHUP},
        {SIGINT, {}, SIGINT},   {SIGHUP, {SIGHUP}, 0},        {SIGTERM, {SIGTERM, SIGHUP}, 0},
        {SIGUSR1, {}, SIGUSR1}, {SIGQUIT, {SIGQUIT}, 0},
    };
    const auto before = listing();
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(strsignal(r.signal)) + (r.ignored.empty() ? "" : ", ignored"));
        const auto got = arilab({"compress", "--set", "order0", "in", "-o", "out"},
                                {.max_file_bytes = 50000, .limit_signal = r.signal, .ignored_signals = r.ignored});
        // start_program exits with 125 when the kernel refuses tracing. That says nothing about
        // arilab, so the rest of the test is skipped.
        if (got.status == 125) GTEST_SKIP() << "ptrace is not permitted here";
        // The fixture reports signal 0 for a program that exited by itself, which is why 0 can
        // stand for that case in the rows.
        EXPECT_EQ(got.signal, r.ends_by);
        if (r.ends_by == 0) {
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err, "arilab: out: File too large\n");
        }
        EXPECT_EQ(listing(), before);
    }
}

// The temporary name is the output's with 15 bytes more; for a name near
// the file system's limit of 255 bytes it is cut short (never inside a UTF-8
// sequence), so any name that can be created can be written.
TEST_F(Arilab, OutputNamesUpToTheLimitOfTheFileSystem) {
    const bytes data = test::runs_and_noise(2000, 18);
    const bytes coded = ari_compress(order1_settings, data);
    write("in", data);
    // The loop stops at exactly 250 bytes, which is 125 characters of two bytes each.
    std::string accents;
    while (accents.size() < 250) accents += "\u00e9";  // two bytes each
    // With 15 bytes more, 240 gives exactly 255 and still fits, while 241 gives 256 and is the
    // first that must be cut. The leading x shifts the accented letters to odd offsets, so for a
    // cut of any length inside them, one of the last two names has a character across it.
    const std::string names[] = {std::string(240, 'a'), std::string(241, 'b'), std::string(250, 'c'),
                                 std::string(255, 'd'), "x" + accents + "yz", accents.substr(0, 250) + ".ari"};
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        const auto got = arilab({"compress", "--set", "order1", "in", "-o", name});
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(read(name), coded);
        // Removed so that the listing at the end of the test shows only the files of the
        // default-name case.
        fs::remove(file(name));
    }
    // The default name appends ".unp" here: 251 bytes become 255.
    const std::string input(251, 'e');
    write(input, coded);
    ASSERT_EQ(arilab({"decompress", "--set", "order1", input}).status, 0);
    EXPECT_EQ(read(input + ".unp"), data);
    // The list is sorted, so the shorter of two names with the same beginning comes first, and
    // "in" follows the e's. Any temporary file left by the runs above would appear as an extra
    // entry.
    EXPECT_EQ(listing(), (std::vector<std::string>{input, input + ".unp", "in"}));
}

// The two halves share one input: first -f must replace an existing file of other content, then
// the coding commands must refuse a terminal as their output.
TEST_F(Arilab, ForceReplacesAndCodedDataNeverGoesToATerminal) {
    const bytes data = test::runs_and_noise(5000, 14);
    write("in", data);
    write("in.ari", {1, 2, 3});
    ASSERT_EQ(arilab({"compress", "-f", "-s", "order0", "in"}).status, 0);
    EXPECT_EQ(read("in.ari"), ari_compress(order0_settings, data));

    for (const std::vector<std::string>& args : {std::vector<std::string>{"compress", "-s", "order0", "in", "-o", "-"},
                                                std::vector<std::string>{"bwt", "in", "-o", "-"}}) {
        // The fixture makes a pseudo-terminal the program's standard output and does not capture
        // it, so only the status and standard error tell what happened.
        const auto got = arilab(args, {.stdout_terminal = true});
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, "arilab: (stdout): refusing to write coded data to a terminal\n");
    }
}

// Both spellings, "arilab bwt --help" and "arilab help bwt", must succeed and show that command's
// own usage line, on standard output and not on standard error.
TEST_F(Arilab, HelpAndVersion) {
    const auto version = arilab({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("arilab ", 0), 0u);
    for (const char* cmd : {"bwt", "unbwt", "compress", "decompress", "compare", "trace", "tune"}) {
        const std::string usage = std::string("Usage: arilab ") + cmd;
        for (const auto& args : {std::vector<std::string>{cmd, "--help"}, std::vector<std::string>{"help", cmd}}) {
            const auto got = arilab(args);
            EXPECT_EQ(got.status, 0) << cmd;
            EXPECT_NE(got.out.find(usage), std::string::npos) << got.out;
        }
    }
    const auto top = arilab({"-h"});
    EXPECT_EQ(top.status, 0);
    // The same seven commands must all be mentioned in the general help, so a new command has to
    // be added to both lists to be covered.
    for (const char* cmd : {"bwt", "unbwt", "compress", "decompress", "compare", "trace", "tune"})
        EXPECT_NE(top.out.find(cmd), std::string::npos) << cmd;
}

// --model takes any family: each restores its own file, the seed family's
// file is the ari file of --set, and a file under another model is refused.
TEST_F(Arilab, CompressAndDecompressTakeAnyModelFamily) {
    // Cut to the first 20000 bytes, since every family codes and decodes the input once and the
    // running time grows with their number.
    bytes input = test::read_file(test::corpus_path());
    input.resize(20000);
    write("in", input);
    // Both files are made from the same input, once through --set and once through --model;
    // model.ari is used again below for the mismatch.
    ASSERT_EQ(arilab({"compress", "-s", "blend", "in", "-o", "set.ari"}).status, 0);
    ASSERT_EQ(arilab({"compress", "--model", "seed:blend", "in", "-o", "model.ari"}).status, 0);
    EXPECT_EQ(read("model.ari"), read("set.ari"));
    // The list comes from the library, so a family added there is tested without a change here.
    // Its name also becomes part of the file names and must therefore be usable as one.
    for (const auto* f : models::families()) {
        const std::string model_text(f->name());
        SCOPED_TRACE(model_text);
        const auto c = arilab({"compress", "--model", model_text, "in", "-o", model_text + ".coded"});
        ASSERT_EQ(c.status, 0) << c.err;
        const auto d = arilab({"decompress", "--model", model_text, model_text + ".coded", "-o", model_text + ".out"});
        ASSERT_EQ(d.status, 0) << d.err;
        EXPECT_EQ(read(model_text + ".out"), input);
    }
    // The file was coded as seed:blend and is decoded as seed:order0: the family is right but its
    // parameters are not, and that must be noticed too.
    const auto wrong = arilab({"decompress", "--model", "seed:order0", "model.ari", "-o", "wrong"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err.rfind("arilab: model.ari: damaged, truncated, or coded with a model other than seed:order0", 0),
              0u)
        << wrong.err;
    // Mistakes in choosing a model are usage errors with status 2: none given, two that exclude
    // each other, an unknown family, and a parameter out of range.
    const std::pair<std::vector<std::string>, std::string> usage[] = {
        {{"compress", "in"}, "arilab: --set is required"},
        {{"compress", "--model", "seed", "-s", "blend", "in"}, "arilab: --set excludes --model"},
        {{"compress", "--model", "nope", "in"}, "arilab: --model: unknown model family 'nope'"},
        {{"compress", "--model", "seed:rate=99999", "in"}, "arilab: --model: rate must be in"},
    };
    for (const auto& [args, message] : usage) {
        const auto got = arilab(args);
        EXPECT_EQ(got.status, 2) << message;
        EXPECT_EQ(got.err.rfind(message, 0), 0u) << got.err;
    }
}

}  // namespace
}  // namespace ari
