// The round trip every program runs in the current directory:
// "book1bwt" -> "book1bwt.ari" -> "book1bwt.unp".
//
// Status 0: both passes ran to the end and every write succeeded.
// Status 1: a file to be read failed: "book1bwt" cannot be opened, measured
//   or read in full, yields more bytes than it measured, or is 2^32 bytes
//   or longer (refused before the ari file is created); or "book1bwt.ari"
//   cannot be opened, is shorter than its length field, or holds damaged,
//   truncated or overlong coded data.
// Status 2: a file to be written failed: it cannot be created, or a write
//   or its close fails. A failed compress pass ends the run.
#pragma once

#include "ari/variant_settings.hpp"

namespace ari {

int compress_pass(const variant_settings& settings);
int decompress_pass(const variant_settings& settings);
int round_trip(const variant_settings& settings);

}  // namespace ari
