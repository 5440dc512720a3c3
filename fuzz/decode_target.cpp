#include "decode_target.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "codec/ari_file.hpp"
#include "fuzz_support.hpp"

namespace ari::fuzz {

std::optional<decode_status> run_decode_target(std::span<const std::uint8_t> input) {
    const variant_settings& s = settings_for(input.empty() ? 0 : input[0]);
    const auto ari = input.subspan(input.empty() ? 0 : 1);
    std::vector<std::uint8_t> library_out(3, 0xAA);  // must be replaced, not appended to

    const auto length = ari_length(ari);
    if (!length) {
        check(ari_decompress(s, ari, library_out) == decode_status::short_header,
              "fewer than four bytes is a short header");
        check(library_out.empty(), "nothing decoded from a short header");
        return decode_status::short_header;
    }

    // The library's decode loop, stopped at the cap.
    const std::uint32_t count = std::min(*length, DECODE_SYMBOL_CAP);
    const auto model = std::make_unique<mix_model>();
    model_reset(*model, s);
    range_decoder<span_source> dec{.source = span_source{ari.subspan(ARI_HEADER_BYTES)}};
    std::vector<std::uint8_t> out;
    decode_status status = decode_bytes(*model, dec, count, [&](std::uint8_t b) { out.push_back(b); });
    check(out.size() <= count, "no more symbols than asked for");
    check((status == decode_status::read_past_end) == (dec.source.overrun != 0),
          "a read past the end is reported, and only then");
    check(status != decode_status::ok || out.size() == count, "ok decodes every symbol");
    check(status != decode_status::target_out_of_range || out.size() < count,
          "a bad target stops before its symbol");

    const bool capped = status == decode_status::ok && count < *length;
    if (status == decode_status::ok && !capped && dec.source.remaining() != 0)
        status = decode_status::trailing_bytes;

    // Damage stops the full decode at the same symbol, so the library's run is
    // bounded too; only an undamaged decode cut by the cap could go on.
    if (!capped) {
        check(ari_decompress(s, ari, library_out) == status, "status is ari_decompress's");
        check(library_out == out, "bytes are ari_decompress's");
    }

    // The decoder's range follows the encoder's for the same symbols, so it
    // has read exactly the 5 + shifts bytes the encoder writes for `out`.
    const std::uint64_t read = FLUSH_BYTES + encoder_shifts(s, out);
    const std::uint64_t available = ari.size() - ARI_HEADER_BYTES;
    if (capped || status == decode_status::target_out_of_range)
        check(read <= available, "stopped within the data");
    else if (status == decode_status::ok)
        check(read == available, "ok reads every byte");
    else if (status == decode_status::trailing_bytes)
        check(read < available, "trailing bytes are left unread");
    else
        check(read > available, "a read past the end needed more bytes");
    if (capped) return std::nullopt;
    return status;
}

}  // namespace ari::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ari::fuzz::run_decode_target(std::span<const std::uint8_t>(data, size));
    return 0;
}
