// Messages on standard error: notes, progress and the one-line reports of
// failures. Standard error carries nothing that is a result, so a message
// that cannot be written (standard error closed or full) is dropped and
// never turns into a failure of its own.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace arilab {

// Writes `text` to standard error in as few writes as it takes; false when
// an error dropped some of it.
bool print_message(std::string_view text) noexcept;

// " in 12.3 ms (64.1 MB/s)": the time since `start` and the speed over
// `bytes` (10^6 bytes per second), for -v.
std::string time_taken(std::chrono::steady_clock::time_point start, std::uint64_t bytes);

template <class... T>
void note(fmt::format_string<T...> format, T&&... args) {
    (void)print_message(fmt::format(format, std::forward<T>(args)...));
}

}  // namespace arilab
