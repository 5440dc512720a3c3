// Inputs and helpers shared by the arz tests.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "arz/stream.hpp"

namespace arz::test {

using bytes = std::vector<std::uint8_t>;

// Words from a small vocabulary with punctuation: compresses well after
// block sorting, like text.
inline bytes text_like(std::size_t n, std::uint32_t seed) {
    static const char* const words[] = {"the ", "and ", "of ", "in ", "beginning ", "created ", "heaven ",
                                        "earth ", "was ", "without ", "form, ", "void; ", "darkness. "};
    // The standard fixes the output of mt19937 for a given seed, so equal arguments give equal
    // bytes on every platform. Tests rely on this when they call the function again to get the
    // expected contents.
    std::mt19937 rng(seed);
    bytes out;
    out.reserve(n + 16);
    while (out.size() < n) {
        // The modulus must equal the number of words. A larger one would read past the array, a
        // smaller one would leave words out.
        const char* w = words[rng() % 13];
        while (*w && out.size() < n) out.push_back(static_cast<std::uint8_t>(*w++));
    }
    return out;
}

inline bytes noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out(n);
    // Keeps the top eight of the generator's 32 bits as one byte.
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() >> 24);
    return out;
}

inline encode_options encoding(std::uint32_t block_size, unsigned threads = 1,
                               const ari::variant_settings& s = ari::adaptive_settings, bool sorted = true) {
    encode_options o;
    o.frame.block_size = block_size;
    o.frame.settings = s;
    o.frame.block_sorted = sorted;
    o.threads = threads;
    return o;
}

inline decode_options decoding(unsigned threads = 1) {
    decode_options o;
    o.threads = threads;
    return o;
}

inline std::vector<frame_listing> listing(std::span<const std::uint8_t> frames) {
    span_byte_source in(frames);
    return list_stream(in);
}

// The decoder's message for `frames`, or "" when it decodes.
inline std::string decode_error(std::span<const std::uint8_t> frames, unsigned threads = 1) {
    // A format_error alone becomes text. An exception of another type passes through and fails the
    // calling test, so it cannot be mistaken for the decoder refusing a frame.
    try {
        decompress_bytes(frames, decoding(threads));
        return "";
    } catch (const format_error& e) {
        return e.what();
    }
}

}  // namespace arz::test
