// What arz does with files when they are not what it expects: special files
// at either end, standard input and output that are one file, outputs that
// appear while it works, signals, memory limits, lost standard output, long
// names, and the conventions scripts rely on (-z, -r, owner kept). Each case
// fails on a tool that loses data or hangs; FIFOs run under `timeout`, so a
// hang is a failure (status 124), not a stuck test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "arz/format.hpp"
#include "arz_cli_fixture.hpp"

namespace arz::test {
namespace {

class ArzFiles : public ArzCli {
protected:
    // Runs arz under a 20-second timeout: 124 means it hung.
    result arz_timed(const std::string& args) const { return arz_with("timeout 20 '" ARZ_PATH "' " + args); }
    // A shell fragment in the scratch directory, "$ARZ" naming the program.
    result arz_with(const std::string& script) const {
        const std::string cmd = "cd '" + dir.string() + "' && ARZ='" ARZ_PATH "' && { " + script + " ; } 2> .err";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(".err")};
    }
    // Runs `args` as arz() does, from a process of its own, and returns the
    // largest resident size, in bytes, of what that process ran: the test's
    // earlier programs do not count.
    std::uint64_t peak_of(const std::string& args, result& r) const {
        int fds[2];
        if (::pipe(fds) != 0) return UINT64_MAX;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const result inner = arz(args);
            struct rusage usage {};
            ::getrusage(RUSAGE_CHILDREN, &usage);
            const std::uint64_t report[2] = {static_cast<std::uint64_t>(inner.status),
                                             static_cast<std::uint64_t>(usage.ru_maxrss) * 1024};
            const ssize_t written = ::write(fds[1], report, sizeof report);
            ::_exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
        }
        ::close(fds[1]);
        std::uint64_t report[2] = {UINT64_MAX, UINT64_MAX};
        const ssize_t got = ::read(fds[0], report, sizeof report);
        ::close(fds[0]);
        ::waitpid(pid, nullptr, 0);
        r.status = got == static_cast<ssize_t>(sizeof report) ? static_cast<int>(report[0]) : -1;
        r.err = read_text(".err");
        return report[1];
    }
    bool has_temporary() const {
        for (const auto& n : names())
            if (n.find(".tmp-") != std::string::npos) return true;
        return false;
    }
};

TEST_F(ArzFiles, SpecialFilesAreRefusedAtOnceAndRemoveNothing) {
    ASSERT_EQ(arz("a.txt").status, 0);
    fs::rename(dir / "a.txt", dir / "orig.txt");
    // The output name a symlink to /dev/null: --rm would have sent the data there.
    ASSERT_EQ(::symlink("/dev/null", (dir / "a.txt").c_str()), 0);
    result r = arz("-d a.txt.arz");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: a.txt.arz: a.txt already exists (use -f to overwrite)\n");
    for (const char* args : {"-d --rm a.txt.arz", "-d -f --rm a.txt.arz"}) {
        r = arz(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, "arz: a.txt.arz: a.txt: not a regular file; refusing to remove the input for an output "
                         "that is not a file of its own\n")
            << args;
    }
    EXPECT_EQ(decompress_bytes(read("a.txt.arz")), text);
    fs::remove(dir / "a.txt");

    // FIFOs as the output and as the input: refused, no waiting.
    ASSERT_EQ(::mkfifo((dir / "orig.txt.arz").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "p").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "p.arz").c_str(), 0600), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"orig.txt", "arz: orig.txt: orig.txt.arz already exists (use -f to overwrite)\n"},
        {"-f orig.txt", "arz: orig.txt: orig.txt.arz: a FIFO that no process reads\n"},
        {"p", "arz: p: not a regular file -- ignored\n"},
        {"-d p.arz", "arz: p.arz: not a regular file -- ignored\n"},
        {"-l p.arz", "arz: p.arz: not a regular file -- ignored\n"},
        {"--rm /dev/zero", "arz: /dev/zero: not a regular file -- ignored\n"},
    };
    for (const auto& [args, message] : cases) {
        r = arz_timed(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, message) << args;
    }
    // Read to standard output a FIFO is a pipe like any other.
    r = arz_with("printf abc > p & timeout 20 \"$ARZ\" -c p > p.out; wait");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(decompress_bytes(read("p.out")), (bytes{'a', 'b', 'c'}));
    EXPECT_EQ(read("orig.txt"), text);
}

TEST_F(ArzFiles, StandardInputAndOutputOneFileIsRefused) {
    ASSERT_EQ(arz("-c a.txt > s.arz").status, 0);
    const bytes coded = read("s.arz");
    for (const std::string args : {"-dc < s.arz >> s.arz", "-c < a.txt >> a.txt", "< a.txt 1<> a.txt"}) {
        const result r = arz_timed(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, "arz: (stdin): standard input and standard output are the same file -- refused\n") << args;
    }
    EXPECT_EQ(read("s.arz"), coded);
    EXPECT_EQ(read("a.txt"), text);
}

TEST_F(ArzFiles, AnOutputThatAppearsMeanwhileIsNeverReplaced) {
    // The data arrives after the name has been taken: the run that finishes
    // second fails and the file that was there stays.
    result r = arz_with("{ cat a.txt; sleep 0.3; echo precious > out.arz; } | \"$ARZ\" -o out.arz");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: (stdin): out.arz already exists (use -f to overwrite)\n");
    EXPECT_EQ(read_text("out.arz"), "precious\n");
    // Two runs to one name: one wins, the other says so.
    r = arz_with("{ cat a.txt; sleep 0.5; } | \"$ARZ\" -o same.arz & { head -c 3000 a.txt; sleep 0.2; } | "
                 "\"$ARZ\" -o same.arz; s2=$?; wait $!; s1=$?; echo \"$s1 $s2\" > statuses");
    EXPECT_EQ(read_text("statuses"), "1 0\n");
    EXPECT_EQ(decompress_bytes(read("same.arz")), bytes(text.begin(), text.begin() + 3000));
    EXPECT_FALSE(has_temporary());
}

TEST_F(ArzFiles, RemoveTakesOnlyTheFileThatWasRead) {
    write("big.txt", text_like(24u << 20, 5));
    write("other", bytes{'k', 'e', 'e', 'p'});
    const result r = arz_with("\"$ARZ\" -T 1 -B 64K --rm big.txt & sleep 0.3; mv other big.txt; wait $!");
    if (exists("other")) GTEST_SKIP() << "arz finished before the file was moved";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: big.txt: changed while it was read; not removed\n");
    EXPECT_EQ(read_text("big.txt"), "keep");
    EXPECT_EQ(decompress_bytes(read("big.txt.arz")), text_like(24u << 20, 5));
}

TEST_F(ArzFiles, ForcedOutputsReplaceOnlyWhenCompleteAndDevStdoutIsStandardOutput) {
    ASSERT_EQ(arz("a.txt").status, 0);
    bytes frame = read("a.txt.arz");
    frame[frame.size() - 1] ^= 1;  // the content checksum
    write("bad.arz", frame);
    write("kept", bytes{'o', 'l', 'd'});
    const result r = arz("-d -f -o kept bad.arz");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read("kept"), (bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(has_temporary());

    ASSERT_EQ(arz("-f -o /dev/stdout a.txt > captured").status, 0);
    EXPECT_EQ(decompress_bytes(read("captured")), text);
    ASSERT_EQ(arz("-d -o /dev/null a.txt.arz").status, 0);  // a device named directly needs no -f
}

// Starts arz on `args` in the scratch directory with every signal at its
// default action (a shell's background job would ignore SIGINT and
// SIGQUIT), standard output to /dev/null, and optionally a file size limit.
pid_t spawn_arz(const fs::path& dir, std::vector<std::string> args, rlim_t max_file_bytes = RLIM_INFINITY) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (int sig = 1; sig < NSIG; ++sig) std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (max_file_bytes != RLIM_INFINITY) {
        const struct rlimit limit = {max_file_bytes, max_file_bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(ARZ_PATH)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(ARZ_PATH, argv.data());
    ::_exit(127);
}

// The signal that ended `pid`, or 0 when it exited.
int ending_signal(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST_F(ArzFiles, EveryEndingSignalRemovesTheTemporaryFile) {
    write("big.txt", text_like(24u << 20, 5));
    for (const int sig : {SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGTERM, SIGHUP, SIGINT}) {
        const pid_t pid = spawn_arz(dir, {"-T", "1", "-B", "64K", "big.txt"});
        ::usleep(300000);
        ::kill(pid, sig);
        const int got = ending_signal(pid);
        if (exists("big.txt.arz")) GTEST_SKIP() << "arz finished before the signal";
        EXPECT_EQ(got, sig);
        EXPECT_EQ(names(), (names_t{"a.txt", "big.txt"})) << sig;
    }
    // SIGXFSZ, raised by the write that passes the file size limit.
    EXPECT_EQ(ending_signal(spawn_arz(dir, {"-T", "1", "big.txt"}, 100000)), SIGXFSZ);
    EXPECT_EQ(names(), (names_t{"a.txt", "big.txt"}));
}

// A frame that declares one block of 1 GiB, its checks valid, its payload
// short: only the memory limit stands between it and gigabytes.
bytes giant_block_frame() {
    frame_params p;
    p.block_size = MAX_BLOCK_SIZE;
    const auto header = write_frame_header(p);
    bytes out(header.begin(), header.end());
    const bytes payload(1000, 0x55);
    block_header h;
    h.type = BLOCK_CODED;
    h.raw_length = MAX_BLOCK_SIZE;
    h.payload_length = static_cast<std::uint32_t>(payload.size());
    h.primary_index = 1;
    std::uint8_t hb[MAX_BLOCK_HEADER_BYTES];
    const std::size_t n = write_block_header(p, h, payload, hb);
    out.insert(out.end(), hb, hb + n);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

TEST_F(ArzFiles, MemoryFollowsTheDataAndTheLimitRefusesWhatOneThreadCannotMeet) {
    // 1 GiB blocks for 3 bytes: the buffers hold what was read. (A bound on
    // the resident size rather than on the address space, which the
    // sanitizers' shadow memory fills.)
    constexpr std::uint64_t SMALL = 200u << 20;
    write("abc", bytes{'a', 'b', 'c'});
    result r;
    EXPECT_LT(peak_of("-B 1G -c < abc > tiny.arz", r), SMALL);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(decompress_bytes(read("tiny.arz")), (bytes{'a', 'b', 'c'}));
    EXPECT_LT(peak_of("-dc --memory 200M tiny.arz > tiny.out", r), SMALL);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text("tiny.out"), "abc");

    write("giant.arz", giant_block_frame());
    EXPECT_LT(peak_of("-d -M 256M giant.arz", r), SMALL);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: giant.arz: frame 1 block 1 (at byte 28): a block of 1073741824 bytes needs 6160 MiB of "
                     "memory, more than the limit of 256 MiB (raise it with --memory)\n");
    EXPECT_EQ(names(), (names_t{"a.txt", "abc", "giant.arz", "tiny.arz", "tiny.out"}));
    // Compressing more than one thread's limit allows is refused the same way.
    // (16 MiB is below one thread's need whatever the frame's version.)
    for (const char* version : {"--variant adaptive", "-3", "-9"}) {
        r = arz(std::string("-c -M 16M -B 4M ") + version + " a.txt > /dev/null");
        EXPECT_EQ(r.status, 1) << version;
        EXPECT_NE(r.err.find("more than the limit of 16 MiB (raise it with --memory)"), std::string::npos) << r.err;
    }
    for (const char* bad : {"-M 0 a.txt", "-M 0% a.txt", "-M lots a.txt", "-M 17179869185G a.txt"})
        EXPECT_EQ(arz(bad).status, 2) << bad;
}

TEST_F(ArzFiles, LostStandardOutputIsAFailure) {
    ASSERT_EQ(arz("a.txt").status, 0);
    for (const std::string args : {"-l a.txt.arz", "-lv a.txt.arz", "-V", "--help", "-dc a.txt.arz"}) {
        result r = arz(args + " > /dev/full");
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << args << ": " << r.err;
        r = arz(args + " >&-");
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find("standard output is closed"), std::string::npos) << args << ": " << r.err;
    }
    const result r = arz("-c a.txt >&-");
    EXPECT_EQ(r.err, "arz: a.txt: standard output is closed\n");
}

TEST_F(ArzFiles, NamesUpToTheSystemsLimitAndOverflowingSizes) {
    for (const std::size_t length : {236u, 251u}) {
        const std::string name(length, 'n');
        write(name, text);
        const result r = arz(name);
        ASSERT_EQ(r.status, 0) << length << ": " << r.err;
        EXPECT_EQ(decompress_bytes(read(name + ".arz")), text);
        fs::remove(dir / name);
        fs::remove(dir / (name + ".arz"));
    }
    for (const char* bad : {"-B 17179869185G a.txt", "-B 18446744073709551617 a.txt", "-T 99999999999999999999 a.txt"}) {
        const result r = arz(bad);
        EXPECT_EQ(r.status, 2) << bad;
    }
    EXPECT_EQ(names(), (names_t{"a.txt"}));
}

TEST_F(ArzFiles, CompressOptionRecursionAndOwnership) {
    fs::create_directories(dir / "tree" / "sub");
    write("tree/one", text_like(1000, 1));
    write("tree/sub/two", text_like(2000, 2));
    ASSERT_EQ(::symlink("../a.txt", (dir / "tree" / "link").c_str()), 0);
    ASSERT_EQ(::symlink("..", (dir / "tree" / "sub" / "loop").c_str()), 0);
    result r = arz("-z -r tree");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists("tree/one.arz") && exists("tree/sub/two.arz"));
    EXPECT_FALSE(exists("tree/link.arz") || exists("a.txt.arz"));  // symlinks not followed
    // Decompression takes the .arz files only (the others would be refused
    // for their suffix).
    r = arz("-d -r --rm -f tree");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists("tree/one.arz") || exists("tree/sub/two.arz"));
    EXPECT_EQ(read("tree/sub/two"), text_like(2000, 2));
    r = arz("tree");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arz: tree: is a directory -- ignored\n");
    EXPECT_EQ(arz("--compress -c a.txt > z.arz").status, 0);
    EXPECT_EQ(decompress_bytes(read("z.arz")), text);

    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    ASSERT_EQ(::chown((dir / "a.txt").c_str(), 1234, 5678), 0);
    ASSERT_EQ(arz("a.txt").status, 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.txt.arz").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
}

}  // namespace
}  // namespace arz::test
