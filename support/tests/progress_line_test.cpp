// The progress line: nothing when disabled or before its delay, a redraw in
// place at most once an interval, and a clean line when done.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/progress_line.hpp"

namespace ari::support {
namespace {

// What `f` writes to standard error.
template <class F>
std::string stderr_of(F f) {
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    f();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::rewind(capture);
    std::string out;
    for (int c; (c = std::fgetc(capture)) != EOF;) out += static_cast<char>(c);
    std::fclose(capture);
    return out;
}

using namespace std::chrono_literals;

TEST(ProgressLine, DrawsInPlaceWhenDueAndClearsWhenDone) {
    EXPECT_EQ(stderr_of([] {
                  progress_line off(false, 0ms, 0ms);
                  off.draw("x", true);
              }),
              "");
    EXPECT_EQ(stderr_of([] {
                  progress_line early(true, 1h, 0ms);  // before the delay: nothing, unless forced
                  EXPECT_FALSE(early.due());
                  early.draw("hidden");
              }),
              "");
    EXPECT_EQ(stderr_of([] {
                  progress_line line(true, 0ms, 1h);
                  EXPECT_TRUE(line.due());
                  line.draw("one");
                  EXPECT_FALSE(line.due());
                  line.draw("too soon");
                  line.draw("forced", true);
              }),
              "\rone\033[K\rforced\033[K\r\033[K");
    EXPECT_EQ(stderr_of([] {
                  progress_line line(true, 0ms, 5ms);
                  line.draw("a");
                  std::this_thread::sleep_for(10ms);
                  line.draw("b");
                  line.clear();
                  line.clear();  // once is enough
              }),
              "\ra\033[K\rb\033[K\r\033[K");
}

}  // namespace
}  // namespace ari::support
