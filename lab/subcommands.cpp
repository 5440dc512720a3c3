#include "subcommand.hpp"

namespace arilab {

std::span<const subcommand> subcommands() {
    static const subcommand all[] = {
        {"bwt", "block-sort a file with libdivsufsort's divbwt; print the primary index", attach_bwt},
        {"unbwt", "undo bwt, given the primary index", attach_unbwt},
        {"compress", "write the ari file that program ari_NAME writes", attach_compress},
        {"decompress", "restore a file from an ari file", attach_decompress},
        {"compare", "sizes, speeds and entropies of the variants side by side", attach_compare},
    };
    return all;
}

}  // namespace arilab
