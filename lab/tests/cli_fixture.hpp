// A scratch directory and a way to run the arilab binary in it, for the
// tests of the command line.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "test_inputs.hpp"

namespace ari::test {

namespace fs = std::filesystem;

struct outcome {
    int status;
    std::string out, err;
    int signal = 0;  // the signal that ended the program, when status is -1
};

// For run_options' stdout_file and stderr_file: the descriptor closed.
inline const std::string CLOSED = "(closed)";

struct run_options {
    std::string stdin_file = "/dev/null";  // relative to the scratch directory
    bool stdout_terminal = false;          // a pseudo-terminal as standard output
    std::string stdout_file{}, stderr_file{};  // instead of capturing: a file (/dev/full) or CLOSED
    rlim_t max_file_bytes = RLIM_INFINITY;
    // With max_file_bytes: 0, SIGXFSZ ignored, so that the write past the
    // limit fails with EFBIG; otherwise the signal that write raises while
    // the output is being written: SIGXFSZ itself at its default action, or
    // another in its place (the program then runs under ptrace, which swaps it in).
    int limit_signal = 0;
    std::vector<int> ignored_signals{};  // inherited as ignored, as under nohup
};

inline std::string slurp(const fs::path& p) {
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

    // Starts `program` with `args` in the scratch directory, without a shell;
    // finish() waits for it. One at a time.
    pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                        const run_options& opt = {}) {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        int master = -1, slave = -1;
        if (opt.stdout_terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(file("").c_str()) != 0) _exit(126);
            const auto open_output = [](const std::string& given, const fs::path& capture) {
                const char* name = given.empty() ? capture.c_str() : given.c_str();
                return open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            };
            const int in = open(opt.stdin_file.c_str(), O_RDONLY);
            const int o = opt.stdout_terminal ? slave
                          : opt.stdout_file == CLOSED ? -2
                          : open_output(opt.stdout_file, out);
            const int e = opt.stderr_file == CLOSED ? -2 : open_output(opt.stderr_file, err);
            if (in < 0 || o == -1 || e == -1) _exit(126);
            dup2(in, 0);
            if (o >= 0) dup2(o, 1);
            if (e >= 0) dup2(e, 2);
            if (o == -2) close(1);
            if (e == -2) close(2);
            if (opt.max_file_bytes != RLIM_INFINITY) {
                const rlimit limit{opt.max_file_bytes, opt.max_file_bytes};
                setrlimit(RLIMIT_FSIZE, &limit);
                std::signal(SIGXFSZ, opt.limit_signal == 0 ? SIG_IGN : SIG_DFL);
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                const bool swapped = opt.limit_signal != 0 && opt.limit_signal != SIGXFSZ;
                if (swapped && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
            }
            for (const int sig : opt.ignored_signals) std::signal(sig, SIG_IGN);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
        stdout_terminal_ = opt.stdout_terminal;
        swapped_signal_ = opt.limit_signal == SIGXFSZ ? 0 : opt.limit_signal;
        return pid;
    }

    // The exit status, or -1 when the program did not exit (a signal ended it).
    outcome finish(pid_t pid) const {
        if (pid < 0) return {-1, "", "could not start"};
        int raw = 0;
        waitpid(pid, &raw, 0);
        // Traced: stopped at exec, then at each signal until SIGXFSZ, which
        // is swapped as the tracer lets go (so that nothing run at exit, a
        // leak checker say, finds itself traced).
        while (swapped_signal_ != 0 && WIFSTOPPED(raw)) {
            const int sig = WSTOPSIG(raw);
            const auto pass = [](int s) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(s)); };
            if (sig == SIGXFSZ) {
                ptrace(PTRACE_DETACH, pid, nullptr, pass(swapped_signal_));
            } else {
                ptrace(PTRACE_CONT, pid, nullptr, pass(sig == SIGTRAP ? 0 : sig));
            }
            waitpid(pid, &raw, 0);
        }
        const outcome got{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
                          stdout_terminal_ ? "" : slurp(dir_ / "stdout"), slurp(dir_ / "stderr"),
                          WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
        fs::remove(dir_ / "stdout");  // so that a run whose streams went elsewhere reads as empty
        fs::remove(dir_ / "stderr");
        return got;
    }

    outcome run_program(const std::string& program, const std::vector<std::string>& args,
                        const run_options& opt = {}) {
        return finish(start_program(program, args, opt));
    }

    outcome arilab(const std::vector<std::string>& args, const run_options& opt = {}) {
        return run_program(ARILAB_PATH, args, opt);
    }

    fs::path dir_;
    bool stdout_terminal_ = false;
    int swapped_signal_ = 0;
};

}  // namespace ari::test
