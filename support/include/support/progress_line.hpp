// One line of progress on standard error, redrawn in place: the tools'
// "working..." line. Drawn only when enabled (the caller decides: standard
// error a terminal, not --quiet), at most `interval` apart and not before
// `delay` has passed, so that quick runs print nothing; cleared when done.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

namespace ari::support {

class progress_line {
public:
    using clock = std::chrono::steady_clock;
    explicit progress_line(bool enabled, clock::duration delay = std::chrono::milliseconds(500),
                           clock::duration interval = std::chrono::milliseconds(250));
    ~progress_line();  // clears the line if it was drawn
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    bool enabled() const { return enabled_; }
    // Whether a draw now would show (enabled, past the delay and the
    // interval), so the caller can skip building the text.
    bool due() const;
    // Draws `text` if due(); `force` draws it whenever enabled. Thread-safe.
    void draw(const std::string& text, bool force = false);
    // Erases the line (if drawn); the next draw starts a new one.
    void clear();

private:
    bool enabled_;
    clock::duration delay_, interval_;
    clock::time_point start_ = clock::now();
    clock::time_point last_{};
    bool drawn_ = false;
    mutable std::mutex lock_;
};

}  // namespace ari::support
