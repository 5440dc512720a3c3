// A scratch directory and a way to run the arilab binary in it, for the
// tests of the command line.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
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
};

struct run_options {
    std::string stdin_file = "/dev/null";  // relative to the scratch directory
    bool stdout_terminal = false;          // a pseudo-terminal as standard output
    rlim_t max_file_bytes = RLIM_INFINITY;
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
        stdout_terminal_ = opt.stdout_terminal;
        return pid;
    }

    // The exit status, or -1 when the program did not exit (a signal ended it).
    outcome finish(pid_t pid) const {
        if (pid < 0) return {-1, "", "could not start"};
        int raw = 0;
        waitpid(pid, &raw, 0);
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, stdout_terminal_ ? "" : slurp(dir_ / "stdout"),
                slurp(dir_ / "stderr")};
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
};

}  // namespace ari::test
