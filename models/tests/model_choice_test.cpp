// Model strings: what parses, what is refused and why, and that formatting
// gives the shortest model string that parses back.
#include <gtest/gtest.h>

#include <string>

#include "models/model_choice.hpp"

namespace ari::models {
namespace {

// Each row pairs an input with the string it should format to. In the last one the preset name
// drops out because it equals the defaults, and the values appear in parameter order, not as
// typed.
TEST(ModelChoice, ParsesAndFormatsBackToTheShortestForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"seed", "seed"},
        {"seed:adaptive", "seed"},  // the first preset is the default
        {"seed:blend", "seed:blend"},
        {"seed:order1", "seed:order1"},
        {"seed:blend,order0_limit=8000", "seed:blend,order0_limit=8000"},
        {"seed:rate=1500", "seed:rate=1500"},
        {"seed:adaptive,dead_zone=3000,rate=2000", "seed:rate=2000,dead_zone=3000"},
    };
    for (const auto& [text, shortest] : cases) {
        const model_choice m = parse_model_choice(text);
        EXPECT_EQ(format_model_choice(m), shortest) << text;
        // Comparing the values as well catches a short form that reads well but loses a setting.
        EXPECT_EQ(parse_model_choice(format_model_choice(m)).settings, m.settings) << text;
    }
}

TEST(ModelChoice, RefusalsSayWhy) {
    // The rate=30000 row passes the range of rate alone and is refused by the family's check,
    // which weighs it against the default dead_zone of 2226.
    const std::pair<const char*, const char*> cases[] = {
        {"nope", "unknown model family 'nope' (known: "},
        {"seed:fast", "'fast' is not a preset of seed (known: adaptive, blend, order1, order0)"},
        {"seed:rate=1,blend", "'blend' is not NAME=VALUE (a preset comes first)"},
        {"seed:speed=3", "unknown parameter 'speed' of seed (known: initial_weight, "},
        {"seed:rate=1,rate=2", "rate given twice"},
        {"seed:rate=", "rate: '' is not a decimal integer"},
        {"seed:rate=12x", "rate: '12x' is not a decimal integer"},
        {"seed:order0_limit=100", "order0_limit must be in 256..65535"},
        {"seed:rate=30000", "rate=30000: rate must be in 0..4454 (with dead_zone=2226)"},  // a joint limit
        {"seed:", "'' is not a preset of seed"},
    };
    for (const auto& [text, message] : cases) {
        try {
            parse_model_choice(text);
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << text << " parsed";
        } catch (const choice_error& e) {
            // rfind limited to position 0 is a prefix test, so a row may leave off the tail of a
            // message, as the speed row does after initial_weight.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << text << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace ari::models
