/*
 * Answers questions about the build from macros fixed at compile time, and questions about the
 * machine from the running Linux system. The functions share no state and can be called in any
 * order.
 */
#include "machine_info.hpp"

#include <sched.h>

#include <ctime>
#include <fstream>
#include <thread>

#include "build_commit.hpp"

namespace arilab {

std::string tool_version() { return ARILAB_VERSION; }

std::string build_commit() { return ARILAB_COMMIT; }

std::string build_flags() { return ARILAB_CXX_FLAGS; }

std::string compiler_name() {
#if defined(__clang__)
    return "clang++ " __clang_version__;
#elif defined(__GNUC__)
    return "g++ " __VERSION__;
#else
    return "unknown";
#endif
}

std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("model name", 0) != 0) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) break;
        const std::size_t start = line.find_first_not_of(' ', colon + 1);
        return start == std::string::npos ? "unknown" : line.substr(start);
    }
    return "unknown";
}

unsigned hardware_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

unsigned allowed_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails, for one, when the kernel's CPU mask is larger than cpu_set_t; the machine's
    // total then stands in.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return hardware_threads();
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace arilab
