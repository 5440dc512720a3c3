/*
 * Turns the exception in flight into a status and a message, and copies messages into C buffers.
 * Both functions are noexcept, since their callers stand at the C boundary or at the end of a
 * thread.
 */
#include "c_status.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "arz/format.hpp"
#include "arz/stream.hpp"

namespace arz::capi {

arz_status current_exception_status(std::string& message) noexcept {
    try {
        try {
            // Rethrows the caller's exception to sort it by type; with none being handled, this
            // would terminate the program. Derived types such as output_full must come before
            // std::exception, or its handler would take them.
            throw;
        } catch (const output_full&) {
            return ARZ_ERROR_DST_TOO_SMALL;
        } catch (const format_error& e) {
            message = e.what();
            return ARZ_ERROR_FORMAT;
        } catch (const memory_limit_error& e) {
            message = e.what();
            return ARZ_ERROR_NO_MEMORY;
        } catch (const std::bad_alloc&) {
            return ARZ_ERROR_NO_MEMORY;
        } catch (const std::invalid_argument& e) {
            // Levels, model strings, block sizes and settings.
            message = e.what();
            return ARZ_ERROR_PARAMETER;
        } catch (const std::exception& e) {
            message = e.what();
            return ARZ_ERROR_INTERNAL;
        }
    } catch (...) {
        // Not an exception of the library's, or no memory for the message.
    }
    return ARZ_ERROR_INTERNAL;
}

void copy_message(const std::string& text, char* message, std::size_t capacity) noexcept {
    // Keeps one byte for the terminator: "abcdef" with capacity 4 becomes "abc".
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

}  // namespace arz::capi
