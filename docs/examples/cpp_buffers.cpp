// The C++ interface: settings from a string, an ari file in a vector, and
// the same file straight into a caller's buffer and back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include <ari/ari_file.hpp>
#include <ari/settings_string.hpp>

int main() {
    const std::string_view text = "to be or not to be; to be or not to be; to be or not to be";
    const std::vector<std::uint8_t> data(text.begin(), text.end());
    try {
        ari::parse_settings("adaptive,rate=70000");
    } catch (const ari::settings_error& e) {
        std::printf("refused: %s\n", e.what());
    }
    const ari::variant_settings s = ari::parse_settings("adaptive,rate=1500");
    std::printf("%s\n", ari::format_settings(s).c_str());

    const std::vector<std::uint8_t> file = ari::ari_compress(s, data);
    std::vector<std::uint8_t> restored;
    if (ari::ari_decompress(s, file, restored) != ari::decode_status::ok || restored != data) return 1;

    // 2 n + n / 256 + 16 bytes always hold the file (ARI_COMPRESS_BOUND).
    std::vector<std::uint8_t> buffer(2 * data.size() + data.size() / 256 + 16);
    const std::uint64_t size = ari::ari_compress_into(s, data, buffer);
    if (size != file.size() || !std::equal(file.begin(), file.end(), buffer.begin())) return 1;
    std::vector<std::uint8_t> back(*ari::ari_length(file));
    const auto status = ari::ari_decompress_into(s, std::span(buffer).first(size), back);
    if (status != ari::decode_status::ok || back != data) {
        std::fprintf(stderr, "ari: %s\n", ari::describe(status));
        return 1;
    }
    std::printf("%zu bytes -> %llu -> %zu\n", data.size(), static_cast<unsigned long long>(size), back.size());
    return 0;
}
