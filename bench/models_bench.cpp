// Every model family in the table, with its defaults, on one file cut into
// blocks and block-sorted: coded bytes, bits per input byte, encode and
// decode MB/s (10^6 input bytes per second) of the family's coder alone on
// one thread, and its encode+decode time over that of seed:adaptive.
//
//   ari_models_bench [-b MIB] [-r RUNS] FILE
//
// The block sort runs once, timed on its own. Each run times every family
// in turn, so slow changes in the machine's load reach them all alike; the
// fastest of RUNS runs (default 3) is kept. Every decode is checked against
// its block.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "bwt/block_sort.hpp"
#include "models/family.hpp"
#include "models/model_choice.hpp"

namespace {

using namespace ari;
using bytes = std::vector<std::uint8_t>;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct row {
    models::model_choice choice;
    std::uint64_t coded = 0;
    double encode_s = std::numeric_limits<double>::infinity();
    double decode_s = std::numeric_limits<double>::infinity();
};

// Encodes and decodes every block once, through `coded` (one entry per
// block); false when a block does not come back.
bool run_once(row& r, const std::vector<bytes>& blocks, std::vector<bytes>& coded) {
    const auto e0 = clock_type::now();
    for (std::size_t i = 0; i < blocks.size(); ++i) coded[i] = r.choice.fam->encode(blocks[i], r.choice.settings);
    const double e = seconds_since(e0);

    bytes out;
    double d = 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto d0 = clock_type::now();
        const models::decode_result res = r.choice.fam->decode(coded[i], blocks[i].size(), r.choice.settings, out);
        d += seconds_since(d0);
        if (!res.ok || out != blocks[i]) {
            std::fprintf(stderr, "%s: block %zu does not decode: %s\n", format_model_choice(r.choice).c_str(), i,
                         res.ok ? "wrong bytes" : res.message.c_str());
            return false;
        }
        total += coded[i].size();
    }
    r.coded = total;
    r.encode_s = std::min(r.encode_s, e);
    r.decode_s = std::min(r.decode_s, d);
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: ari_models_bench [-b MIB] [-r RUNS] FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t block_mib = 4;
    int runs = 3;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "-b" || a == "-r") && i + 1 < argc) {
            const long v = std::strtol(argv[++i], nullptr, 10);
            if (v < 1 || (a == "-b" && v > 1024)) return usage();
            if (a == "-b") block_mib = static_cast<std::size_t>(v);
            else runs = static_cast<int>(v);
        } else if (!path && a[0] != '-') {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path) return usage();

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ari_models_bench: cannot read %s\n", path);
        return 1;
    }
    const bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t block_bytes = std::min(block_mib << 20, models::MAX_BLOCK_BYTES);

    std::vector<bytes> blocks;
    const auto s0 = clock_type::now();
    for (std::size_t at = 0; at < file.size(); at += block_bytes) {
        const std::size_t n = std::min(block_bytes, file.size() - at);
        blocks.push_back(bwt::forward_bwt({file.data() + at, n}).data);
    }
    const double sort_s = seconds_since(s0);
    const double mb = static_cast<double>(file.size()) / 1e6;

    std::vector<row> rows;
    rows.push_back({models::parse_model_choice("seed:adaptive")});
    for (const models::family* f : models::families()) {
        row r{{f, f->defaults()}};
        if (r.choice.fam != rows[0].choice.fam || r.choice.settings != rows[0].choice.settings) rows.push_back(r);
    }
    std::vector<bytes> coded(blocks.size());
    for (int run = 0; run < runs; ++run)
        for (row& r : rows)
            if (!run_once(r, blocks, coded)) return 1;

    std::printf("%s: %zu bytes in %zu blocks of %zu MiB; block sort %.2f s (%.1f MB/s), once; fastest of %d runs\n\n",
                path, file.size(), blocks.size(), block_mib, sort_s, mb / sort_s, runs);
    std::printf("| family | bytes | bits/byte | encode MB/s | decode MB/s | time / seed:adaptive's |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    const double base = rows[0].encode_s + rows[0].decode_s;
    for (const row& r : rows) {
        const double bpb = file.empty() ? 0 : 8.0 * static_cast<double>(r.coded) / static_cast<double>(file.size());
        std::printf("| %s | %llu | %.3f | %.1f | %.1f | %.3f |\n", format_model_choice(r.choice).c_str(),
                    static_cast<unsigned long long>(r.coded), bpb, mb / r.encode_s, mb / r.decode_s,
                    (r.encode_s + r.decode_s) / base);
    }
    return 0;
}
