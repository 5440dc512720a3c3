// Settings strings and their exact ranges, as research and arilab name
// them: the codec owns both (codec/settings_string.hpp,
// codec/settings_range.hpp), so the coder checks the same ranges that the
// parser enforces.
#pragma once

#include "codec/settings_range.hpp"
#include "codec/settings_string.hpp"

namespace ari::research {

using ari::MAX_DEAD_ZONE;
using ari::MAX_LIMIT;
using ari::MAX_RATE;
using ari::MAX_TARGET;
using ari::MIN_LIMIT;
using ari::max_rate;
using ari::settings_error;
using ari::settings_exact;
using ari::settings_problem;

using ari::builtin_variants;
using ari::format_settings;
using ari::named_variant;
using ari::parse_settings;
using ari::parse_settings_list;

}  // namespace ari::research
