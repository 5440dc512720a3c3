/*
 * Runs weight_step_with with plain truncating integer division as its quotient function, so no
 * total passed to that function may be zero.
 */
#include "codec/weight_adapt.hpp"

namespace ari {

std::uint16_t weight_step(const weight_params& params, std::uint16_t weight, std::uint32_t count0,
                          std::uint32_t total0, std::uint32_t count1, std::uint32_t total1) {
    return weight_step_with(params, weight, count0, total0, count1, total1,
                            [](std::uint32_t x, std::uint32_t total) { return x / total; });
}

}  // namespace ari
