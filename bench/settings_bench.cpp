// ari_settings_bench [--rounds N] [--path PATH] FILE SETTINGS...:
// ari_compress and ari_decompress of FILE under each settings string,
// taken in turns for N rounds (default 7) so that every settings string
// meets the same load; prints each one's fastest MB/s per direction (MB =
// 10^6 input bytes), its coded size, and its speed against the first
// settings', with an FNV-1a hash of the coded file to compare paths by.
// Every decoded file is checked against the input. PATH (plain, portable
// or avx2) forces a model path; the default is the best.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ari/ari_file.hpp"
#include "ari/settings_string.hpp"
#include "codec/model_path.hpp"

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
    std::uint64_t hash = 0;
    double compress = 1e30;  // fastest seconds
    double decompress = 1e30;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    int at = 1;
    bool usage = false;
    for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
        const std::string option = argv[at], value = argv[at + 1];
        if (option == "--rounds") {
            rounds = std::atoi(value.c_str());
        } else if (option == "--path") {
            bool forced = false;
            for (const ari::model_path p : {ari::model_path::plain, ari::model_path::portable, ari::model_path::avx2})
                if (value == ari::model_path_name(p)) forced = ari::force_model_path(p);
            if (!forced) {
                std::fprintf(stderr, "ari_settings_bench: %s: no such path on this machine\n", value.c_str());
                return 2;
            }
        } else {
            usage = true;
        }
    }
    if (usage || argc - at < 2 || rounds < 1) {
        std::fprintf(stderr, "usage: ari_settings_bench [--rounds N] [--path PATH] FILE SETTINGS...\n");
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
            e.hash = 0xCBF29CE484222325u;
            for (const std::uint8_t b : coded) e.hash = (e.hash ^ b) * 0x100000001B3u;
        }
    const double mb = static_cast<double>(input.size()) / 1e6;
    std::printf("%s: %zu bytes, fastest of %d rounds, path %s\n", argv[at], input.size(), rounds,
                ari::model_path_name(ari::current_model_path()));
    std::printf("%10s %16s %10s %10s %9s %9s  %s\n", "coded", "fnv1a", "comp MB/s", "dec MB/s", "comp/1st", "dec/1st",
                "settings");
    for (const entry& e : entries)
        std::printf("%10zu %016llx %10.2f %10.2f %9.3f %9.3f  %s\n", e.coded, static_cast<unsigned long long>(e.hash),
                    mb / e.compress, mb / e.decompress, entries[0].compress / e.compress,
                    entries[0].decompress / e.decompress, e.text.c_str());
    return 0;
}
