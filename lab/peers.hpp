// The peer compressors of compare, run in-process through their Debian
// libraries. Each writes the file its own command-line tool writes at that
// level, so a row's size is the tool's; the tests compare the bytes with
// the installed tools and have the tools restore them:
//
//   bzip2:N         libbz2, blocks of N x 100k: `bzip2 -N`, byte for byte
//   bzip3:whole     libbzip3, in the tool's file format, one block holding the
//                   whole input (65 KiB..511 MiB; longer inputs take more): the
//                   bytes of `bzip3 -b M` for any M whose block holds the input,
//                   but for the 4-byte block size field
//   bzip3:M         blocks of M MiB: `bzip3 -b M`, byte for byte
//   xz:N, xz:Ne     liblzma's stream encoder, CRC64: `xz -N`, `xz -Ne`, byte for byte
//   zstd:N          libzstd, content size and checksum in the frame: `zstd -N`
//                   (with --ultra above 19), byte for byte
//   zstd:N-long     the same with long-distance matching and a 2^27 window: `zstd -N --long`
//   brotli:N        libbrotlienc's stream encoder, told the size, with the window
//                   the tool picks (the smallest that holds the input, at most
//                   2^24): `brotli -q N`, byte for byte
//   brotli:N-large  the large-window format (not RFC 7932; decoders must opt in),
//                   window 2^30: `brotli -q N --large_window=30`, byte for byte
//   gzip:N          zlib, gzip wrapper without name or time: the 18 frame bytes of
//                   `gzip -n -N`; gzip(1) has a deflate of its own, which wrote
//                   the same bytes on every input tried, but nothing promises it
//
// A peer is named NAME or NAME:LEVEL; NAME alone takes its default level.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "coder.hpp"

namespace arilab {

struct peer_info {
    const char* name;    // "zstd"
    const char* levels;  // what LEVEL may be, for help and errors: "1..22, or N-long"
    const char* default_level;
    std::string (*library_version)();  // "libzstd 1.5.4"
};

// Every peer, in the order of the default list.
std::vector<peer_info> known_peers();

// The default --peers list.
inline constexpr const char* DEFAULT_PEERS = "bzip2,bzip3,xz,zstd:19-long,zstd:22-long,brotli,gzip";

// A comma-separated list of NAME or NAME:LEVEL, or "none" for the empty
// list. std::invalid_argument naming the unknown peer or level, or a peer
// named twice at the same level.
std::vector<coder> parse_peer_list(std::string_view list);

}  // namespace arilab
