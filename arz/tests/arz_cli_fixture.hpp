// A scratch directory and a way to run the arz program in it, for the tests
// of its command line.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "arz_test_support.hpp"

namespace arz::test {

namespace fs = std::filesystem;

struct result {
    int status;
    std::string err;
};

class ArzCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("arz_cli_" + std::to_string(rd()));
        fs::create_directories(dir);
        text = text_like(50000, 17);
        write("a.txt", text);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs `arz ARGS` (a shell fragment, so redirections work) in the scratch directory.
    result arz(const std::string& args) const {
        const std::string cmd = "cd '" + dir.string() + "' && '" ARZ_PATH "' " + args + " 2> .err";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(".err")};
    }
    void write(const std::string& name, const bytes& data) const {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    bytes read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::string read_text(const std::string& name) const {
        const bytes b = read(name);
        return std::string(b.begin(), b.end());
    }
    bool exists(const std::string& name) const { return fs::exists(dir / name); }
    // Every name in the directory but the captured standard error.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != ".err") out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
    bytes text;
};

using names_t = std::vector<std::string>;

}  // namespace arz::test
