// Runs the arilab binary in a scratch directory: its outputs against the
// four programs' files, its errors, and that no failure leaves a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "codec/ari_file.hpp"
#include "test_inputs.hpp"

namespace ari {
namespace {

namespace fs = std::filesystem;
using test::bytes;

struct outcome {
    int status;
    std::string out, err;
};

struct run_options {
    std::string stdin_file = "/dev/null";  // relative to the scratch directory
    bool stdout_terminal = false;          // a pseudo-terminal as standard output
    rlim_t max_file_bytes = RLIM_INFINITY;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Arilab : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("arilab_cli_" + std::to_string(rd()));
        fs::create_directories(dir_ / "scratch");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file(const std::string& name) const { return dir_ / "scratch" / name; }

    void write(const std::string& name, const bytes& data) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    bytes read(const std::string& name) const { return test::read_file(file(name).string()); }

    // The names in the scratch directory, to catch leftovers.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "scratch")) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs `program` with `args` in the scratch directory, without a shell.
    outcome run_program(const std::string& program, const std::vector<std::string>& args,
                        const run_options& opt = {}) const {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        int master = -1, slave = -1;
        if (opt.stdout_terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return {-1, "", "openpty failed"};
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(file("").c_str()) != 0) _exit(126);
            const int in = open(opt.stdin_file.c_str(), O_RDONLY);
            const int o = opt.stdout_terminal ? slave : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0) _exit(126);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            if (opt.max_file_bytes != RLIM_INFINITY) {
                const rlimit limit{opt.max_file_bytes, opt.max_file_bytes};
                setrlimit(RLIMIT_FSIZE, &limit);
                std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
        int raw = 0;
        waitpid(pid, &raw, 0);
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, opt.stdout_terminal ? "" : slurp(out), slurp(err)};
    }

    outcome arilab(const std::vector<std::string>& args, const run_options& opt = {}) const {
        return run_program(ARILAB_PATH, args, opt);
    }

    fs::path dir_;
};

struct program {
    const char* variant;
    const char* path;
};
const program programs[] = {
    {"adaptive", ARI_ADAPTIVE_PATH},
    {"blend", ARI_BLEND_PATH},
    {"order1", ARI_ORDER1_PATH},
    {"order0", ARI_ORDER0_PATH},
};

// compress writes the programs' book1bwt.ari byte for byte, decompress
// restores it, and compare reports the same sizes.
TEST_F(Arilab, AgreesWithTheFourPrograms) {
    const bytes corpus = test::read_file(test::corpus_path());
    const bytes small = test::runs_and_noise(30000, 11);
    write("corpus", corpus);
    write("small", small);
    const auto report = arilab({"-q", "compare", "--format", "json", "--min-time", "0", "--jobs", "2",
                                "corpus", "small"});
    ASSERT_EQ(report.status, 0) << report.err;
    const auto doc = nlohmann::json::parse(report.out);
    EXPECT_EQ(doc["threads"], 2);

    for (const auto& [name, data] : {std::pair{"corpus", corpus}, std::pair{"small", small}}) {
        for (const auto& p : programs) {
            SCOPED_TRACE(std::string(name) + " " + p.variant);
            write("book1bwt", data);
            ASSERT_EQ(run_program(p.path, {}).status, 0);
            const bytes program_ari = read("book1bwt.ari");

            const std::string ari = std::string(name) + "." + p.variant + ".ari";
            ASSERT_EQ(arilab({"compress", "-v", p.variant, name, "-o", ari}).status, 0);
            EXPECT_TRUE(read(ari) == program_ari);
            const std::string back = ari + ".back";
            ASSERT_EQ(arilab({"decompress", "--variant", p.variant, ari, "-o", back}).status, 0);
            EXPECT_TRUE(read(back) == data);

            bool found = false;
            for (const auto& row : doc["rows"]) {
                if (row["file"] != name || row["variant"] != p.variant) continue;
                found = true;
                EXPECT_EQ(row["coded_bytes"], program_ari.size());
                EXPECT_EQ(row["round_trip"], "ok");
            }
            EXPECT_TRUE(found);
        }
    }
    std::size_t totals = 0, references = 0;
    for (const auto& row : doc["rows"]) {
        totals += row["kind"] == "total";
        references += row["kind"] == "reference";
    }
    EXPECT_EQ(totals, 6u);  // four variants and two entropies
    EXPECT_EQ(references, 4u);
}

TEST_F(Arilab, BwtOfTheBibleTextIsTheCorpusFile) {
    if (std::system("command -v bible >/dev/null 2>&1") != 0) GTEST_SKIP() << "bible-kjv not installed";
    FILE* pipe = popen("bible -l80 gen1:1-rev22:21", "r");
    ASSERT_NE(pipe, nullptr);
    bytes text(768771);
    const std::size_t got = std::fread(text.data(), 1, text.size(), pipe);
    pclose(pipe);
    ASSERT_EQ(got, text.size());
    write("kjv768", text);

    const auto sorted = arilab({"bwt", "kjv768"});
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    EXPECT_EQ(sorted.out, "5932\n");
    EXPECT_TRUE(read("kjv768bwt") == test::read_file(test::corpus_path()));

    ASSERT_EQ(arilab({"unbwt", "kjv768bwt", "--index", "5932", "-o", "restored"}).status, 0);
    EXPECT_TRUE(read("restored") == text);
}

TEST_F(Arilab, DefaultNamesAndStandardStreams) {
    const bytes data = test::runs_and_noise(20000, 12);
    write("book1", data);
    ASSERT_EQ(arilab({"bwt", "book1"}).status, 0);
    const auto idx = arilab({"bwt", "book1", "-o", "-"});
    ASSERT_EQ(idx.status, 0);
    EXPECT_EQ(bytes(idx.out.begin(), idx.out.end()), read("book1bwt"));
    EXPECT_EQ(idx.err.rfind("primary index ", 0), 0u) << idx.err;
    const std::string index = idx.err.substr(14, idx.err.size() - 15);
    ASSERT_EQ(arilab({"unbwt", "book1bwt", "-i", index, "-o", "unsorted"}).status, 0);
    EXPECT_EQ(read("unsorted"), data);

    ASSERT_EQ(arilab({"compress", "-v", "blend", "book1bwt"}).status, 0);
    EXPECT_EQ(read("book1bwt.ari"), ari_compress(blend_settings, read("book1bwt")));
    fs::rename(file("book1bwt"), file("original"));
    ASSERT_EQ(arilab({"decompress", "-v", "blend", "book1bwt.ari"}).status, 0);
    EXPECT_EQ(read("book1bwt"), read("original"));
    fs::copy_file(file("book1bwt.ari"), file("plain"));
    ASSERT_EQ(arilab({"decompress", "-v", "blend", "plain"}).status, 0);
    EXPECT_EQ(read("plain.unp"), read("original"));

    const auto piped = arilab({"compress", "-v", "order1", "-"}, {.stdin_file = "book1"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(bytes(piped.out.begin(), piped.out.end()), ari_compress(order1_settings, data));
    write("piped.ari", bytes(piped.out.begin(), piped.out.end()));
    const auto back = arilab({"decompress", "-v", "order1", "-", "-o", "-"}, {.stdin_file = "piped.ari"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(bytes(back.out.begin(), back.out.end()), data);
}

// Every refusal and failure: status, a one-line message naming the file,
// and the scratch directory exactly as it was.
TEST_F(Arilab, FailuresLeaveNothingBehind) {
    const bytes data = test::uniform_random(100000, 13);
    write("in", data);
    const bytes coded = ari_compress(adaptive_settings, data);
    write("good.ari", coded);
    write("short.ari", bytes(coded.begin(), coded.begin() + 2));
    write("truncated.ari", bytes(coded.begin(), coded.end() - 3));
    bytes longer = coded;
    longer.push_back(0);
    write("trailing.ari", longer);
    write("existing", {1, 2, 3});
    fs::create_directory(file("adir"));
    write("huge", {});
    fs::resize_file(file("huge"), std::uintmax_t{1} << 32);  // sparse: refused before reading

    struct row {
        std::vector<std::string> args;
        int status;
        std::string message;  // the start of standard error
        rlim_t max_file_bytes = RLIM_INFINITY;
    };
    const row rows[] = {
        {{"compress", "-v", "adaptive", "missing"}, 1, "arilab: missing: No such file or directory"},
        {{"compress", "-v", "adaptive", "adir"}, 1, "arilab: adir: is a directory"},
        {{"compress", "-v", "adaptive", "huge"}, 1, "arilab: huge: too large (at most 4294967295 bytes)"},
        {{"bwt", "huge"}, 1, "arilab: huge: too large (at most 2147483647 bytes)"},
        {{"compress", "-v", "adaptive", "in", "-o", "existing"}, 1,
         "arilab: existing: already exists (use -f to overwrite)"},
        {{"bwt", "in", "-o", "existing"}, 1, "arilab: existing: already exists"},
        {{"unbwt", "in", "-i", "5", "-o", "existing"}, 1, "arilab: existing: already exists"},
        {{"decompress", "-v", "adaptive", "good.ari", "-o", "existing"}, 1, "arilab: existing: already exists"},
        {{"compress", "-v", "adaptive", "in", "-o", "adir"}, 1, "arilab: adir: is a directory"},
        {{"compress", "-v", "adaptive", "in", "-o", "nodir/out"}, 1,
         "arilab: nodir/out: No such file or directory"},
        {{"compress", "-v", "adaptive", "in", "-o", "out"}, 1, "arilab: out: File too large", 50000},
        {{"compress", "-v", "adaptive", "in", "-o", "/dev/full"}, 1, "arilab: /dev/full: No space left"},
        {{"decompress", "-v", "adaptive", "short.ari", "-o", "out"}, 1,
         "arilab: short.ari: damaged, truncated or not an ari file of variant adaptive"},
        {{"decompress", "-v", "adaptive", "truncated.ari", "-o", "out"}, 1, "arilab: truncated.ari: damaged"},
        {{"decompress", "-v", "adaptive", "trailing.ari", "-o", "out"}, 1, "arilab: trailing.ari: damaged"},
        {{"decompress", "-v", "order0", "good.ari", "-o", "out"}, 1, "arilab: good.ari: damaged"},
        {{"unbwt", "in", "--index", "100001", "-o", "out"}, 1,
         "arilab: in: primary index 100001 out of range 1..100000"},
        {{"unbwt", "in", "--index", "x"}, 2, "arilab: Could not convert: --index = x"},
        {{"compress", "-v", "order2", "in"}, 2, "arilab: --variant: unknown variant 'order2'"},
        {{"compress", "in"}, 2, "arilab: --variant is required (see 'arilab compress --help')"},
        {{"compress", "-v", "blend", "in", "--level", "9"}, 2, "arilab: unknown option or argument '--level'"},
        {{"squeeze", "in"}, 2, "arilab: unknown command 'squeeze'"},
        {{}, 2, "arilab: A subcommand is required"},
        {{"compare", "--variants", "blend,blend", "in"}, 2, "arilab: --variants: variant 'blend' named twice"},
        {{"compare", "--format", "xml", "in"}, 2, "arilab: --format: xml not in"},
        {{"compare", "--min-time", "0", "in", "missing"}, 1, "arilab: missing: No such file or directory"},
    };
    const auto before = listing();
    for (const auto& r : rows) {
        std::string shown;
        for (const auto& a : r.args) shown += a + ' ';
        SCOPED_TRACE(shown);
        const auto got = arilab(r.args, {.max_file_bytes = r.max_file_bytes});
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.err.rfind(r.message, 0), 0u) << got.err;
        EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
        EXPECT_EQ(listing(), before);
    }
    EXPECT_EQ(read("existing"), (bytes{1, 2, 3}));
}

TEST_F(Arilab, ForceReplacesAndCodedDataNeverGoesToATerminal) {
    const bytes data = test::runs_and_noise(5000, 14);
    write("in", data);
    write("in.ari", {1, 2, 3});
    ASSERT_EQ(arilab({"compress", "-f", "-v", "order0", "in"}).status, 0);
    EXPECT_EQ(read("in.ari"), ari_compress(order0_settings, data));

    for (const std::vector<std::string>& args : {std::vector<std::string>{"compress", "-v", "order0", "in", "-o", "-"},
                                                std::vector<std::string>{"bwt", "in", "-o", "-"}}) {
        const auto got = arilab(args, {.stdout_terminal = true});
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, "arilab: (stdout): refusing to write coded data to a terminal\n");
    }
}

TEST_F(Arilab, HelpAndVersion) {
    const auto version = arilab({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("arilab ", 0), 0u);
    for (const char* cmd : {"bwt", "unbwt", "compress", "decompress", "compare"}) {
        const std::string usage = std::string("Usage: arilab ") + cmd;
        for (const auto& args : {std::vector<std::string>{cmd, "--help"}, std::vector<std::string>{"help", cmd}}) {
            const auto got = arilab(args);
            EXPECT_EQ(got.status, 0) << cmd;
            EXPECT_NE(got.out.find(usage), std::string::npos) << got.out;
        }
    }
    const auto top = arilab({"-h"});
    EXPECT_EQ(top.status, 0);
    for (const char* cmd : {"bwt", "unbwt", "compress", "decompress", "compare"})
        EXPECT_NE(top.out.find(cmd), std::string::npos) << cmd;
}

}  // namespace
}  // namespace ari
