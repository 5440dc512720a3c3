// arilab compare as a user runs it: peers beside the variants, the --bwt
// accounting, the timing note, the plot, and the errors of its options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.hpp"
#include "ari/ari_file.hpp"
#include "models/family.hpp"
#include "codec/coding_loop.hpp"

namespace ari {
namespace {

using test::Arilab;
using test::bytes;

// Runs arilab's compare command on small files and checks its exit status, stdout and stderr. The
// tests write their inputs by bare name through the fixture, pass the same names to the program,
// and then either parse the JSON report or search the text it prints. Expected sizes come from a
// second route: the library's ari_compress, or the outside tool run by a shell on the same file.
// The two helpers serve that: one asks whether a tool is installed, so that a check can be left
// out where it is not, and the other picks one coder's row from a report.
bool have(const std::string& tool) {
    // The shell's own lookup decides, with its output discarded; system() gives 0 only when the
    // shell ran and found the name.
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns a pointer into doc, so doc must outlive it, or null when no row has both strings.
// Callers assert on null before they dereference. The first match wins, so in a report on several
// files this would be the row of just one of them.
const nlohmann::json* find_row(const nlohmann::json& doc, const std::string& codec, const std::string& level) {
    // The loop variable must stay a reference: the address of a copy would dangle after the
    // return.
    for (const auto& row : doc["rows"])
        if (row["codec"] == codec && row["level"] == level) return &row;
    return nullptr;
}

// The variants code the text: their size is the ari file of the block-sorted
// text plus the 4-byte index; the peers code the text itself and write what
// their tools write.
TEST_F(Arilab, CompareBwtCountsTheTransformAndPeersGetTheText) {
    // The corpus is stored block-sorted, so unbwt with its primary index 5932 first restores
    // readable text. The first 30000 bytes of that become the input, and bwt of this shorter text
    // gives the bytes the variants are expected to code.
    const bytes corpus = test::read_file(test::corpus_path());
    write("sorted", corpus);
    ASSERT_EQ(arilab({"unbwt", "sorted", "--index", "5932", "-o", "full"}).status, 0);
    bytes text = read("full");
    text.resize(30000);
    write("text", text);
    ASSERT_EQ(arilab({"bwt", "text", "-o", "text.bwt"}).status, 0);
    const bytes sorted = read("text.bwt");

    // With --min-time 0 the count in --runs is what asks for repeats, which keeps the test short;
    // --all-runs adds the list of single timings checked below.
    const auto got = arilab({"-q", "compare", "--bwt", "--format", "json", "--min-time", "0", "--runs", "3",
                             "--all-runs", "--variants", "adaptive,order0", "--peers", "bzip2,gzip:6", "text"});
    ASSERT_EQ(got.status, 0) << got.err;
    const auto doc = nlohmann::json::parse(got.out);
    EXPECT_EQ(doc["block_sorted"], true);
    EXPECT_EQ(doc["timing_jobs"], 1);
    // Just the libraries of the two chosen peers are listed, not those of the peers left out.
    EXPECT_EQ(doc["provenance"]["libraries"].size(), 2u);
    EXPECT_TRUE(doc["provenance"]["libraries"].contains("libbz2"));
    EXPECT_TRUE(doc["provenance"]["libraries"].contains("zlib"));
    for (const char* field : {"version", "commit", "date", "cpu", "compiler", "flags", "model_path"})
        EXPECT_FALSE(doc["provenance"][field].get<std::string>().empty()) << field;
    // The static models come without being asked for, hence 2 + 2 + 2 rows.
    EXPECT_EQ(doc["rows"].size(), 6u);  // two variants, two peers, two static models

    // Pairs each variant's name on the command line with the library settings that must give the
    // same file.
    for (const auto& [name, settings] :
         {std::pair{"adaptive", adaptive_settings}, std::pair{"order0", order0_settings}}) {
        const auto* row = find_row(doc, "bwt+ari", name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ((*row)["input_bytes"], text.size());
        // The 4 bytes are the primary index, which text.bwt does not hold and a decoder needs.
        // Leaving them out would make the variants look smaller than the peers by an amount they
        // really cost.
        EXPECT_EQ((*row)["coded_bytes"], ari_compress(settings, sorted).size() + 4) << name;
        EXPECT_EQ((*row)["round_trip"], "ok");
        // The count may exceed the 3 asked for, so the list of timings is compared with the
        // reported count and not with 3.
        EXPECT_GE((*row)["compress_runs"].get<int>(), 3);
        EXPECT_EQ((*row)["compress_run_seconds"].size(), (*row)["compress_runs"].get<std::size_t>());
        EXPECT_LE((*row)["compress_min_MB_per_s"].get<double>(), (*row)["compress_MB_per_s"].get<double>());
        EXPECT_GE((*row)["compress_max_MB_per_s"].get<double>(), (*row)["compress_MB_per_s"].get<double>());
    }
    // gzip needs -n: otherwise it stores the file name in its header, which for "text" and its
    // closing zero byte is 5 bytes more than the row reports.
    const std::pair<const char*, const char*> peers[] = {{"bzip2", "bzip2 -9 -c text"}, {"gzip", "gzip -6 -n -c text"}};
    for (const auto& [codec, command] : peers) {
        // The row carries the level even where the option gave none: plain bzip2 is reported as
        // level 9. The std::string makes this a comparison of text, not of pointers.
        const auto* row = find_row(doc, codec, codec == std::string("bzip2") ? "9" : "6");
        ASSERT_NE(row, nullptr) << codec;
        EXPECT_EQ((*row)["input_bytes"], text.size());
        EXPECT_EQ((*row)["round_trip"], "ok");
        // Without the tool just the size comparison is dropped; the row itself has been checked by
        // then.
        if (!have(codec)) continue;
        const std::string out = std::string(codec) + ".out";
        ASSERT_EQ(run_program("/bin/sh", {"-c", std::string(command) + " > " + out}).status, 0);
        EXPECT_EQ((*row)["coded_bytes"], read(out).size()) << codec;
    }
    // A static model's size is a computed sum, entropy plus model cost, and not the length of a
    // file. It can have a fraction, so it is read as a double and compared with a tolerance.
    const auto* st = find_row(doc, "static-order1", "");
    ASSERT_NE(st, nullptr);
    EXPECT_GT((*st)["model_bytes"].get<double>(), 0);
    EXPECT_NEAR((*st)["coded_bytes"].get<double>(),
                (*st)["entropy_bytes"].get<double>() + (*st)["model_bytes"].get<double>(), 1e-6);

    // Without --bwt the variants code the file as it is.
    const auto plain = arilab({"-q", "compare", "--format", "json", "--min-time", "0", "--runs", "1",
                               "--variants", "order0", "--peers", "none", "text"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto plain_doc = nlohmann::json::parse(plain.out);
    EXPECT_EQ(plain_doc["block_sorted"], false);
    const auto* row = find_row(plain_doc, "ari", "order0");
    ASSERT_NE(row, nullptr);
    // No index is added here: without the block sort there is none to store.
    EXPECT_EQ((*row)["coded_bytes"], ari_compress(order0_settings, text).size());
}

#if ARILAB_WITH_ARZ
// arz is a peer: with or without --bwt it codes the file itself, as the arz
// program does, on one thread; arz:NAME-nobwt of a block-sorted file is the
// ari row's file in a frame.
TEST_F(Arilab, CompareArzRowIsTheProgramsFileOfTheFileItself) {
    const bytes corpus = test::read_file(test::corpus_path());
    write("sorted", corpus);
    ASSERT_EQ(arilab({"unbwt", "sorted", "--index", "5932", "-o", "full"}).status, 0);
    bytes text = read("full");
    text.resize(30000);
    write("text", text);
    ASSERT_EQ(arilab({"bwt", "text", "-o", "text.bwt"}).status, 0);
    // Gives the size of what the arz program writes for a file, as the figure the row must match.
    // Each call overwrites out.arz. The quotes around the path keep it one word for the shell.
    const auto arz_size = [&](const std::string& options, const std::string& name) {
        const auto r = run_program("/bin/sh", {"-c", "'" ARZ_PATH "' -q -c " + options + " " + name + " > out.arz"});
        EXPECT_EQ(r.status, 0) << r.err;
        return read("out.arz").size();
    };
    // Puts the common options in front of the caller's, so the subcommand stays ahead of them, and
    // returns the parsed report.
    const auto compare = [&](std::vector<std::string> args) {
        const std::vector<std::string> head = {"-q", "compare", "--format", "json", "--min-time", "0", "--runs", "1"};
        args.insert(args.begin(), head.begin(), head.end());
        const auto got = arilab(args);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so cannot be
        // used in a lambda that returns one.
        EXPECT_EQ(got.status, 0) << got.err;
        return nlohmann::json::parse(got.out);
    };

    const auto sorted_run = compare({"--bwt", "--variants", "none", "--peers", "arz", "text"});
    const auto* row = find_row(sorted_run, "arz", "adaptive");
    ASSERT_NE(row, nullptr);
    // The expected size is that of the unsorted text, although the run had --bwt: handing arz the
    // sorted bytes would sort them twice.
    EXPECT_EQ((*row)["coded_bytes"], arz_size("", "text"));
    EXPECT_EQ((*row)["round_trip"], "ok");
    EXPECT_NE((*row)["library"].get<std::string>().find("1 thread"), std::string::npos) << (*row)["library"];
    const auto version = run_program(ARZ_PATH, {"-V"});  // "arz 0.1.0 (frame format 1)"
    ASSERT_EQ(version.status, 0);
    // Cuts out the word after "arz ". In the example above it starts at 4 and the next space is at
    // 9, so 9 - 4 = 5 characters, "0.1.0", are compared.
    EXPECT_EQ(sorted_run["provenance"]["libraries"]["arz"], version.out.substr(4, version.out.find(' ', 4) - 4));

    // The input is now the block-sorted file, so arz with its own sort turned off and the ari
    // variant code the same bytes and can be compared directly.
    const auto plain_run =
        compare({"--variants", "adaptive", "--peers", "arz,arz:adaptive-nobwt", "text.bwt"});
    row = find_row(plain_run, "arz", "adaptive");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)["coded_bytes"], arz_size("", "text.bwt"));
    const auto* unsorted = find_row(plain_run, "arz", "adaptive-nobwt");
    ASSERT_NE(unsorted, nullptr);
    EXPECT_EQ((*unsorted)["coded_bytes"], arz_size("--no-bwt", "text.bwt"));
    // docs/arz-format.md: a 28-byte frame header, a 21-byte header for the
    // one block (no primary index unsorted), the 17-byte frame end.
    const auto* ari_row = find_row(plain_run, "ari", "adaptive");
    ASSERT_NE(ari_row, nullptr);
    // The frame adds 66 bytes in all. The sum counts one block header, so it holds while the 30000
    // bytes fit in one block.
    EXPECT_EQ((*unsorted)["coded_bytes"].get<std::size_t>(), (*ari_row)["coded_bytes"].get<std::size_t>() + 28 + 21 + 17);
}
#endif

// The steps depend on their order: the first run leaves chart.svg behind, and the later run with
// --plot must find it there to be refused.
TEST_F(Arilab, CompareSaysHowItTimedAndDrawsThePlot) {
    write("in", test::runs_and_noise(20000, 21));
    // No -q here, since the progress note on stderr is part of what is checked.
    const std::vector<std::string> quick = {"compare", "--min-time", "0", "--runs", "1", "--variants",
                                            "adaptive,order1", "--peers", "gzip:1,zstd:1", "in"};
    auto args = quick;
    args.insert(args.end(), {"--jobs", "2", "--plot", "chart.svg"});
    const auto two = arilab(args);
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_NE(two.out.find("Timed 2 rows at a time (--jobs 2)"), std::string::npos) << two.out;
    EXPECT_NE(two.err.find("2 pairs at a time (--jobs 2: speeds disturbed)"), std::string::npos) << two.err;
    const std::string svg = test::slurp(file("chart.svg"));
    std::size_t points = 0;
    // The search text stops before the closing quote, so it counts plain points and those also
    // marked as on the front.
    for (std::size_t at = svg.find("<circle class=\"point"); at != std::string::npos;
         at = svg.find("<circle class=\"point", at + 1))
        ++points;
    // The static models are not drawn; with them there would be 6 rows and 12 points.
    EXPECT_EQ(points, 8u);  // four rows in each of two panels
    for (const char* label : {"ari:adaptive", "ari:order1", "gzip:1", "zstd:1"})
        EXPECT_NE(svg.find(std::string(">") + label + "</text>"), std::string::npos) << label;

    const auto one = arilab(quick);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("Timed one row at a time"), std::string::npos);
    EXPECT_NE(one.err.find("one pair at a time"), std::string::npos);

    args = quick;
    args.insert(args.end(), {"--plot", "chart.svg"});
    const auto exists = arilab(args);
    // A file in the way gives status 1, where a bad option value gives 2.
    EXPECT_EQ(exists.status, 1);
    EXPECT_EQ(exists.err, "arilab: chart.svg: already exists (use -f to overwrite)\n");
    EXPECT_EQ(exists.out, "");  // refused before measuring
    if (have("rsvg-convert")) {
        args = quick;
        args.insert(args.end(), {"--plot", "chart.png"});
        ASSERT_EQ(arilab(args).status, 0);
        const bytes png = read("chart.png");
        // Stops the test on a short file, because the next line takes an iterator 8 bytes in.
        ASSERT_GE(png.size(), 8u);
        // The eight bytes are the PNG signature. The inner parentheses keep the commas of the list
        // from splitting the macro's argument.
        EXPECT_TRUE(bytes(png.begin(), png.begin() + 8) == (bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    }
}

// With several files each coder's total row holds the sums of its rows of
// the files: input and coded bytes exactly, the static models' parts to
// rounding, and speeds over the summed time (total MB over the sum of each
// file's MB / MB/s). Each row names the model path it ran: the fast path for
// the built-in settings, the plain model for limits above the fast path's,
// and the provenance only what all of them share.
TEST_F(Arilab, CompareTotalsAreTheSumsOfTheFilesRows) {
    write("noise", test::runs_and_noise(20000, 5));
    // The empty file adds a row to each coder but no bytes, so a total must cope with a part that
    // has no speed to give.
    write("empty", {});
    write("runs", test::runs_and_noise(7000, 9));
    // This one variant contains a comma. In the list "adaptive,adaptive,order0_limit=40000" the
    // part with the equals sign belongs to the name before it, so two variants result, not three.
    const std::string custom = "adaptive,order0_limit=40000";
    const auto got = arilab({"-q", "compare", "--format", "json", "--min-time", "0", "--runs", "2", "--jobs", "3",
                             "--variants", "adaptive," + custom, "--peers", "gzip:1,zstd:3", "noise", "empty",
                             "runs"});
    ASSERT_EQ(got.status, 0) << got.err;
    const auto doc = nlohmann::json::parse(got.out);

    // What the test adds up itself for one coder over the files. Measured sizes are whole bytes
    // and are summed as integers; static sizes have fractions and go to static_coded.
    struct sums {
        std::uint64_t input = 0, coded = 0, rows = 0;
        double entropy = 0, model = 0, static_coded = 0;
        double compress_seconds = 0, decompress_seconds = 0;  // MB / (MB/s) per file row
        std::string model_path;
    };
    std::map<std::string, sums> per_file;  // by codec and level
    std::vector<const nlohmann::json*> totals;
    for (const auto& row : doc["rows"]) {
        const std::string key = row["codec"].get<std::string>() + " " + row["level"].get<std::string>();
        // Totals are set aside and not added in, or each sum would count its files twice. The
        // pointers stay good because doc is not changed afterwards.
        if (row["kind"] == "total") {
            EXPECT_EQ(row["file"], "(total)");
            totals.push_back(&row);
            continue;
        }
        sums& s = per_file[key];
        ++s.rows;
        s.input += row["input_bytes"].get<std::uint64_t>();
        // Reference rows are the static models. They are never timed, so the loop leaves before
        // the speeds are read.
        if (row["kind"] == "reference") {
            s.static_coded += row["coded_bytes"].get<double>();
            s.entropy += row["entropy_bytes"].get<double>();
            s.model += row["model_bytes"].get<double>();
            continue;
        }
        s.coded += row["coded_bytes"].get<std::uint64_t>();
        s.model_path = row["model_path"].is_null() ? "" : row["model_path"].get<std::string>();
        const double mb = row["input_bytes"].get<double>() / 1e6;
        // Speeds are turned back into seconds, since they cannot be added. With 0.020 MB at 10
        // MB/s and 0.007 MB at 7 MB/s the times are 0.002 and 0.001 s, so the total is 0.027 /
        // 0.003 = 9 MB/s, not the mean 8.5. A null speed adds no time.
        if (!row["compress_MB_per_s"].is_null()) s.compress_seconds += mb / row["compress_MB_per_s"].get<double>();
        if (!row["decompress_MB_per_s"].is_null())
            s.decompress_seconds += mb / row["decompress_MB_per_s"].get<double>();
    }
    ASSERT_EQ(per_file.size(), 6u);  // two variants, two peers, two static models
    ASSERT_EQ(totals.size(), per_file.size());
    for (const auto* total : totals) {
        const auto& t = *total;
        const std::string key = t["codec"].get<std::string>() + " " + t["level"].get<std::string>();
        SCOPED_TRACE(key);
        // Checked before the lookup below, which would otherwise create an empty entry for an
        // unknown key.
        ASSERT_EQ(per_file.count(key), 1u);
        const sums& s = per_file[key];
        EXPECT_EQ(s.rows, 3u);
        EXPECT_EQ(t["input_bytes"], s.input);
        // 20000 + 0 + 7000, written out so that a file missing from both the rows and the total
        // would be noticed.
        EXPECT_EQ(t["input_bytes"], 27000u);
        if (t["codec"].get<std::string>().rfind("static-", 0) == 0) {
            EXPECT_NEAR(t["coded_bytes"].get<double>(), s.static_coded, 1e-6);
            EXPECT_NEAR(t["entropy_bytes"].get<double>(), s.entropy, 1e-6);
            EXPECT_NEAR(t["model_bytes"].get<double>(), s.model, 1e-6);
            continue;
        }
        EXPECT_EQ(t["coded_bytes"], s.coded);
        EXPECT_EQ(t["round_trip"], "ok");
        EXPECT_EQ(t["model_path"].is_null() ? "" : t["model_path"].get<std::string>(), s.model_path);
        const double mb = static_cast<double>(s.input) / 1e6;
        // The tolerance is relative, one part in 10^9, because speeds differ widely between coders
        // and machines.
        EXPECT_NEAR(t["compress_MB_per_s"].get<double>(), mb / s.compress_seconds, 1e-9 * mb / s.compress_seconds);
        EXPECT_NEAR(t["decompress_MB_per_s"].get<double>(), mb / s.decompress_seconds,
                    1e-9 * mb / s.decompress_seconds);
    }

    // The name of the fast path is asked of the library and not written down, so the test does not
    // depend on which one is chosen.
    const std::string fast = model_path_name(coding_loops_for(adaptive_settings).path);
    EXPECT_EQ(per_file["ari adaptive"].model_path, fast);
    EXPECT_EQ(per_file["ari " + custom].model_path, "plain");
    EXPECT_EQ(per_file["gzip 1"].model_path, "");
    // Total rows pass through this loop as well: an ari total also names its path, in the library
    // text and in its own field.
    for (const auto& row : doc["rows"]) {
        if (row["codec"] != "ari") continue;
        const std::string library = row["library"], path = row["model_path"];
        EXPECT_NE(library.find("(" + path + ")"), std::string::npos) << library;
    }
    // The two variants ran different paths, so there is no single one to report for the whole run.
    EXPECT_TRUE(doc["provenance"]["model_path"].is_null()) << doc["provenance"];
    const auto table = arilab({"-q", "compare", "--min-time", "0", "--runs", "1", "--variants", "adaptive," + custom,
                               "--peers", "none", "runs"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find(", ari model path per row (" + fast + ", plain)"), std::string::npos) << table.out;
    // With the custom variant alone all ari rows share a path, and the table's note names it
    // directly.
    const auto one_path = arilab({"-q", "compare", "--min-time", "0", "--runs", "1", "--variants", custom,
                                  "--peers", "none", "runs"});
    ASSERT_EQ(one_path.status, 0) << one_path.err;
    EXPECT_NE(one_path.out.find(", ari model path plain"), std::string::npos) << one_path.out;
}

// An empty file through every default row, with and without the block sort:
// each round trip holds and each coder writes its format's empty file.
TEST_F(Arilab, CompareAnEmptyFileThroughEveryRow) {
    write("empty", {});
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "--bwt" : "no block sort");
        std::vector<std::string> args{"-q", "compare", "--format", "json", "--min-time", "0", "--runs", "1", "empty"};
        // Position 2 is just after "compare", so the flag is read as an option of the subcommand.
        if (sorted) args.insert(args.begin() + 2, "--bwt");
        const auto got = arilab(args);
        ASSERT_EQ(got.status, 0) << got.err;
        const auto doc = nlohmann::json::parse(got.out);
        ASSERT_EQ(doc["rows"].size(), 14u);  // four variants, eight peers, two static models
        for (const auto& row : doc["rows"]) {
            SCOPED_TRACE(row["codec"].get<std::string>() + " " + row["level"].get<std::string>());
            EXPECT_EQ(row["input_bytes"], 0);
            // The static models' rows are left out: they have no round trip, and their size for no
            // input is not pinned here.
            if (row["kind"] != "measured") continue;
            EXPECT_EQ(row["round_trip"], "ok");
            EXPECT_GT(row["coded_bytes"].get<double>(), 0);
        }
    }
}

// --models adds a row per model string: every family round-trips, and the seed
// family's row is the variant's file, byte for byte.
TEST_F(Arilab, CompareModelsAddARowPerFamily) {
    // The corpus serves as plain bytes here, without undoing its block sort; --bwt sorts them
    // again, which does no harm as both compared rows get the same input.
    bytes text = test::read_file(test::corpus_path());
    text.resize(20000);
    write("text", text);
    std::vector<std::string> args{"-q", "compare", "--bwt", "--format", "json", "--min-time", "0", "--runs", "1",
                                  "--variants", "blend", "--peers", "none", "--models"};
    // The names come from the registry, so a newly registered family is tested without a change
    // here. They must follow --models, which is why it ends the list above.
    for (const auto* f : models::families()) args.push_back(std::string(f->name()));
    args.push_back("seed:blend");
    args.push_back("text");
    const auto got = arilab(args);
    ASSERT_EQ(got.status, 0) << got.err;
    const auto doc = nlohmann::json::parse(got.out);
    for (const auto* f : models::families()) {
        // A family named without settings is reported at the level "default"; one with settings,
        // such as seed:blend, shows them as its level.
        const auto* row = find_row(doc, "bwt+" + std::string(f->name()), "default");
        ASSERT_NE(row, nullptr) << f->name();
        EXPECT_EQ((*row)["round_trip"], "ok") << f->name();
    }
    const auto* seed_blend = find_row(doc, "bwt+seed", "blend");
    const auto* variant = find_row(doc, "bwt+ari", "blend");
    ASSERT_TRUE(seed_blend && variant);
    EXPECT_EQ((*seed_blend)["coded_bytes"], (*variant)["coded_bytes"]);
    const auto bad = arilab({"compare", "--models", "nope", "text"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("arilab: --models: unknown model family 'nope'", 0), 0u) << bad.err;
}

// Each case gives compare one bad option and a valid file, so the option is the only thing to
// complain about.
TEST_F(Arilab, CompareOptionErrors) {
    write("in", {1, 2, 3});
    struct row {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // ARILAB_WITH_ARZ is used as a value here and not only in #if, so the build must define it as
    // 0 or 1. It changes the list of known peers, and without arz that name itself is the error.
    const row rows[] = {
        {{"--peers", "lz4"}, 2,
         ARILAB_WITH_ARZ ? "arilab: --peers: unknown peer 'lz4' (known: arz, bzip2, bzip3, xz, zstd, brotli, gzip"
                         : "arilab: --peers: unknown peer 'lz4' (known: bzip2, bzip3, xz, zstd, brotli, gzip"},
        {{"--peers", "zstd:23"}, 2, "arilab: --peers: unknown level '23' for zstd (levels: 1..22"},
        {{"--peers", "gzip,gzip:9"}, 2, "arilab: --peers: peer gzip:9 named twice"},
        {{"--peers", "arz:fast"}, 2,
         ARILAB_WITH_ARZ ? "arilab: --peers: unknown level 'fast' for arz" : "arilab: --peers: unknown peer 'arz'"},
        {{"--variants", "order2"}, 2, "arilab: --variants: order2: unknown base name"},
        {{"--plot", "chart.pdf"}, 2, "arilab: --plot: 'chart.pdf' ends neither in .svg nor in .png"},
        {{"--runs", "0"}, 2, "arilab: --runs: Value 0 not in range"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> args = {"compare"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        args.push_back("in");
        const auto got = arilab(args);
        EXPECT_EQ(got.status, r.status) << r.args[1];
        // Anchored at position 0, the message must begin stderr, while whatever follows it, such
        // as the rest of a list of levels, is left open.
        EXPECT_EQ(got.err.rfind(r.message, 0), 0u) << got.err;
    }
}

}  // namespace
}  // namespace ari
