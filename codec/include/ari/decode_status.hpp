// How a decode ended. Everything but `ok` means the coded data is damaged,
// truncated or was written under other settings; a stream written by the
// encoder under the same settings always decodes to `ok`.
#pragma once

#include "ari/export.h"

namespace ari {

enum class decode_status {
    ok,
    short_header,         // fewer than the four length bytes
    target_out_of_range,  // the coded value fell outside every symbol's range
    read_past_end,        // the decoder needed more bytes than the stream has
    trailing_bytes,       // bytes left over after the last symbol
};

// A short English phrase, for messages ("coded data ends early", ...).
ARI_API const char* describe(decode_status s);

}  // namespace ari
