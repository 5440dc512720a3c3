#include "arz/levels.hpp"

#include <stdexcept>
#include <string>

#include "models/model_choice.hpp"

namespace arz {

encode_options level_options(int level) {
    if (level < MIN_LEVEL || level > MAX_LEVEL)
        throw std::invalid_argument("level " + std::to_string(level) + " outside " + std::to_string(MIN_LEVEL) +
                                    ".." + std::to_string(MAX_LEVEL));
    return encode_options{};
}

encode_options model_options(std::string_view model, std::uint32_t block_size) {
    const ari::models::model_choice m = ari::models::parse_model_choice(model);
    if (m.fam->name() != "seed")
        throw std::invalid_argument(std::string(m.fam->name()) + ": this frame version codes the seed family only");
    encode_options o;
    o.frame.settings = ari::models::seed_settings(m);
    o.frame.block_size = block_size;
    return o;
}

}  // namespace arz
