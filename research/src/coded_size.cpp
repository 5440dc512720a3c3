/*
 * Binds the counting coder to mix_model, the plain model, for callers.
 */
#include "research/coded_size.hpp"

namespace ari::research {

std::uint64_t coded_size(const variant_settings& settings, std::span<const std::uint8_t> input) {
    return coded_size_with<mix_model>(settings, input);
}

}  // namespace ari::research
