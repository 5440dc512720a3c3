// Empirical entropies against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace arilab
