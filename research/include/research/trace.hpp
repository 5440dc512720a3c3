// Where on a file each model wins: per block, the exact coded cost of every
// byte under each settings, from the frequencies the coder was given, and
// the adaptive weight along the file.
//
// What adds up to what, for one settings over n bytes coded into an ari file
// of 4 + 5 + N bytes (N normalisation shifts, then the 5-byte flush):
// - ideal_bits L = sum over bytes of log2(total / freq): the sum of the
//   per-block costs.
// - coder_bits C = sum over bytes of log2(range before / range after), the
//   range counted in units that shrink by 256 per shift: what the coder
//   really spent. Each byte's range becomes at most range * freq / total
//   (the floors and the +1 only take away), so L <= C; the final range lies
//   in [2^24, 2^32), so 8N <= C < 8N + 8.
// - Hence L - 8 < 8N <= L + E, E = C - L being the coder's rounding loss:
//   each byte loses below -log2(1 - 2 total / (2^24 freq)) bits, under 0.001
//   bits at the built-in totals (<= 4987), and in practice far less
//   (kjv768bwt: E is 0.24 to 0.35 bits for the whole file under each of the
//   four built-in settings).
// So the per-block costs add up to the coded bytes minus header and flush
// to within one byte below and E/8 above.
//
// Read by context: in a block-sorted file each position belongs to the
// context of its sorted suffix, the byte that follows it in the text. The
// suffixes are sorted, so their first bytes form the sorted first column:
// each byte value over as many positions as the file holds it, in ascending
// order. The byte counts give these regions without the original text.
// (arilab bwt writes divbwt's output, which leaves out the row of the end of
// the text: there the regions are exact from the primary index on, and
// before it each position's context is that of the one before it, position
// 0 following the end of the text; a shift of one byte.)
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/byte_io.hpp"
#include "codec/mix_model.hpp"
#include "codec/range_coder.hpp"
#include "ari/variant_settings.hpp"
#include "models/model_choice.hpp"

namespace ari::research {

inline constexpr std::uint32_t DEFAULT_TRACE_BLOCK = 4096;

// The weight (as a fraction of WEIGHT_ONE) with which a block's bytes were
// coded: its least, mean and greatest value.
struct weight_span {
    double min, mean, max;
};

// The positions [begin, end) of a block-sorted file whose context is `byte`.
struct context_region {
    std::uint8_t byte;
    std::uint64_t begin, end;
    bool operator==(const context_region&) const = default;
};

// The sorted first column from the byte counts: one region per byte value
// that occurs, in ascending order, together covering the file.
std::vector<context_region> context_regions(std::span<const std::uint8_t> block_sorted);

struct variant_trace {
    variant_settings settings;
    std::vector<double> block_bits;  // ideal bits per block (the last may be short)
    std::vector<weight_span> weight;  // per block when settings.adaptive, else empty
    std::array<double, 256> context_bits{};  // ideal bits per context byte (see context_regions)
    double ideal_bits = 0;            // L, the sum of block_bits
    double coder_bits = 0;            // C
    std::uint64_t shifts = 0;         // N: the coded stream is N + 5 bytes
};

// A model family's costs over the same blocks and contexts as a
// variant_trace, from the family's code lengths (its ideal bits).
struct family_trace {
    std::string label;  // the model string
    std::vector<double> block_bits;
    std::array<double, 256> context_bits{};
    double ideal_bits = 0;
};

struct trace_result {
    std::uint64_t input_bytes = 0;
    std::uint32_t block_size = DEFAULT_TRACE_BLOCK;
    std::vector<variant_trace> variants;
    std::vector<context_region> contexts;  // context_regions(input)
    std::vector<family_trace> families{};  // model families' costs, when asked for (trace_family)

    std::size_t block_count() const {
        return static_cast<std::size_t>((input_bytes + block_size - 1) / block_size);
    }
    std::uint32_t block_bytes(std::size_t i) const {
        const std::uint64_t start = std::uint64_t{i} * block_size;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(block_size, input_bytes - start));
    }
};

// One settings over input with any model that gives the plain model's
// frequencies (model_reset / model_mix / model_cumulative / model_update by
// argument-dependent lookup, and a `weight` member). Requires block >= 1.
template <class Model>
variant_trace trace_variant_with(const variant_settings& settings, std::span<const std::uint8_t> input,
                                 std::uint32_t block) {
    variant_trace t{settings, {}, {}, {}, 0, 0, 0};
    const std::vector<context_region> regions = context_regions(input);
    std::size_t region = 0;
    const auto model = std::make_unique<Model>();
    model_reset(*model, settings);
    range_encoder<counting_sink> enc{};
    const double range_units_start = std::log2(static_cast<double>(enc.range));
    double block_sum = 0;
    weight_span w{1, 0, 0};
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double weight = static_cast<double>(model->weight) / WEIGHT_ONE;
        w.min = std::min(w.min, weight);
        w.max = std::max(w.max, weight);
        w.mean += weight;
        const std::uint32_t total = model_mix(*model);
        const auto s = model_cumulative(*model, input[i]);
        const double bits = std::log2(static_cast<double>(total)) - std::log2(static_cast<double>(s.upper - s.cum));
        block_sum += bits;
        while (i >= regions[region].end) ++region;
        t.context_bits[regions[region].byte] += bits;
        rc_encode(enc, s.cum, s.upper - s.cum, total);
        model_update(*model, input[i]);
        const std::size_t done = i + 1;
        if (done % block == 0 || done == input.size()) {
            t.block_bits.push_back(block_sum);
            t.ideal_bits += block_sum;
            if (settings.adaptive) {
                const std::size_t n = (done - 1) % block + 1;
                w.mean /= static_cast<double>(n);
                t.weight.push_back(w);
            }
            block_sum = 0;
            w = {1, 0, 0};
        }
    }
    t.shifts = enc.shifts;
    t.coder_bits = range_units_start - std::log2(static_cast<double>(enc.range)) + 8.0 * static_cast<double>(enc.shifts);
    return t;
}

// Requires block >= 1.
family_trace trace_family(const models::model_choice& m, std::span<const std::uint8_t> input, std::uint32_t block);

// Every settings over input with the plain model, the settings side by side
// on the machine's cores. Throws std::invalid_argument for block 0.
trace_result trace(std::span<const std::uint8_t> input, std::span<const variant_settings> settings,
                   std::uint32_t block = DEFAULT_TRACE_BLOCK);

}  // namespace ari::research
