// What a worker holds for a frame's blocks beyond the pipeline's buffers.
#include <algorithm>
#include <string_view>

#include "arz/stream.hpp"

namespace arz {

namespace {

// Each family's tables while it codes a block: the peak resident size of
// one thread coding or decoding a 64 KiB block less that of an empty frame
// (cm 8.5 MiB with all its parts; seed and mtf under 0.3 MiB), about doubled
// so that the families can grow a little without breaking the bound.
std::uint64_t family_table_bytes(std::string_view family) {
    if (family == "cm") return 16u << 20;
    return 1u << 20;
}

}  // namespace

std::uint64_t worker_bytes_per_byte(const frame_params& frame) {
    return frame.version == 2 && frame.block_sorted && frame.parts > 1 ? 7 : 6;
}

std::uint64_t model_table_bytes(const frame_params& frame) {
    std::uint64_t most = 0;
    if (frame.version == 1) return most;
    for (const auto& m : frame.models) most = std::max(most, family_table_bytes(m.fam->name()));
    return most;
}

}  // namespace arz
