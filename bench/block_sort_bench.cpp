// The block sort's speed: forward_bwt and inverse_bwt on blocks of a file.
//
//   ari_block_sort_bench FILE [--block BYTES] [--blocks N] [--repeat R] [--parts LIST]
//
// Cuts the first N blocks of --block bytes (4 MiB; 3 blocks) from FILE and,
// for each number of pieces in LIST (1,2,4,8), times forward_bwt and
// inverse_bwt on every block, R times (5), keeping the fastest run of each
// block. libdivsufsort's divbwt and divsufsort alone are timed the same
// way beside them.
// Prints seconds per block, averaged over the blocks, and fails when a
// block does not come back or the transform differs from divbwt's.
#include <divsufsort.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bwt/block_sort.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using clock_type = std::chrono::steady_clock;

// The fastest of `repeat` runs of f, in seconds.
double fastest(unsigned repeat, const std::function<void()>& f) {
    double best = std::numeric_limits<double>::infinity();
    for (unsigned r = 0; r < repeat; ++r) {
        const auto t = clock_type::now();
        f();
        best = std::min(best, std::chrono::duration<double>(clock_type::now() - t).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--block BYTES] [--blocks N] [--repeat R] [--parts LIST]\n", argv[0]);
        return 2;
    }
    std::size_t block = std::size_t{4} << 20, count = 3;
    unsigned repeat = 5;
    std::vector<unsigned> part_counts{1, 2, 4, 8};
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const std::string v = i + 1 < argc ? argv[++i] : "";
        if (a == "--block") block = std::stoull(v);
        else if (a == "--blocks") count = std::stoull(v);
        else if (a == "--repeat") repeat = static_cast<unsigned>(std::stoul(v));
        else if (a == "--parts") {
            part_counts.clear();
            std::istringstream list(v);
            for (std::string p; std::getline(list, p, ',');) part_counts.push_back(static_cast<unsigned>(std::stoul(p)));
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    const bytes file(std::istreambuf_iterator<char>(in), {});
    std::vector<bytes> blocks;
    for (std::size_t at = 0; at < file.size() && blocks.size() < count; at += block)
        blocks.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), at + block)));
    if (blocks.empty()) {
        std::fprintf(stderr, "%s: no data\n", argv[1]);
        return 2;
    }

    bool ok = true;
    double divbwt_s = 0, divsufsort_s = 0;
    std::vector<bytes> reference;
    std::vector<std::uint32_t> primaries;
    for (const bytes& b : blocks) {
        bytes u(b.size());
        std::vector<saidx_t> work(b.size());
        saidx_t primary = 0;
        divbwt_s += fastest(repeat, [&] {
            primary = divbwt(b.data(), u.data(), work.data(), static_cast<saidx_t>(b.size()));
        });
        divsufsort_s += fastest(repeat, [&] { divsufsort(b.data(), work.data(), static_cast<saidx_t>(b.size())); });
        reference.push_back(std::move(u));
        primaries.push_back(static_cast<std::uint32_t>(primary));
    }
    const auto per_block = [&](double total) { return total / static_cast<double>(blocks.size()); };
    std::printf("%zu blocks of %zu bytes, fastest of %u runs, seconds per block\n", blocks.size(), block, repeat);
    std::printf("divbwt alone      %.4f\ndivsufsort alone  %.4f\n", per_block(divbwt_s), per_block(divsufsort_s));
    for (const unsigned parts : part_counts) {
        double forward_s = 0, inverse_s = 0;
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            ari::bwt::bwt_result sorted;
            forward_s += fastest(repeat, [&] { sorted = ari::bwt::forward_bwt(blocks[k], parts); });
            bytes back;
            inverse_s += fastest(repeat, [&] {
                back = ari::bwt::inverse_bwt(sorted.data, sorted.primary_index, sorted.part_rows);
            });
            if (back != blocks[k] || sorted.data != reference[k] || sorted.primary_index != primaries[k]) ok = false;
        }
        std::printf("parts %u  forward %.4f  inverse %.4f\n", parts, per_block(forward_s), per_block(inverse_s));
    }
    if (!ok) std::printf("MISMATCH: a block did not come back, or differs from divbwt's\n");
    return ok ? 0 : 1;
}
