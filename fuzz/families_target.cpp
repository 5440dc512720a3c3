// The families fuzz target: every model family's decoder on arbitrary
// bytes, and its round trip.
//
// Input layout: byte 0 chooses the family (modulo the table's size), bytes
// 1..2 a raw length of at most 65535 (little-endian), the rest is taken as
// coded data for that length, and also as a block to round-trip. Each
// family runs with its defaults. A decoder may refuse; it must not crash,
// overrun (the sanitizers see that), hang, or claim a wrong length.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.hpp"
#include "models/family.hpp"

namespace ari::fuzz {

void run_families_target(std::span<const std::uint8_t> input) {
    const auto table = models::families();
    if (input.size() < 3 || table.empty()) return;
    const models::family& f = *table[input[0] % table.size()];
    const std::size_t raw_length = input[1] | std::size_t{input[2]} << 8;
    const std::span<const std::uint8_t> rest = input.subspan(3);
    const models::values v = f.defaults();

    std::vector<std::uint8_t> out;
    const models::decode_result r = f.decode(rest, raw_length, v, out);
    check(!r.ok || out.size() == raw_length, "a decode that succeeds gives the length asked for");
    check(r.ok || !r.message.empty(), "a refusal says why");

    const std::vector<std::uint8_t> coded = f.encode(rest, v);
    std::vector<std::uint8_t> back(5, 0xAA);
    const models::decode_result again = f.decode(coded, rest.size(), v, back);
    check(again.ok, "its own output decodes");
    check(back.size() == rest.size() && std::equal(back.begin(), back.end(), rest.begin()), "round trip");
}

}  // namespace ari::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ari::fuzz::run_families_target({data, size});
    return 0;
}
