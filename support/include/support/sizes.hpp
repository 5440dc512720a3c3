// Sizes as command lines give them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ari::support {

// "123", "900K", "4M", "1G", also "KiB", "MiB", "GiB" and "B"; powers of
// 1024. Nothing when the text is not a size or the value does not fit 64 bits.
std::optional<std::uint64_t> parse_size(const std::string& text);

// The machine's physical memory in bytes (0 when unknown).
std::uint64_t physical_memory();

// A memory limit: a size as parse_size reads it, "N%" of physical memory
// (1..100), or "max" (no limit: UINT64_MAX). Nothing when malformed.
std::optional<std::uint64_t> parse_memory_limit(const std::string& text);

// "4 MiB", "1.5 GiB", "900 KiB", "12 B": for messages.
std::string human_size(std::uint64_t bytes);

}  // namespace ari::support
