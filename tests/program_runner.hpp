// The four programs as the tests run them: each with the settings it must
// code with, started in a directory of the test's choosing.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ari/variant_settings.hpp"
#include "test_inputs.hpp"

namespace ari::test {

struct program {
    std::string name;  // ari_<built-in name>
    std::string path;
    variant_settings settings;
};

// One program per built-in, in the table's order; all four are built into
// ARI_PROGRAM_DIR.
inline const std::vector<program> programs = [] {
    std::vector<program> out;
    for (const auto& [name, settings] : builtin_variants) {
        const std::string program_name = "ari_" + std::string(name);
        out.push_back({program_name, std::string(ARI_PROGRAM_DIR) + "/" + program_name, settings});
    }
    return out;
}();

// Runs p in `where` with `args`; its exit status, or -1 if it did not exit.
inline int run_program(const program& p, const std::filesystem::path& where, const std::string& args = "") {
    const std::string cmd = "cd '" + where.string() + "' && '" + p.path + "' " + args;
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A fresh directory under the system's temporary folder.
inline std::filesystem::path scratch_directory(const std::string& prefix) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline void write_file(const std::filesystem::path& path, const bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace ari::test
