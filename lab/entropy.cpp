/*
 * Estimates from byte counts how small a static model could code the data, through row_bits, and
 * how much describing that model would cost, through counts_bits. Sums are kept in bits and
 * divided by 8 at the end, so results can be fractions of a byte.
 */
#include "entropy.hpp"

#include <cmath>
#include <vector>

namespace arilab {

namespace {

// sum n_i * log2(total / n_i) over one row of counts, in bits.
double row_bits(const std::uint64_t* counts, std::uint64_t total) {
    double bits = 0;
    // A zero count must be skipped: total / 0 is infinite, and 0 times that is NaN. Counts 3 and 1
    // of 4 give 3 * 0.415 + 1 * 2 = 3.245 bits.
    for (int b = 0; b < 256; ++b)
        if (counts[b] != 0)
            bits += static_cast<double>(counts[b]) *
                    std::log2(static_cast<double>(total) / static_cast<double>(counts[b]));
    return bits;
}

// log2 C(n+255, 255): the number of ways n bytes can fall into 256 counts.
double counts_bits(std::uint64_t n) {
    const double x = static_cast<double>(n);
    // lgamma(k + 1) is ln k!, so no huge factorial is formed; n = 1 gives log2 256 = 8 bits.
    return (std::lgamma(x + 256) - std::lgamma(x + 1) - std::lgamma(256.0)) / std::log(2.0);
}

}  // namespace

double order0_model_bytes(std::span<const std::uint8_t> data) { return counts_bits(data.size()) / 8; }

double order1_model_bytes(std::span<const std::uint8_t> data) {
    // Without this return an empty input would be charged 8 bits for a last byte it lacks.
    if (data.empty()) return order0_model_bytes(data);
    std::uint64_t totals[256] = {};
    std::uint8_t context = 0;
    for (const std::uint8_t b : data) {
        ++totals[context];
        context = b;
    }
    double bits = counts_bits(data.size()) + 8;
    for (const std::uint64_t n : totals) bits += counts_bits(n);
    return bits / 8;
}

double order0_entropy_bytes(std::span<const std::uint8_t> data) {
    std::uint64_t counts[256] = {};
    for (const std::uint8_t b : data) ++counts[b];
    return row_bits(counts, data.size()) / 8;
}

double order1_entropy_bytes(std::span<const std::uint8_t> data) {
    std::vector<std::uint64_t> counts(256 * 256, 0);
    std::uint64_t totals[256] = {};
    std::uint8_t context = 0;
    for (const std::uint8_t b : data) {
        ++counts[context * 256u + b];
        ++totals[context];
        context = b;
    }
    double bits = 0;
    // A context that never occurs has only zero counts and adds nothing.
    for (unsigned c = 0; c < 256; ++c) bits += row_bits(&counts[c * 256u], totals[c]);
    return bits / 8;
}

}  // namespace arilab
