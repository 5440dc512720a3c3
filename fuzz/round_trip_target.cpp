// The round-trip fuzz target: arbitrary bytes compressed and decompressed in
// memory under each of the four settings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/ari_file.hpp"
#include "fuzz_support.hpp"

namespace ari::fuzz {
namespace {

void round_trip(const variant_settings& s, std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> coded = ari_compress(s, input);
    check(coded.size() == ARI_HEADER_BYTES + FLUSH_BYTES + encoder_shifts(s, input),
          "ari file is 9 + shifts bytes");
    check(ari_length(coded) == input.size(), "length field holds the input size");
    check(coded[ARI_HEADER_BYTES] == 0x00, "coded data starts with 0x00");

    // The decoder must read every coded byte and no more.
    const auto model = std::make_unique<mix_model>();
    model_reset(*model, s);
    range_decoder<span_source> dec{
        .source = span_source{std::span(coded).subspan(ARI_HEADER_BYTES)}};
    std::vector<std::uint8_t> out;
    const auto status = decode_bytes(*model, dec, static_cast<std::uint32_t>(input.size()),
                                     [&](std::uint8_t b) { out.push_back(b); });
    check(status == decode_status::ok, "decodes ok");
    check(dec.source.overrun == 0 && dec.source.remaining() == 0, "consumed exactly the stream");
    check(std::equal(out.begin(), out.end(), input.begin(), input.end()), "output equals input");

    std::vector<std::uint8_t> library_out(3, 0xAA);
    check(ari_decompress(s, coded, library_out) == decode_status::ok, "ari_decompress is ok");
    check(library_out == out, "ari_decompress restores the input");

    // The last byte is the decoder's last read; one byte more is never read.
    coded.push_back(0x00);
    check(ari_decompress(s, coded, library_out) == decode_status::trailing_bytes,
          "an extra byte is trailing");
    coded.resize(coded.size() - 2);
    check(ari_decompress(s, coded, library_out) == decode_status::read_past_end,
          "a missing last byte is a read past the end");
}

}  // namespace
}  // namespace ari::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    for (const auto& s : ari::fuzz::settings_table) ari::fuzz::round_trip(s, input);
    return 0;
}
