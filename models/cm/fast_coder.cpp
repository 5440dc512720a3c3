// The portable kernel, and the choice between it and AVX2.
#include "fast_coder.hpp"

#include <atomic>
#include <cmath>

#include "codec/model_path.hpp"
#include "kernels.hpp"

#include "fast_model.hpp"

namespace ari::models::cm {

namespace {

// The mixer arithmetic on plain arrays, with the same static functions as avx2_ops so that one
// kernel source serves both. Rounding and clamping here must match that version exactly, or
// streams would differ between machines.
struct portable_ops {
    using lanes = std::array<std::int32_t, fast::LANES>;
    // The unused lanes are 0: they add nothing to the dot product, and their learning step is
    // 32768 >> 16 = 0, so their weights stay put.
    static lanes inputs(int x0, int x1, int x2, int x3, int x4, int x5) { return {x0, x1, x2, x3, x4, x5, BIAS, 0}; }
    static lanes flag_inputs(int x0, int x1, int x2, int x3, int x4) { return {x0, x1, x2, x3, x4, BIAS, 0, 0}; }
    static lanes final_inputs(int y0, int y1) { return {y0, y1, BIAS, 0, 0, 0, 0, 0}; }
    static int dot(const std::int32_t* w, const lanes& x) {
        // Summed in 64 bits and shifted once at the end; shifting each product would round
        // differently.
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < fast::LANES; ++i) sum += std::int64_t{w[i]} * x[i];
        return clamp_logit(static_cast<int>(sum >> 16));
    }
    static void learn(std::int32_t* w, const lanes& x, int e) {
        // Adding 32768 rounds to nearest: a product of 40000 gives a step of 1, one of 30000 gives
        // 0.
        for (std::size_t i = 0; i < fast::LANES; ++i)
            w[i] = std::clamp(w[i] + ((x[i] * e + 32768) >> 16), -WEIGHT_LIMIT, WEIGHT_LIMIT);
    }
};

}  // namespace

#define ARI_CM_OPS portable_ops
#define ARI_CM_KERNEL portable_kernel
#include "kernel_entries.inc"

namespace {

// Set up at first use, which C++ makes thread-safe, and atomic because force_kernel may change it
// while others read.
std::atomic<kernel>& chosen() {
    static std::atomic<kernel> k{kernel_available(kernel::avx2) ? kernel::avx2 : kernel::portable};
    return k;
}

const kernel_entries& entries() { return chosen().load() == kernel::avx2 ? avx2_kernel : portable_kernel; }

}  // namespace

bool kernel_available(kernel k) { return k == kernel::portable || model_path_available(model_path::avx2); }

// Checks before storing, so the choice never names a kernel that is unavailable here.
bool force_kernel(kernel k) {
    if (!kernel_available(k)) return false;
    chosen().store(k);
    return true;
}

kernel current_kernel() { return chosen().load(); }

std::vector<std::uint8_t> fast_encode(std::span<const std::uint8_t> block, const settings& s) {
    return entries().encode(block, s);
}

decode_outcome fast_decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const settings& s,
                           std::vector<std::uint8_t>& out) {
    return entries().decode(coded, raw_length, s, out);
}

std::vector<std::uint16_t> fast_probabilities(std::span<const std::uint8_t> block, const settings& s) {
    std::vector<std::uint16_t> out;
    // A starting size only: a byte with a flag and 8 bits makes 9 decisions, and the vector then
    // grows.
    out.reserve(block.size() * 8);
    entries().trace(block, s, [&](std::size_t, int, int p) { out.push_back(static_cast<std::uint16_t>(p)); });
    return out;
}

std::vector<double> fast_code_lengths(std::span<const std::uint8_t> block, const settings& s) {
    std::vector<double> bits(block.size());
    entries().trace(block, s, [&](std::size_t at, int bit, int p) {
        // Adds up the decisions of one byte, each costing -log2 of the probability given to the
        // bit that occurred. With p at a quarter of PROB_ONE, a 1 costs 2 bits and a 0 about
        // 0.415.
        bits[at] -= std::log2(static_cast<double>(bit ? p : PROB_ONE - p) / PROB_ONE);
    });
    return bits;
}

}  // namespace ari::models::cm
