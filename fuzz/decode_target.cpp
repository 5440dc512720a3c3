#include "decode_target.hpp"

#include <algorithm>
#include <vector>

#include "ari/ari_file.hpp"
#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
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

    // The plain model's decode loop, stopped at the cap; ari_decompress
    // runs the fast one. A decode that the cap cut short leaves coded
    // bytes, which the loop reports as trailing.
    const std::uint32_t count = std::min(*length, DECODE_SYMBOL_CAP);
    span_reader in{ari.subspan(ARI_HEADER_BYTES)};
    std::vector<std::uint8_t> out;
    vector_writer writer{&out};
    const decode_report report = coding_loops_for(s, model_path::plain).decode(s, count, in.input(), writer.output());
    decode_status status = report.status;
    const std::uint64_t available = ari.size() - ARI_HEADER_BYTES;
    check(out.size() <= count && report.decoded == out.size(), "no more symbols than asked for");
    check((status == decode_status::read_past_end) == (report.position > available),
          "a read past the end is reported, and only then");
    check(status != decode_status::ok || out.size() == count, "ok decodes every symbol");
    check(status != decode_status::target_out_of_range || out.size() < count,
          "a bad target stops before its symbol");

    // The fast loop of the current path under the same cap, step for step.
    span_reader fast_in{ari.subspan(ARI_HEADER_BYTES)};
    std::vector<std::uint8_t> fast_out;
    vector_writer fast_writer{&fast_out};
    const decode_report fast = coding_loops_for(s).decode(s, count, fast_in.input(), fast_writer.output());
    check(fast.status == report.status && fast.position == report.position, "the fast loop ends as the plain one");
    check(fast_out == out, "the fast loop decodes the plain one's bytes");

    const bool capped = count < *length && (status == decode_status::ok || status == decode_status::trailing_bytes);
    if (capped) status = decode_status::ok;

    // Damage stops the full decode at the same symbol, so the library's run is
    // bounded too; only an undamaged decode cut by the cap could go on.
    if (!capped) {
        check(ari_decompress(s, ari, library_out) == status, "status is ari_decompress's");
        check(library_out == out, "bytes are ari_decompress's");
    }

    // The decoder's range follows the encoder's for the same symbols, so it
    // has read exactly the 5 + shifts bytes the encoder writes for `out`.
    const std::uint64_t read = FLUSH_BYTES + encoder_shifts(s, out);
    check(read == report.position, "the decoder read what the encoder wrote");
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
