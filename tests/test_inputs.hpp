// Generated inputs shared by the tests: each is deterministic, and the
// random ones print their seed through the test name so a failure replays.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ari/variant_settings.hpp"

namespace ari::test {

using bytes = std::vector<std::uint8_t>;

// Settings under the name a test gives them.
struct named_settings {
    const char* name;
    variant_settings settings;
};

// The built-in settings, from the codec's table: the tests that run over
// all of them iterate this.
inline constexpr const auto& all_settings = builtin_variants;

inline bytes repeat(std::uint8_t b, std::size_t n) { return bytes(n, b); }

inline bytes ascending(std::size_t n) {
    bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
    return out;
}

inline bytes uniform_random(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() >> 24);
    return out;
}

// Runs of random length over a small alphabet, broken by random stretches:
// the shape of block-sorted text.
inline bytes runs_and_noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out;
    out.reserve(n);
    while (out.size() < n) {
        const std::uint32_t kind = rng() % 4;
        const std::size_t len = 1 + rng() % (kind == 0 ? 3000 : 40);
        const auto b = static_cast<std::uint8_t>("etaoin shrdlu"[rng() % 13]);
        for (std::size_t i = 0; i < len && out.size() < n; ++i)
            out.push_back(kind == 3 ? static_cast<std::uint8_t>(rng()) : b);
    }
    return out;
}

// A strictly alternating pair, where the order-1 row predicts every byte
// and the order-0 table only half, then uniform noise: pushes the adaptive
// weight up to 32768 and back down to 0.
inline bytes weight_clamps() {
    bytes out;
    for (int i = 0; i < 6000; ++i) out.push_back(i % 2 ? 'x' : 'y');
    const bytes noise = uniform_random(20000, 7);
    out.insert(out.end(), noise.begin(), noise.end());
    return out;
}

inline bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string corpus_path() { return std::string(ARI_TEST_DATA_DIR) + "/kjv768bwt"; }

// The table of inputs every round-trip test runs over.
inline std::vector<std::pair<std::string, bytes>> generated_inputs() {
    return {
        {"empty", {}},
        {"one_byte", {0x41}},
        {"all_256_values", ascending(256)},
        {"all_values_4x", ascending(1024)},
        {"run_5000_a", repeat('a', 5000)},  // both tables halve, several times
        {"run_20000_zero", repeat(0, 20000)},
        {"weight_clamps", weight_clamps()},
        {"random_seed1", uniform_random(65536, 1)},
        {"runs_and_noise_seed2", runs_and_noise(200000, 2)},
    };
}

}  // namespace ari::test
