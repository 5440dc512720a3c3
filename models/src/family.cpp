/*
 * Stock behaviour for a model family: values are matched to parameters by position, each is tested
 * against its own range, and the defaults come from the first preset where there is one.
 */
#include "models/family.hpp"

namespace ari::models {

std::string family::check(const values& v) const {
    const auto params = parameters();
    // The size has to match first, since the loop below indexes v by parameter.
    if (v.size() != params.size())
        return std::string(name()) + " takes " + std::to_string(params.size()) + " values, not " +
               std::to_string(v.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        if (v[i] < params[i].min || v[i] > params[i].max)
            return std::string(params[i].name) + " must be in " + std::to_string(params[i].min) + ".." +
                   std::to_string(params[i].max);
    return "";
}

values family::defaults() const {
    if (!presets().empty()) return presets().front().settings;
    values v;
    for (const parameter& p : parameters()) v.push_back(p.fallback);
    return v;
}

}  // namespace ari::models
