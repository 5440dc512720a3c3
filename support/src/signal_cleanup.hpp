// The temporary file being written, removed by a signal handler when a
// signal ends the process before the file is published. One at a time: the
// tools write their outputs one after another.
#pragma once

#include <signal.h>

#include <vector>

namespace ari::support {

// While alive: every signal whose default action ends the process (SIGKILL
// aside, which cannot be caught) and that is at its default action runs a
// handler that removes the pending file, then dies of the signal as it
// would have. Ignored signals and signals with a handler of their own are
// left alone, so `nohup` keeps working. Signals are blocked from
// construction until the pending file is set or cleared.
class signal_cleanup {
public:
    signal_cleanup();
    ~signal_cleanup();
    signal_cleanup(const signal_cleanup&) = delete;
    signal_cleanup& operator=(const signal_cleanup&) = delete;

    // `name` in directory `dir` is the pending file (name shorter than
    // NAME_MAX + 1); unblocks. clear_pending() forgets it; unblocks.
    void set_pending(int dir, const char* name);
    void clear_pending();
    void block();
    void unblock();

private:
    sigset_t all_{};
    sigset_t mask_{};  // the mask before
    std::vector<int> replaced_;
};

}  // namespace ari::support
