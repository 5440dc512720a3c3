// An arena runs as many tasks at once as it was asked for, more than the
// machine's cores too, with or without the calling thread among them.
#include <gtest/gtest.h>

#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/job_arena.hpp"

namespace ari::support {
namespace {

// Each task waits until `jobs` are inside at once, or a generous time has
// passed; `most` is how many ever were.
struct meeting {
    explicit meeting(unsigned n) : jobs(n) {}
    unsigned jobs;
    std::mutex m;
    std::condition_variable cv;
    unsigned inside = 0, most = 0;

    void attend() {
        std::unique_lock lock(m);
        most = std::max(most, ++inside);
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return most >= jobs; });
        --inside;
    }
};

TEST(JobArena, RunsTheRequestedThreadsAtOnce) {
    const unsigned jobs = static_cast<unsigned>(tbb::info::default_concurrency()) + 3;
    for (const bool caller_works : {true, false}) {
        SCOPED_TRACE(caller_works ? "the caller works" : "the caller waits outside");
        meeting all(jobs);
        job_arena arena(jobs, caller_works);
        if (caller_works) {
            arena.arena().execute([&] {
                tbb::parallel_for(0u, jobs, [&](unsigned) { all.attend(); }, tbb::simple_partitioner());
            });
        } else {
            tbb::task_group group;
            for (unsigned i = 0; i < jobs; ++i) arena.arena().enqueue(group.defer([&] { all.attend(); }));
            arena.arena().execute([&] { group.wait(); });
        }
        EXPECT_EQ(all.most, jobs);
    }
}

TEST(JobArena, OneJobIsTheCallerAlone) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    job_arena arena(1);
    arena.arena().execute([&] {
        tbb::parallel_for(0, 64, [&](int) { elsewhere += std::this_thread::get_id() != caller; },
                          tbb::simple_partitioner());
    });
    EXPECT_EQ(elsewhere, 0);
}

}  // namespace
}  // namespace ari::support
