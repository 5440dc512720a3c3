// The cm family on block-sorted data: coded size and coder speed.
//
//   ari_cm_bench FILE [--prefix BYTES] [--block BYTES] [--form fast|reference]
//                [--kernel avx2|portable] [--cache DIR] [--model MODEL]
//                [--no-decode] [--sorted]
//
// Takes the first --prefix bytes of FILE (all of it by default), block-sorts
// them in blocks of --block bytes (4 MiB) with the tree's forward_bwt, and
// codes every transformed block with the family's coder on one thread,
// then decodes and compares. Prints the total coded size (coded blocks
// alone: no primary indexes or lengths) and MB/s (10^6 input bytes per
// second) of each direction, timed over the coder alone. With --cache the
// transformed blocks are kept in DIR and read back on later runs. With
// --sorted FILE is taken as block-sorted already and coded as it is.
// --form reference codes with the plain model (slow; for comparison),
// --kernel forces one of the fast coder's kernels.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bwt/block_sort.hpp"
#include "cm/cm_family.hpp"
#include "cm/fast_coder.hpp"
#include "cm/reference_model.hpp"
#include "models/model_choice.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
using clock_type = std::chrono::steady_clock;

bytes read_all(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    bytes data(std::istreambuf_iterator<char>(in), {});
    if (data.size() > limit) data.resize(limit);
    return data;
}

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--prefix N] [--block N] [--form fast|reference] "
                             "[--kernel avx2|portable] [--cache DIR] [--model MODEL] [--no-decode] [--sorted]\n",
                     argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    std::size_t prefix = SIZE_MAX, block = std::size_t{4} << 20;
    std::string form = "fast", cache, model_text = "cm";
    bool decode = true, sorted = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--prefix") prefix = std::stoull(value());
        else if (a == "--block") block = std::stoull(value());
        else if (a == "--form") form = value();
        else if (a == "--cache") cache = value();
        else if (a == "--model") model_text = value();
        else if (a == "--no-decode") decode = false;
        else if (a == "--sorted") sorted = true;
        else if (a == "--kernel") {
            const std::string k = value();
            if (!ari::models::cm::force_kernel(k == "portable" ? ari::models::cm::kernel::portable
                                                                : ari::models::cm::kernel::avx2)) {
                std::fprintf(stderr, "kernel %s not available here\n", k.c_str());
                return 2;
            }
        }
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    const ari::models::model_choice m = ari::models::parse_model_choice(model_text);
    const ari::models::cm::settings s = ari::models::cm_family::settings_of(m.settings);

    const bytes data = read_all(path, prefix);
    std::vector<bytes> blocks;
    for (std::size_t at = 0; at < data.size(); at += block) {
        const std::size_t n = std::min(block, data.size() - at);
        const std::string name = cache.empty() ? "" : cache + "/bwt." + std::to_string(data.size()) + "." +
                                                           std::to_string(block) + "." + std::to_string(at);
        if (sorted) {
            blocks.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
            continue;
        }
        if (!name.empty()) {
            bytes cached = read_all(name, SIZE_MAX);
            if (cached.size() == n) {
                blocks.push_back(std::move(cached));
                continue;
            }
        }
        blocks.push_back(ari::bwt::forward_bwt({data.data() + at, n}).data);
        if (!name.empty()) std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(blocks.back().data()),
                                                                       static_cast<std::streamsize>(n));
    }

    std::size_t coded_total = 0;
    double enc_s = 0, dec_s = 0;
    bool ok = true;
    for (const bytes& b : blocks) {
        auto t = clock_type::now();
        const bytes coded = form == "reference" ? ari::models::cm::reference_encode(b, s)
                                                : ari::models::cm::fast_encode(b, s);
        enc_s += seconds_since(t);
        coded_total += coded.size();
        if (!decode) continue;
        bytes back;
        t = clock_type::now();
        const bool decoded = form == "reference" ? ari::models::cm::reference_decode(coded, b.size(), s, back)
                                                 : ari::models::cm::fast_decode(coded, b.size(), s, back) == ari::models::cm::decode_outcome::ok;
        dec_s += seconds_since(t);
        if (!decoded || back != b) ok = false;
    }
    const double mb = static_cast<double>(data.size()) / 1e6;
    std::printf("%s block %zu: %zu -> %zu bytes (%.4f bpc), encode %.2f MB/s", model_text.c_str(), block, data.size(),
                coded_total, 8.0 * static_cast<double>(coded_total) / static_cast<double>(data.size()),
                mb / enc_s);
    if (decode) std::printf(", decode %.2f MB/s%s", mb / dec_s, ok ? "" : "  ROUND TRIP FAILED");
    std::printf("\n");
    return ok ? 0 : 1;
}
