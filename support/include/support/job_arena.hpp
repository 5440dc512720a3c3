// A oneTBB arena of exactly the threads a tool's --jobs asks for, however
// many cores the machine has: while it lives, the process's limit on
// worker threads is set to fill it (above the core count, or below it).
#pragma once

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

namespace ari::support {

class job_arena {
public:
    // jobs >= 1. With `caller_works` the thread that calls execute() is one
    // of the `jobs` (beside jobs - 1 workers); without it all `jobs` are
    // workers, for tasks enqueued by a thread that waits outside the arena.
    explicit job_arena(unsigned jobs, bool caller_works = true);
    job_arena(const job_arena&) = delete;
    job_arena& operator=(const job_arena&) = delete;

    tbb::task_arena& arena() { return arena_; }

private:
    tbb::global_control limit_;
    tbb::task_arena arena_;
};

}  // namespace ari::support
