#include "support/job_arena.hpp"

#include <algorithm>

namespace ari::support {

// The limit counts the threads that take part, a calling thread included:
// jobs + 1 leaves room for `jobs` workers beside a caller that only waits.
job_arena::job_arena(unsigned jobs, bool caller_works)
    : limit_(tbb::global_control::max_allowed_parallelism, std::max(1u, jobs) + (caller_works ? 0 : 1)),
      arena_(static_cast<int>(std::max(1u, jobs)), caller_works ? 1 : 0) {}

}  // namespace ari::support
