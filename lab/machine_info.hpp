// What a benchmark report records about where it ran.
#pragma once

#include <string>

namespace arilab {

std::string tool_version();   // the project's version, "0.1.0"
std::string compiler_name();  // "g++ 12.2.0", "clang++ 14.0.6"
std::string cpu_model();      // /proc/cpuinfo's first "model name", or "unknown"
unsigned hardware_threads();  // at least 1

}  // namespace arilab
