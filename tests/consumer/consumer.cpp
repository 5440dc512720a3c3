// Codes and decodes a buffer through the codec's C++ headers.
#include <cstdio>
#include <string_view>
#include <vector>

#include <ari/ari_file.hpp>
#include <ari/settings_string.hpp>

int main() {
    std::vector<std::uint8_t> input;
    for (int i = 0; i < 5000; ++i) input.push_back(static_cast<std::uint8_t>("aaaabbbcc d"[i % 11]));
    const ari::variant_settings settings = ari::parse_settings("adaptive,rate=1500");
    const auto coded = ari::ari_compress(settings, input);
    std::vector<std::uint8_t> restored;
    const auto status = ari::ari_decompress(settings, coded, restored);
    if (status != ari::decode_status::ok || restored != input || coded.size() >= input.size()) {
        std::fprintf(stderr, "consumer: round trip failed: %s\n", ari::describe(status));
        return 1;
    }
    // The file every program writes for the single byte 'A'.
    const std::vector<std::uint8_t> one{1, 0, 0, 0, 0x00, 0x41, 0, 0, 0, 0};
    if (ari::ari_compress(ari::adaptive_settings, std::vector<std::uint8_t>{0x41}) != one) {
        std::fprintf(stderr, "consumer: wrong file for 'A'\n");
        return 1;
    }
    // The exception type is part of the interface, also across libari.so.
    try {
        ari::parse_settings("adaptive,rate=70000");
        std::fprintf(stderr, "consumer: rate=70000 accepted\n");
        return 1;
    } catch (const ari::settings_error&) {
    }
    std::printf("consumer: %zu -> %zu bytes, restored\n", input.size(), coded.size());
    return 0;
}
