// Sizes from command lines: units, and values that do not fit refused
// rather than wrapped.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/sizes.hpp"

namespace ari::support {
namespace {

TEST(Sizes, UnitsAndOverflow) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"0", 0},
        {"900K", 900u << 10},
        {"4M", 4u << 20},
        {"4MiB", 4u << 20},
        {"1G", 1u << 30},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},  // one past 64 bits
        {"17179869184G", std::nullopt},          // 2^34 GiB: the shift would wrap to 0
        {"17179869183G", 17179869183ull << 30},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"4X", std::nullopt},
        {"-1", std::nullopt},
        {"4 M", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_size(text), want) << text;
}

TEST(Sizes, MemoryLimits) {
    ASSERT_GT(physical_memory(), 0u);
    EXPECT_EQ(parse_memory_limit("max"), UINT64_MAX);
    EXPECT_EQ(parse_memory_limit("100%"), physical_memory() / 100 * 100);
    EXPECT_EQ(parse_memory_limit("25%"), physical_memory() / 100 * 25);
    EXPECT_EQ(parse_memory_limit("512M"), 512u << 20);
    for (const char* bad : {"0%", "101%", "%", "1000%", "x%", "maxi"}) EXPECT_EQ(parse_memory_limit(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace ari::support
