// A share of a list of work items for one of N machines: `--shard I/N`
// takes the items whose index in the list is I modulo N (I from 0 to N-1),
// so that the shards of a sorted list are balanced and together hold every
// item once.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace arilab {

struct shard {
    std::size_t index = 0, count = 1;  // index < count
    bool operator==(const shard&) const = default;
};

// "I/N" in decimal digits with 1 <= N <= 1000000 and I < N;
// std::invalid_argument with the reason otherwise.
shard parse_shard(std::string_view text);

// The indices of the items of a list of `total` that belong to `s`, ascending.
std::vector<std::size_t> shard_members(std::size_t total, const shard& s);

}  // namespace arilab
