/*
 * Holds the one table that ties each subcommand's name and help line to the function that declares
 * its options and returns its run.
 */
#include "subcommand.hpp"

namespace arilab {

std::span<const subcommand> subcommands() {
    // Static because the returned span only refers to the array, which must outlive the call. The
    // span takes its length from the array, so a new entry needs no count updated.
    static const subcommand all[] = {
        {"bwt", "block-sort a file with libdivsufsort's divbwt; print the primary index", attach_bwt},
        {"unbwt", "undo bwt, given the primary index", attach_unbwt},
        {"compress", "write the ari file of a built-in variant (as program ari_NAME) or of custom settings", attach_compress},
        {"decompress", "restore a file from an ari file", attach_decompress},
        {"compare", "sizes and speeds of the variants beside bzip2, bzip3, xz, zstd, brotli and gzip, timed alike", attach_compare},
        {"trace", "coded cost per block of a file under each variant, and the adaptive weight, as CSV or SVG", attach_trace},
        {"tune", "search the settings that code the given files smallest", attach_tune},
        {"merge", "merge the json of compare's or tune --evaluate's shards into the report of one run", attach_merge},
    };
    return all;
}

}  // namespace arilab
