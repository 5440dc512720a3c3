// Little-endian fields in byte buffers, read and written by explicit shifts
// so that the byte order never depends on the machine's. The one definition
// for every format of the project: the ari file's length, arz's frames and
// compare's containers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ari {

// The low `bytes` bytes of v (bytes in 1..8) into out[0..bytes), least
// significant first.
inline void put_le(std::uint8_t* out, std::uint64_t v, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The same bytes appended to `out`.
inline void append_le(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// in[0..bytes) (bytes in 1..8) as a number, in[0] the least significant.
inline std::uint64_t get_le(const std::uint8_t* in, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = bytes; i-- > 0;) v = (v << 8) | in[i];
    return v;
}

inline void put_le32(std::uint8_t* out, std::uint32_t v) { put_le(out, v, 4); }
inline std::uint16_t get_le16(const std::uint8_t* in) { return static_cast<std::uint16_t>(get_le(in, 2)); }
inline std::uint32_t get_le32(const std::uint8_t* in) { return static_cast<std::uint32_t>(get_le(in, 4)); }

}  // namespace ari
