// How arz.h's functions turn the C++ library's exceptions into statuses.
#pragma once

#include <arz/arz.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace arz::capi {

// Thrown by a sink whose caller's buffer is full, to stop decoding early.
struct output_full : std::runtime_error {
    output_full() : std::runtime_error("the output buffer is too small") {}
};

// The status of the exception being handled (call inside a catch block),
// and its what() in `message` when it says more than the status.
arz_status current_exception_status(std::string& message) noexcept;

// Runs f, a callable returning arz_status; any exception becomes its status.
template <class F>
arz_status guarded(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        std::string ignored;
        return current_exception_status(ignored);
    }
}

// Copies text into message[0..capacity), cut and terminated (capacity > 0).
void copy_message(const std::string& text, char* message, std::size_t capacity) noexcept;

}  // namespace arz::capi
