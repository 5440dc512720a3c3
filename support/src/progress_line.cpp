/*
 * Keeps one status line on standard error, each draw returning to its start and overwriting it. A
 * flag set by draw() tells clear() whether there is anything to erase, so a run that drew nothing
 * stays silent, destructor included.
 */
#include "support/progress_line.hpp"

#include <cstdio>

namespace ari::support {

progress_line::progress_line(bool enabled, clock::duration delay, clock::duration interval)
    : enabled_(enabled), delay_(delay), interval_(interval) {}

progress_line::~progress_line() { clear(); }

bool progress_line::due() const {
    if (!enabled_) return false;
    const std::lock_guard hold(lock_);
    const auto now = clock::now();
    return now - start_ >= delay_ && now - last_ >= interval_;
}

void progress_line::draw(const std::string& text, bool force) {
    if (!enabled_) return;
    const std::lock_guard hold(lock_);
    const auto now = clock::now();
    // Tested again under this lock, as another thread may have drawn since due() returned; calling
    // due() here would lock the same mutex twice.
    if (!force && (now - start_ < delay_ || now - last_ < interval_)) return;
    last_ = now;
    drawn_ = true;
    // Erase to the end of the line after the text: a shorter line leaves nothing behind.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
}

void progress_line::clear() {
    const std::lock_guard hold(lock_);
    if (!drawn_) return;
    drawn_ = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace ari::support
