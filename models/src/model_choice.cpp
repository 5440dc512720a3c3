/*
 * Turns model strings such as "seed:blend,order0_limit=8000" into a family with one value per
 * parameter, and back. Parsing starts from the family's defaults, lets a leading preset replace
 * them all, then overwrites single values, and the family's own check has the last word.
 * Formatting goes the other way: it picks the defaults or a preset as the base, whichever leaves
 * the fewest values to spell out. Both directions index the settings by parameter position.
 */
#include "models/model_choice.hpp"

#include "seed/seed_family.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace ari::models {

namespace {

// Keeps empty pieces, so n separators give n + 1 items and an empty text gives one empty item.
// That is how "seed:" reaches the preset lookup and is refused there. The pieces are views into
// text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

std::string known_families() {
    std::string out;
    for (const family* f : families()) out += (out.empty() ? "" : ", ") + std::string(f->name());
    return out;
}

std::string known_names(const family& f) {
    std::string out;
    for (const parameter& p : f.parameters()) out += (out.empty() ? "" : ", ") + std::string(p.name);
    return out;
}

}  // namespace

model_choice parse_model_choice(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const family* fam = find_family(name);
    if (!fam) throw choice_error("unknown model family '" + std::string(name) + "' (known: " + known_families() + ")");
    model_choice m{fam, fam->defaults()};
    if (colon == std::string_view::npos) return m;
    const auto params = fam->parameters();
    std::vector<bool> given(params.size(), false);
    const auto items = split(text.substr(colon + 1), ',');
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string_view item = items[k];
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            const auto presets = fam->presets();
            const auto p = std::find_if(presets.begin(), presets.end(), [&](const preset& x) { return x.name == item; });
            // A preset overwrites every value, so it is taken only as the first item; later it
            // would silently undo the assignments before it.
            if (k != 0 || p == presets.end()) {
                std::string known;
                for (const preset& x : presets) known += (known.empty() ? "" : ", ") + std::string(x.name);
                throw choice_error("'" + std::string(item) + "' is not " +
                                 (k != 0 ? "NAME=VALUE (a preset comes first)"
                                         : "a preset of " + std::string(name) +
                                               (known.empty() ? " (it has none)" : " (known: " + known + ")")));
            }
            m.settings = p->settings;
            continue;
        }
        const std::string_view key = item.substr(0, eq);
        const std::string_view digits = item.substr(eq + 1);
        std::size_t i = 0;
        while (i < params.size() && params[i].name != key) ++i;
        if (i == params.size())
            throw choice_error("unknown parameter '" + std::string(key) + "' of " + std::string(name) + " (known: " +
                             known_names(*fam) + ")");
        if (given[i]) throw choice_error(std::string(key) + " given twice");
        given[i] = true;
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // from_chars stops at the first character that is no digit and still reports success:
        // "12x" gives 12 with end at the x. Only the comparison with the end of the item refuses
        // it; ec catches a number too large for 64 bits.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            throw choice_error(std::string(key) + ": '" + std::string(digits) + "' is not a decimal integer");
        if (v < params[i].min || v > params[i].max)
            throw choice_error(std::string(key) + " must be in " + std::to_string(params[i].min) + ".." +
                             std::to_string(params[i].max));
        m.settings[i] = v;
    }
    // Limits that tie parameters together can be judged only once every item is applied, so that
    // the order of the items does not matter.
    if (const std::string problem = fam->check(m.settings); !problem.empty()) throw choice_error(problem);
    return m;
}

model_choice seed_model(const variant_settings& s) {
    return {find_family("seed"), seed_family::values_of(s)};
}

// Does not look at m.fam: the caller must pass a choice of the seed family whose settings pass its
// check.
variant_settings seed_settings(const model_choice& m) { return seed_family::settings_of(m.settings); }

std::string format_model_choice(const model_choice& m) {
    const auto params = m.fam->parameters();
    const auto differing = [&](const values& base) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < params.size(); ++i) n += base[i] != m.settings[i];
        return n;
    };
    // The base with the fewest differing values: the defaults (named by
    // nothing), else the first preset that does better.
    values base = m.fam->defaults();
    std::string base_name;
    std::size_t fewest = differing(base);
    // The strict comparison leaves ties with the earlier base. A preset equal to the defaults is
    // thus never named, and "seed:adaptive" comes back as "seed".
    for (const preset& p : m.fam->presets())
        if (const std::size_t n = differing(p.settings); n < fewest) {
            fewest = n;
            base = p.settings;
            base_name = std::string(p.name);
        }
    std::vector<std::string> items;
    // The preset name has to come first, as the parser accepts it nowhere else.
    if (!base_name.empty()) items.push_back(base_name);
    for (std::size_t i = 0; i < params.size(); ++i)
        if (base[i] != m.settings[i]) items.push_back(std::string(params[i].name) + "=" + std::to_string(m.settings[i]));
    std::string out(m.fam->name());
    for (std::size_t k = 0; k < items.size(); ++k) out += (k == 0 ? ":" : ",") + items[k];
    return out;
}

}  // namespace ari::models
