// What a benchmark report records about where it ran.
#pragma once

#include <string>

namespace arilab {

std::string tool_version();   // the project's version, "0.1.0"
std::string build_commit();   // the git commit built, "-dirty" after it if changed; or "unknown"
std::string compiler_name();  // "g++ 12.2.0", "clang++ 14.0.6"
std::string build_flags();    // the build type and the C++ flags it adds, "Release -O3 -DNDEBUG"
std::string cpu_model();      // /proc/cpuinfo's first "model name", or "unknown"
unsigned hardware_threads();  // at least 1
unsigned allowed_cores();     // hardware threads this process may run on, at least 1
std::string utc_now();        // "2026-12-24T09:30:00Z"

}  // namespace arilab
