/*
 * Builds encoder options for version 2 frames, either from a numbered row of a fixed table or from
 * a caller's model string. Both ways start from the same base frame and append parsed models to
 * it; threads and limits keep their defaults.
 */
#include "arz/levels.hpp"

#include <stdexcept>
#include <string>

#include "models/model_choice.hpp"

namespace arz {

namespace {

struct level_row {
    std::uint32_t block_size;
    // The models every block is coded with, the shortest kept: more than
    // one is the level's extra effort.
    std::initializer_list<const char*> models;
};

// docs/arz.md has the measurements behind each row.
const level_row& level_table(int level) {
    // Static, so the returned reference and the model lists stay valid after the call.
    static const level_row rows[] = {
        {1u << 20, {"mtf"}},
        {2u << 20, {"mtf"}},
        {4u << 20, {"mtf"}},
        {8u << 20, {"mtf:rate=4,slow_rate=8"}},
        {16u << 20, {"mtf:rate=4,slow_rate=8"}},
        {2u << 20, {"cm"}},
        {4u << 20, {"cm"}},
        {8u << 20, {"cm"}},
        {16u << 20, {"cm"}},
    };
    // Unchecked, so the level must already be in range; level 3 gives rows[2], 4 MiB blocks with
    // mtf.
    return rows[level - MIN_LEVEL];
}

// Leaves the model list empty, which frame_problem refuses, so callers must add a model.
frame_params version2(std::uint32_t block_size) {
    frame_params p;
    p.version = 2;
    p.block_size = block_size;
    p.parts = DEFAULT_PARTS;
    return p;
}

}  // namespace

encode_options level_options(int level) {
    if (level < MIN_LEVEL || level > MAX_LEVEL)
        throw std::invalid_argument("level " + std::to_string(level) + " outside " + std::to_string(MIN_LEVEL) +
                                    ".." + std::to_string(MAX_LEVEL));
    const level_row& row = level_table(level);
    encode_options o;
    o.frame = version2(row.block_size);
    for (const char* model : row.models) o.frame.models.push_back(ari::models::parse_model_choice(model));
    return o;
}

encode_options model_options(std::string_view model, std::uint32_t block_size) {
    if (const std::string problem = block_size_problem(block_size); !problem.empty())
        throw std::invalid_argument(problem);
    encode_options o;
    o.frame = version2(block_size);
    o.frame.models.push_back(ari::models::parse_model_choice(model));
    // Tests the finished frame, including the parsed model's values.
    if (const std::string problem = frame_problem(o.frame); !problem.empty()) throw std::invalid_argument(problem);
    return o;
}

}  // namespace arz
