// The plain model's loops: mix_model and the byte-wise coder of
// range_coder.hpp, one byte at a time (encode_byte and decode_byte in
// coding_loop.hpp), with block I/O around. The readable definition that
// every fast loop matches bit for bit; coding_loop.cpp picks them for the
// plain path and for settings that the fast model does not support.
#pragma once

#include <cstdint>

#include "codec/block_coder.hpp"
#include "codec/coding_loop.hpp"
#include "ari/variant_settings.hpp"

namespace ari {

// As coding_loops' encode and decode.
encode_report plain_encode(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out);
decode_report plain_decode(const variant_settings& s, std::uint32_t length, byte_input in, byte_output out);

// The same, reporting every step to `observer`.
encode_report plain_encode_observed(const variant_settings& s, std::uint32_t length, byte_input in,
                                    byte_output out, step_observer observer);
decode_report plain_decode_observed(const variant_settings& s, std::uint32_t length, byte_input in,
                                    byte_output out, step_observer observer);

}  // namespace ari
