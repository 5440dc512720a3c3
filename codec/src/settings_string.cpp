/*
 * Converts coder settings to and from text such as a base name followed by field=value items, and
 * checks them against the ranges the coder allows. Parsing splits the text at commas, collects the
 * values, and applies them in an order where each range that depends on other fields is looked up
 * after those fields are set. The same range table serves the parser and the check of settings
 * built elsewhere, so both give the same messages. Formatting goes the other way, starting from
 * the nearest built-in variant. Bad text is reported by throwing settings_error.
 */
#include "ari/settings_string.hpp"

#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>

namespace ari {
namespace {

// The values index the arrays in parse_items, so they must run from 0 without gaps and FIELD_COUNT
// must equal their number.
enum class field { initial_weight, adaptive, order0_limit, order1_limit, target, rate, dead_zone, increment };
inline constexpr int FIELD_COUNT = 8;

struct field_name {
    std::string_view name;
    field f;
};

// The first spelling of each field is its canonical one.
constexpr field_name field_names[] = {
    {"initial_weight", field::initial_weight},
    {"adaptive", field::adaptive},
    {"order0_limit", field::order0_limit},
    {"order1_limit", field::order1_limit},
    {"target", field::target},
    {"target_prob", field::target},
    {"rate", field::rate},
    {"adapt_rate", field::rate},
    {"dead_zone", field::dead_zone},
    {"increment", field::increment},
};

// Returns the first match, which is why the order of field_names matters: field::rate gives
// "rate", not "adapt_rate".
std::string_view canonical_name(field f) {
    for (const auto& n : field_names)
        if (n.f == f) return n.name;
    return "?";
}

// Every field is widened to 64 bits, so that range checks and comparisons can treat them all
// alike.
std::int64_t get(const variant_settings& s, field f) {
    switch (f) {
        case field::initial_weight: return s.initial_weight;
        case field::adaptive: return s.adaptive ? 1 : 0;
        case field::order0_limit: return s.order0_limit;
        case field::order1_limit: return s.order1_limit;
        case field::target: return s.adapt.target_prob;
        case field::rate: return s.adapt.adapt_rate;
        case field::dead_zone: return s.adapt.dead_zone;
        case field::increment: return s.increment;
    }
    return 0;
}

// Requires v within the field's range, so every narrowing here is exact.
void set(variant_settings& s, field f, std::int64_t v) {
    switch (f) {
        case field::initial_weight: s.initial_weight = static_cast<std::uint16_t>(v); break;
        case field::adaptive: s.adaptive = v != 0; break;
        case field::order0_limit: s.order0_limit = static_cast<std::uint32_t>(v); break;
        case field::order1_limit: s.order1_limit = static_cast<std::uint32_t>(v); break;
        case field::target: s.adapt.target_prob = static_cast<std::int32_t>(v); break;
        case field::rate: s.adapt.adapt_rate = static_cast<std::int32_t>(v); break;
        case field::dead_zone: s.adapt.dead_zone = static_cast<std::int32_t>(v); break;
        case field::increment: s.increment = static_cast<std::uint32_t>(v); break;
    }
}

// Both ends are inclusive.
struct range {
    std::int64_t lo, hi;
};

// The rate's upper end depends on the dead zone, the increment's on the
// limits (each taken as in range here).
range range_of(field f, const variant_settings& s) {
    // The rate's range is computed from the dead zone s holds now, so a caller that is changing
    // both must set the dead zone first.
    const std::int32_t dead_zone = s.adapt.dead_zone;
    switch (f) {
        case field::initial_weight: return {0, WEIGHT_ONE};
        case field::adaptive: return {0, 1};
        case field::order0_limit:
        case field::order1_limit: return {MIN_LIMIT, MAX_LIMIT};
        case field::target: return {0, MAX_TARGET};
        case field::rate: return {0, max_rate(dead_zone)};
        case field::dead_zone: return {0, MAX_DEAD_ZONE};
        case field::increment: return {1, max_increment(s.order0_limit, s.order1_limit)};
    }
    return {0, 0};
}

// name and value are passed as text so that a message can repeat the user's own spelling and
// digits, even for a number too large to store. For the two fields with dependent ranges it also
// names the values that fixed the limit.
std::string range_message(std::string_view name, std::string_view value, field f, const variant_settings& s) {
    const range r = range_of(f, s);
    std::string msg = std::string(name) + "=" + std::string(value) + ": " + std::string(name) +
                      " must be in " + std::to_string(r.lo) + ".." + std::to_string(r.hi);
    if (f == field::rate) msg += " (with dead_zone=" + std::to_string(s.adapt.dead_zone) + ")";
    if (f == field::increment)
        msg += " (with order0_limit=" + std::to_string(s.order0_limit) +
               " and order1_limit=" + std::to_string(s.order1_limit) + ")";
    return msg;
}

// The dead zone is checked before the rate, and the limits before the
// increment, so that the ranges that depend on them are known.
constexpr field check_order[] = {field::initial_weight, field::adaptive, field::order0_limit,
                                 field::order1_limit,   field::target,   field::dead_zone,
                                 field::rate,           field::increment};

// When several fields are wrong, the earliest in check_order is returned; a bad dead zone is
// therefore reported before a rate whose range was derived from it.
std::optional<field> first_out_of_range(const variant_settings& s) {
    for (const field f : check_order) {
        const range r = range_of(f, s);
        const std::int64_t v = get(s, f);
        if (v < r.lo || v > r.hi) return f;
    }
    return std::nullopt;
}

std::optional<field> find_field(std::string_view name) {
    for (const auto& n : field_names)
        if (n.name == name) return n.f;
    return std::nullopt;
}

// Matches the whole item, so "adaptive" can be a base name while "adaptive=1" is a field.
const variant_settings* find_base(std::string_view name) {
    for (const auto& v : builtin_variants)
        if (v.name == name) return &v.settings;
    return nullptr;
}

// Empty items are kept for parse_items to refuse: "a,,b" gives three items and "a," gives two, the
// last empty. The views point into text, which must outlive them.
std::vector<std::string_view> split_commas(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the length is npos, which makes substr take the rest of the
        // text.
        items.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

[[noreturn]] void fail(std::string msg) { throw settings_error(msg); }

// One settings from its items: a base name first or not at all, then
// field=value items. Values are range-checked after all are read, the dead
// zone before the rate, so the rate's range is the final dead zone's.
variant_settings parse_items(const std::vector<std::string_view>& items) {
    // Fields that are neither given nor supplied by a base keep the defaults of variant_settings.
    variant_settings s{};
    bool have_base = false;
    bool given[FIELD_COUNT] = {};
    std::int64_t values[FIELD_COUNT] = {};
    // The name and digits as typed, kept for the error messages because the range checks come
    // after the whole text has been read.
    std::string_view spelled[FIELD_COUNT];
    std::string_view texts[FIELD_COUNT];

    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string_view item = items[i];
        if (item.empty()) fail("empty item in the settings (two commas, or one at an end)");
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            const variant_settings* base = find_base(item);
            if (!base)
                fail(std::string(item) + ": unknown base name or missing '=' (bases: " + builtin_names(", ") +
                     ")");
            // Tested after the lookup, so a misplaced base name and an unknown word get different
            // messages. It also means that the assignment below cannot overwrite a field given
            // earlier.
            if (i != 0) fail(std::string(item) + ": a base name can only come first, and only once");
            s = *base;
            have_base = true;
            continue;
        }
        const std::string_view name = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        const auto f = find_field(name);
        if (!f)
            fail(std::string(name) +
                 ": unknown field (fields: initial_weight, adaptive, order0_limit, order1_limit, "
                 "target, rate, dead_zone, increment)");
        const auto k = static_cast<std::size_t>(*f);
        // Both spellings of a field share one index, so "rate=1,adapt_rate=2" is refused as well.
        if (given[k]) fail(std::string(canonical_name(*f)) + " given twice");
        std::int64_t v = 0;
        // from_chars takes a leading minus but no plus sign or space. For a number too large it
        // still moves end past the digits but leaves v unchanged, hence the separate handling
        // below.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        // The comparison of end refuses text after the number, as in "12x".
        if (value.empty() || end != value.data() + value.size() ||
            (ec != std::errc{} && ec != std::errc::result_out_of_range))
            fail(std::string(item) + ": " + std::string(name) + " needs a decimal whole number");
        // A value beyond 64 bits is beyond every range.
        if (ec == std::errc::result_out_of_range) v = value[0] == '-' ? INT64_MIN : INT64_MAX;
        given[k] = true;
        values[k] = v;
        spelled[k] = name;
        texts[k] = value;
    }
    // A base supplies all fields; without one these four must be given, while the others may stay
    // at their defaults.
    if (!have_base) {
        std::string missing;
        for (const field f :
             {field::initial_weight, field::adaptive, field::order0_limit, field::order1_limit})
            if (!given[static_cast<std::size_t>(f)])
                missing += (missing.empty() ? "" : ", ") + std::string(canonical_name(f));
        if (!missing.empty())
            fail("settings without a base name must give initial_weight, adaptive, order0_limit "
                 "and order1_limit (missing: " + missing + ")");
    }
    // Goes by check_order and not by the order typed, setting each field before the next is
    // checked. "rate=5,dead_zone=9" and "dead_zone=9,rate=5" therefore both check the rate against
    // dead zone 9.
    for (const field f : check_order) {
        const auto k = static_cast<std::size_t>(f);
        if (!given[k]) continue;
        const range r = range_of(f, s);
        if (values[k] < r.lo || values[k] > r.hi) fail(range_message(spelled[k], texts[k], f, s));
        set(s, f, values[k]);
    }
    // A base's own rate may not suit a dead zone given here.
    if (const auto bad = first_out_of_range(s))
        fail(range_message(canonical_name(*bad), std::to_string(get(s, *bad)), *bad, s));
    return s;
}

}  // namespace

std::string builtin_names(std::string_view separator) {
    std::string out;
    for (const auto& v : builtin_variants) {
        if (!out.empty()) out += separator;
        out += v.name;
    }
    return out;
}

// An empty result means that every field is in range. Only the first problem is described.
std::string settings_problem(const variant_settings& s) {
    const auto bad = first_out_of_range(s);
    if (!bad) return {};
    return range_message(canonical_name(*bad), std::to_string(get(s, *bad)), *bad, s);
}

void require_settings_exact(const variant_settings& s) {
    if (!settings_exact(s))
        throw settings_error("settings outside the ranges in which the coder stays exact: " +
                             settings_problem(s));
}

variant_settings parse_settings(std::string_view text) {
    // Splitting an empty text would give one empty item and with it a message about commas, so
    // this case is answered first.
    if (text.empty()) fail("empty settings (give a base name such as adaptive, or fields)");
    return parse_items(split_commas(text));
}

// Commas separate both the settings and the items within one, so a base name is what starts the
// next settings. "adaptive,rate=5,adaptive" gives two: the first with rate 5, the second the plain
// base. Only the first group can therefore do without a base name.
std::vector<variant_settings> parse_settings_list(std::string_view text) {
    if (text.empty()) fail("empty list of settings");
    const auto items = split_commas(text);
    std::vector<variant_settings> out;
    std::vector<std::string_view> group;
    for (const std::string_view item : items) {
        // The test for a non-empty group keeps a base name at the very start from closing a group
        // that has no items.
        if (!group.empty() && find_base(item)) {
            out.push_back(parse_items(group));
            group.clear();
        }
        group.push_back(item);
    }
    // The last group has no base name after it to close it; it holds at least one item, since
    // splitting gives at least one.
    out.push_back(parse_items(group));
    return out;
}

// Writes the built-in variant that differs in the fewest fields, then the fields that differ. For
// settings in range, parse_settings reads the same values back, whatever the order of the fields.
std::string format_settings(const variant_settings& s) {
    constexpr field order[] = {field::initial_weight, field::adaptive, field::order0_limit,
                               field::order1_limit,   field::target,   field::rate,
                               field::dead_zone,      field::increment};
    const builtin_variant* best = nullptr;
    // One more than the number of fields, so even a variant that differs in all 8 is accepted as a
    // first candidate.
    int best_diffs = FIELD_COUNT + 1;
    for (const auto& v : builtin_variants) {
        int diffs = 0;
        for (const field f : order) diffs += get(v.settings, f) != get(s, f) ? 1 : 0;
        // The strict comparison lets the variant listed first win a tie, so equal settings always
        // give the same text.
        if (diffs < best_diffs) {
            best = &v;
            best_diffs = diffs;
        }
    }
    std::string out(best->name);
    for (const field f : order)
        if (get(best->settings, f) != get(s, f)) {
            out += ',';
            out += canonical_name(f);
            out += '=';
            out += std::to_string(get(s, f));
        }
    return out;
}

}  // namespace ari
