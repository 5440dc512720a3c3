// ari_settings_bench [--rounds N] FILE SETTINGS...: ari_compress and
// ari_decompress of FILE under each settings string, taken in turns for N
// rounds (default 7) so that every settings string meets the same load;
// prints each one's fastest MB/s per direction (MB = 10^6 input bytes),
// its coded size, and its speed against the first settings'. Every decoded
// file is checked against the input.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ari/ari_file.hpp"
#include "ari/settings_string.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct entry {
    std::string text;
    ari::variant_settings settings;
    std::size_t coded = 0;
    double compress = 1e30;  // fastest seconds
    double decompress = 1e30;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    int at = 1;
    if (at + 1 < argc && std::string(argv[at]) == "--rounds") {
        rounds = std::atoi(argv[at + 1]);
        at += 2;
    }
    if (argc - at < 2 || rounds < 1) {
        std::fprintf(stderr, "usage: ari_settings_bench [--rounds N] FILE SETTINGS...\n");
        return 2;
    }
    std::ifstream in(argv[at], std::ios::binary);
    const bytes input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && !in) {
        std::fprintf(stderr, "ari_settings_bench: cannot read %s\n", argv[at]);
        return 1;
    }
    std::vector<entry> entries;
    try {
        for (int i = at + 1; i < argc; ++i) entries.push_back({argv[i], ari::parse_settings(argv[i])});
    } catch (const ari::settings_error& e) {
        std::fprintf(stderr, "ari_settings_bench: %s\n", e.what());
        return 2;
    }
    bytes restored;
    for (int round = 0; round < rounds; ++round)
        for (entry& e : entries) {
            auto start = clock_type::now();
            const bytes coded = ari::ari_compress(e.settings, input);
            e.compress = std::min(e.compress, seconds_since(start));
            start = clock_type::now();
            const ari::decode_status status = ari::ari_decompress(e.settings, coded, restored);
            e.decompress = std::min(e.decompress, seconds_since(start));
            if (status != ari::decode_status::ok || restored != input) {
                std::fprintf(stderr, "ari_settings_bench: %s: the decoded file differs\n", e.text.c_str());
                return 1;
            }
            e.coded = coded.size();
        }
    const double mb = static_cast<double>(input.size()) / 1e6;
    std::printf("%s: %zu bytes, fastest of %d rounds\n", argv[at], input.size(), rounds);
    std::printf("%12s %10s %10s %9s %9s  %s\n", "coded", "comp MB/s", "dec MB/s", "comp/1st", "dec/1st", "settings");
    for (const entry& e : entries)
        std::printf("%12zu %10.2f %10.2f %9.3f %9.3f  %s\n", e.coded, mb / e.compress, mb / e.decompress,
                    entries[0].compress / e.compress, entries[0].decompress / e.decompress, e.text.c_str());
    return 0;
}
