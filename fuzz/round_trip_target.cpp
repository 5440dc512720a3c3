// The round-trip fuzz target: arbitrary bytes compressed and decompressed in
// memory under each of the four settings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ari/ari_file.hpp"
#include "fuzz_support.hpp"

namespace ari::fuzz {
namespace {

void round_trip(const variant_settings& s, std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> coded = ari_compress(s, input);
    check(coded.size() == ARI_HEADER_BYTES + FLUSH_BYTES + encoder_shifts(s, input),
          "ari file is 9 + shifts bytes");
    check(ari_length(coded) == input.size(), "length field holds the input size");
    check(coded[ARI_HEADER_BYTES] == 0x00, "coded data starts with 0x00");

    // ok means every coded byte was read and none past the end.
    std::vector<std::uint8_t> out(3, 0xAA);  // must be replaced, not appended to
    check(ari_decompress(s, coded, out) == decode_status::ok, "decodes ok");
    check(std::equal(out.begin(), out.end(), input.begin(), input.end()), "output equals input");

    // The last byte is the decoder's last read; one byte more is never read.
    const std::span<const std::uint8_t> shorter(coded.data(), coded.size() - 1);
    check(ari_decompress(s, shorter, out) == decode_status::read_past_end,
          "a missing last byte is a read past the end");
    coded.push_back(0x00);
    check(ari_decompress(s, coded, out) == decode_status::trailing_bytes,
          "an extra byte is trailing");
    check(std::equal(out.begin(), out.end(), input.begin(), input.end()),
          "trailing: every symbol decoded");
}

}  // namespace
}  // namespace ari::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    for (const auto& v : ari::builtin_variants) ari::fuzz::round_trip(v.settings, input);
    return 0;
}
