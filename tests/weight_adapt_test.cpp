#include "codec/weight_adapt.hpp"

#include <gtest/gtest.h>

namespace ari {
namespace {

struct step_case {
    std::uint32_t count0, total0, count1, total1;
    std::uint16_t before, after;
};

TEST(WeightStep, ExactValues) {
    const step_case cases[] = {
        {1, 256, 1, 256, 0, 0},            // first byte after a reset: p0 = p1
        {1, 256, 1, 256, 19646, 19646},
        {72, 475, 72, 328, 0, 0},          // d = 2,226: inside the dead zone
        {72, 475, 72, 328, 12345, 12345},
        {75, 482, 74, 331, 0, 14162},      // d = 2,227, ideal 292,234
        {75, 482, 74, 331, 16384, 29752},
        {75, 482, 74, 331, 32000, 32768},  // clamped at the top
        {39, 300, 17, 274, 5000, 5000},    // d = -2,226
        {32, 314, 9, 265, 0, 0},           // ideal -318,115, clamped at 0
        {32, 314, 9, 265, 16384, 173},
        // ideal -257,186 truncated toward zero; the step rounds down
        {46, 500, 2, 300, 20000, 6567},
        {1, 256, 1, 256, 32768, 32768},    // 32768 is a valid weight
    };
    for (const auto& c : cases) {
        EXPECT_EQ(weight_step(weight_params{}, c.before, c.count0, c.total0, c.count1, c.total1), c.after)
            << c.count0 << "/" << c.total0 << " " << c.count1 << "/" << c.total1 << " from "
            << c.before;
    }
}

}  // namespace
}  // namespace ari
