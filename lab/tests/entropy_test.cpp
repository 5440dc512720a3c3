// Empirical entropies against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "entropy.hpp"
#include "test_inputs.hpp"

namespace arilab {
namespace {

using ari::test::bytes;

TEST(Entropy, HandWorkedValues) {
    struct row {
        const char* name;
        bytes data;
        double order0_bits;
        double order1_bits;
    };
    bytes alternating;
    for (int i = 0; i < 1000; ++i) alternating.push_back(i % 2 ? 'y' : 'x');
    const row rows[] = {
        {"empty", {}, 0, 0},
        {"one byte", {7}, 0, 0},
        // a:2, b:1 gives 2 log2(3/2) + log2(3); after 'a' come one 'a' and one 'b': 2 bits.
        {"aab", {'a', 'a', 'b'}, 2 * std::log2(1.5) + std::log2(3.0), 2},
        // Every byte value once: 8 bits each. At order 1 every context has one
        // successor, but for context 0, which precedes both the first byte 0
        // and the byte 1: 2 bits.
        {"ascending", ari::test::ascending(256), 256 * 8, 2},
        // One bit per byte at order 0; at order 1 only the first 'x' after context 0 is free.
        {"alternating", alternating, 1000, 0},
        {"run", ari::test::repeat('a', 5000), 0, 0},
    };
    for (const auto& r : rows) {
        EXPECT_NEAR(order0_entropy_bytes(r.data), r.order0_bits / 8, 1e-9) << r.name;
        EXPECT_NEAR(order1_entropy_bytes(r.data), r.order1_bits / 8, 1e-9) << r.name;
    }
}

TEST(Entropy, TheFirstBytesContextIsZero) {
    // Row 0 holds the first byte (after the initial context 0) and the bytes
    // after each 0: {0, 'a', 'b'} once each.
    const bytes data{0, 'a', 0, 'b'};
    EXPECT_NEAR(order1_entropy_bytes(data), 3 * std::log2(3.0) / 8, 1e-9);
}

// The number of ways n bytes fall into 256 counts, C(n+255, 255), for small
// n by hand: 1, 256, 256*257/2.
TEST(Entropy, ModelDescriptionCosts) {
    const double one = 8, two = std::log2(256.0 * 257 / 2);
    EXPECT_NEAR(order0_model_bytes({}), 0, 1e-9);
    EXPECT_NEAR(order0_model_bytes(bytes{7}), one / 8, 1e-9);
    EXPECT_NEAR(order0_model_bytes(bytes{7, 7}), two / 8, 1e-9);
    // "ab": the order-0 counts of two bytes, the last byte, then context 0
    // (before 'a') and context 'a' (before 'b') with one byte each.
    EXPECT_NEAR(order1_model_bytes(bytes{'a', 'b'}), (two + 8 + one + one) / 8, 1e-9);
    // "aa": context 0 and context 'a' hold one byte each as well.
    EXPECT_NEAR(order1_model_bytes(bytes{'a', 'a'}), (two + 8 + one + one) / 8, 1e-9);
    // {0, 0}: context 0 comes first and after the first 0: two bytes in one context.
    EXPECT_NEAR(order1_model_bytes(bytes{0, 0}), (two + 8 + two) / 8, 1e-9);
    // A large count: Stirling's estimate of log2 C(n+255,255) is close for n = 10^6.
    const double n = 1e6, k = 255;
    const double stirling = ((n + k) * std::log(n + k) - n * std::log(n) - k * std::log(k) +
                             0.5 * std::log((n + k) / (2 * std::numbers::pi * n * k))) / std::log(2.0);
    EXPECT_NEAR(order0_model_bytes(bytes(1000000, 'x')), stirling / 8, 0.01);
}

}  // namespace
}  // namespace arilab
