// One (input, variant) measurement of compare: coded size, round trip and
// speeds, all in memory. Each direction runs once untimed as a warm-up, then
// repeatedly until at least min_seconds of timed runs (and at least one) have
// passed; the best run counts, as the one least disturbed by the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codec/decode_status.hpp"
#include "codec/variant_settings.hpp"

namespace arilab {

struct measurement {
    std::uint64_t input_bytes;
    std::uint64_t coded_bytes;  // the whole ari file, header included
    double compress_seconds;    // best timed run
    double decompress_seconds;
    ari::decode_status status;  // of the verifying decode
    // The first offset at which the decoded bytes differ from the input (the
    // shorter length when one is a prefix of the other); empty when equal.
    std::optional<std::uint64_t> first_difference;

    bool round_trip_ok() const { return status == ari::decode_status::ok && !first_difference; }
};

// Requires input.size() <= ari::MAX_INPUT_BYTES and min_seconds >= 0.
measurement measure(const ari::variant_settings& settings, std::span<const std::uint8_t> input,
                    double min_seconds);

// The first differing offset of two byte strings, as in measurement.
std::optional<std::uint64_t> first_difference(std::span<const std::uint8_t> a,
                                              std::span<const std::uint8_t> b);

}  // namespace arilab
