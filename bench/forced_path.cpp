// ari_forced_path PATH PROGRAM: the round trip of ari_PROGRAM (adaptive,
// blend, order1 or order0) with the model path PATH (plain, portable or
// avx2) forced, in the current directory. Exit status as the programs',
// or 3 for a bad argument or a path this machine cannot run.
#include <cstdio>
#include <cstring>

#include "codec/model_path.hpp"
#include "ari/settings_string.hpp"
#include "round_trip.hpp"

int main(int argc, char** argv) {
    using namespace ari;
    if (argc != 3) {
        std::fprintf(stderr, "usage: ari_forced_path plain|portable|avx2 %s\n", builtin_names("|").c_str());
        return 3;
    }
    const model_path paths[] = {model_path::plain, model_path::portable, model_path::avx2};
    const model_path* path = nullptr;
    for (const model_path& p : paths)
        if (std::strcmp(argv[1], model_path_name(p)) == 0) path = &p;
    for (const auto& p : builtin_variants) {
        if (argv[2] != p.name) continue;
        if (path == nullptr || !force_model_path(*path)) {
            std::fprintf(stderr, "ari_forced_path: %s: no such path on this machine\n", argv[1]);
            return 3;
        }
        return round_trip(p.settings);
    }
    std::fprintf(stderr, "ari_forced_path: %s: no such program\n", argv[2]);
    return 3;
}
