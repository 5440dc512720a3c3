// A model family: a way of coding a block of bytes, with named integer
// parameters. Every family declares its parameters with exact ranges and
// defaults, so that model strings, the parameter search, traces and container
// formats treat all families alike. Adding a family is one folder under
// models/ and one line in the table of families.cpp.
//
// Contract of every family:
//   - encode(block, v) and decode(coded, block.size(), v) give back `block`
//     exactly, for every block of up to MAX_BLOCK_BYTES and every value set
//     that check() accepts;
//   - decode never reads outside `coded`, never writes more than
//     `raw_length` bytes, always ends (every step consumes input or produces
//     output), and reports damage rather than trusting its input;
//   - code_lengths(block, v)[i] is the cost in bits of byte i as encode
//     codes it (its sum is within a few bytes of encode's output).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ari::models {

// The largest block any family must code (the block sort's limit too).
inline constexpr std::size_t MAX_BLOCK_BYTES = std::size_t{1} << 30;

struct parameter {
    std::string_view name;   // lowercase, [a-z0-9_]
    std::int64_t min;
    std::int64_t max;        // inclusive
    std::int64_t fallback;   // the default, within min..max
    std::string_view about;  // one line for --help and docs
};

// One value per declared parameter, in declaration order.
using values = std::vector<std::int64_t>;

// A named value set, as the seed family's adaptive or blend.
struct preset {
    std::string_view name;
    values settings;
};

struct decode_result {
    bool ok = true;
    std::string message;  // when !ok: what is wrong ("damaged", "truncated", ...)
};

class family {
public:
    virtual ~family() = default;
    virtual std::string_view name() const = 0;
    // A paragraph: what the family does and why.
    virtual std::string_view about() const = 0;
    virtual std::span<const parameter> parameters() const = 0;
    // Named value sets; the first, when any, is the family's default
    // instead of the parameters' fallbacks.
    virtual std::span<const preset> presets() const { return {}; }
    // Empty when `v` may be coded; otherwise why not (a parameter outside
    // its range, or a combination the family cannot code exactly). The
    // ranges alone are checked here; families with joint limits add theirs.
    virtual std::string check(const values& v) const;

    // Requires check(v) empty and block.size() <= MAX_BLOCK_BYTES.
    virtual std::vector<std::uint8_t> encode(std::span<const std::uint8_t> block, const values& v) const = 0;
    // Replaces `out` with the `raw_length` bytes that `coded` holds.
    virtual decode_result decode(std::span<const std::uint8_t> coded, std::size_t raw_length, const values& v,
                                 std::vector<std::uint8_t>& out) const = 0;
    // The cost in bits of each byte of `block` under encode.
    virtual std::vector<double> code_lengths(std::span<const std::uint8_t> block, const values& v) const = 0;

    // The default values: the first preset's, else every fallback.
    values defaults() const;
};

// Every family, in a fixed order (the order of tools' listings).
std::span<const family* const> families();
// The family named `name`, or null.
const family* find_family(std::string_view name);

}  // namespace ari::models
