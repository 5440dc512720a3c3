#include "research/trace.hpp"

#include <thread>

namespace ari::research {

trace_result trace(std::span<const std::uint8_t> input, std::span<const variant_settings> settings,
                   std::uint32_t block) {
    if (block == 0) throw std::invalid_argument("trace block size must be at least 1 byte");
    trace_result r{input.size(), block, std::vector<variant_trace>(settings.size())};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < settings.size(); ++i)
        threads.emplace_back([&, i] { r.variants[i] = trace_variant_with<mix_model>(settings[i], input, block); });
    for (auto& t : threads) t.join();
    return r;
}

}  // namespace ari::research
