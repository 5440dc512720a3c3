/*
 * Checks the text form of the coder settings in both directions: text is parsed into a
 * variant_settings, printed back in its shortest form, and refused with an exact message when it
 * breaks a rule. The first and last tests also pass parsed settings to the coder, so a field that
 * parses into the wrong place shows up as different coded bytes or a failed round trip. Canonical
 * texts and messages are compared whole, so a change to wording, field order or a built-in value
 * must be made here too. The tests share no state and can run in any order.
 */
#include "ari/settings_string.hpp"

#include <gtest/gtest.h>

#include "ari/ari_file.hpp"
#include "ari/ari_file.hpp"
#include "test_inputs.hpp"

namespace ari {
namespace {

// Row i of the table must describe builtin_variants[i], so the two keep the same order and length:
// adaptive, blend, order1, order0. The third row lists its fields backwards to show that their
// order does not matter. The rows with adaptive=0 leave out target, rate and dead_zone, and still
// have to print as the bare name.
TEST(SettingsString, BuiltinVariantsReproduceTheirAriFilesExactly) {
    // Each built-in settings, once by name and once field by field.
    const char* field_by_field[] = {
        "initial_weight=0,adaptive=1,order0_limit=1745,order1_limit=4986,target=24959,rate=1588,dead_zone=2226",
        "initial_weight=19646,adaptive=0,order0_limit=1621,order1_limit=4097",
        "order1_limit=4097,order0_limit=1621,adaptive=0,initial_weight=32768",
        "initial_weight=0,adaptive=0,order0_limit=1621,order1_limit=4097",
    };
    const auto corpus = test::read_file(test::corpus_path());
    // Stops here if the corpus could not be read, since comparing the coded forms of an empty
    // input would prove almost nothing about the settings.
    ASSERT_GT(corpus.size(), 700000u);
    for (std::size_t i = 0; i < builtin_variants.size(); ++i) {
        const auto& [name, builtin] = builtin_variants[i];
        const variant_settings by_name = parse_settings(name);
        const variant_settings by_fields = parse_settings(field_by_field[i]);
        EXPECT_EQ(format_settings(builtin), name);
        EXPECT_EQ(format_settings(by_fields), name);
        const auto expected = ari_compress(builtin, corpus);
        EXPECT_EQ(ari_compress(by_name, corpus), expected) << name;
        EXPECT_EQ(ari_compress(by_fields, corpus), expected) << name;
        // The size computed without keeping the file must agree with the length of the file
        // itself.
        EXPECT_EQ(ari_coded_size(by_fields, corpus), expected.size()) << name;
    }
}

// Printing picks a base name and adds just the fields that differ from it, in a fixed order and
// under their main names, so adapt_rate comes back as rate and target_prob as target. The base
// printed need not be the one given: order0 with initial_weight=19646 has every value of blend and
// prints as blend. A field equal to the base's own value is dropped, as increment=1 is, while rate
// and dead_zone are printed even for order1, which does not adapt.
TEST(SettingsString, CanonicalFormIsShortestAndParsesBack) {
    struct canon_case {
        const char* text;
        const char* canonical;
    } const cases[] = {
        {"adaptive,target=25000,rate=1500", "adaptive,target=25000,rate=1500"},
        {"adaptive,adapt_rate=1500,target_prob=25000", "adaptive,target=25000,rate=1500"},
        {"blend,order0_limit=2000", "blend,order0_limit=2000"},
        {"order0,initial_weight=19646", "blend"},
        {"adaptive,adaptive=0,order0_limit=1621,order1_limit=4097", "order0"},
        {"order1,adaptive=1,initial_weight=0,order0_limit=1745,order1_limit=4986", "adaptive"},
        {"order1,dead_zone=100,rate=50", "order1,rate=50,dead_zone=100"},
        {"blend,increment=128,order0_limit=8000,order1_limit=16256",
         "blend,order0_limit=8000,order1_limit=16256,increment=128"},
        {"adaptive,increment=1", "adaptive"},
        {"initial_weight=123,adaptive=1,order0_limit=300,order1_limit=65535,dead_zone=32767,rate=32768,target=0",
         "adaptive,initial_weight=123,order0_limit=300,order1_limit=65535,target=0,rate=32768,dead_zone=32767"},
    };
    for (const auto& c : cases) {
        const variant_settings s = parse_settings(c.text);
        EXPECT_EQ(format_settings(s), c.canonical) << c.text;
        // The short form must lose nothing: parsing it has to give settings equal to those it was
        // printed from.
        EXPECT_EQ(parse_settings(format_settings(s)), s) << c.text;
    }
}

// A comma separates both fields and list entries, so a base name is what starts a new entry. Here
// order0_limit=2000 and rate=9 belong to blend, and target=1 to the second adaptive, which gives
// four entries.
TEST(SettingsString, ListsSplitAtBaseNames) {
    const auto list = parse_settings_list("adaptive,order0,blend,order0_limit=2000,rate=9,adaptive,target=1");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], adaptive_settings);
    EXPECT_EQ(list[1], order0_settings);
    EXPECT_EQ(format_settings(list[2]), "blend,order0_limit=2000,rate=9");
    EXPECT_EQ(format_settings(list[3]), "adaptive,target=1");
    // Fields ahead of the first base name form an entry of their own, which must give the four
    // required fields. With order1 after them the list has two.
    EXPECT_EQ(parse_settings_list("initial_weight=5,adaptive=0,order0_limit=300,order1_limit=400,order1").size(), 2u);
    EXPECT_THROW(parse_settings_list(""), settings_error);
    // One bad entry refuses the whole list.
    EXPECT_THROW(parse_settings_list("order1,rate=99999"), settings_error);
}

// A range message repeats the field name as it was typed, so adapt_rate stays adapt_rate, but a
// duplicate is reported under the main name because target and target_prob set the same field. The
// upper end for rate depends on dead_zone: 1 at 0, and 4454 at 2226. For increment the limits
// matter: 65536 - 65000 leaves 536 and 65536 - 65535 leaves 1, while small limits leave the cap of
// 32640. A number too long for an integer type is still reported as out of range, with its digits
// unchanged.
TEST(SettingsString, RefusesWithAMessageNamingTheFieldAndItsRange) {
    struct bad_case {
        const char* text;
        const char* message;
    } const cases[] = {
        {"adaptive,rate=70000", "rate=70000: rate must be in 0..4454 (with dead_zone=2226)"},
        {"adaptive,rate=4455", "rate=4455: rate must be in 0..4454 (with dead_zone=2226)"},
        {"adaptive,adapt_rate=-1", "adapt_rate=-1: adapt_rate must be in 0..4454 (with dead_zone=2226)"},
        {"adaptive,rate=2,dead_zone=0", "rate=2: rate must be in 0..1 (with dead_zone=0)"},
        // The base's own rate, 1588, does not suit a dead zone of 0.
        {"adaptive,dead_zone=0", "rate=1588: rate must be in 0..1 (with dead_zone=0)"},
        {"adaptive,dead_zone=32768", "dead_zone=32768: dead_zone must be in 0..32767"},
        {"adaptive,increment=0", "increment=0: increment must be in 1..32640 (with order0_limit=1745 and order1_limit=4986)"},
        {"blend,order1_limit=65535,increment=2",
         "increment=2: increment must be in 1..1 (with order0_limit=1621 and order1_limit=65535)"},
        // The limits are checked first, so the increment's range is the final limits'.
        {"blend,increment=600,order1_limit=65000",
         "increment=600: increment must be in 1..536 (with order0_limit=1621 and order1_limit=65000)"},
        {"blend,increment=32641", "increment=32641: increment must be in 1..32640 (with order0_limit=1621 and order1_limit=4097)"},
        {"adaptive,dead_zone=-1", "dead_zone=-1: dead_zone must be in 0..32767"},
        {"adaptive,initial_weight=32769", "initial_weight=32769: initial_weight must be in 0..32768"},
        {"blend,adaptive=2", "adaptive=2: adaptive must be in 0..1"},
        {"adaptive,order0_limit=255", "order0_limit=255: order0_limit must be in 256..65535"},
        {"adaptive,order1_limit=65536", "order1_limit=65536: order1_limit must be in 256..65535"},
        {"adaptive,order1_limit=99999999999999999999999",
         "order1_limit=99999999999999999999999: order1_limit must be in 256..65535"},
        {"adaptive,target=32769", "target=32769: target must be in 0..32768"},
        {"adaptive,target_prob=-5", "target_prob=-5: target_prob must be in 0..32768"},
        {"adaptive,rate=abc", "rate=abc: rate needs a decimal whole number"},
        {"adaptive,rate=", "rate=: rate needs a decimal whole number"},
        {"adaptive,rate=1.5", "rate=1.5: rate needs a decimal whole number"},
        {"adaptive,rate=+5", "rate=+5: rate needs a decimal whole number"},
        {"adaptive,rate= 5", "rate= 5: rate needs a decimal whole number"},
        {"adaptve", "adaptve: unknown base name or missing '=' (bases: adaptive, blend, order1, order0)"},
        {"rate=5,adaptive", "adaptive: a base name can only come first, and only once"},
        {"adaptive,speed=3",
         "speed: unknown field (fields: initial_weight, adaptive, order0_limit, order1_limit, target, rate, dead_zone, "
         "increment)"},
        {"adaptive,rate=5,rate=6", "rate given twice"},
        {"adaptive,target=1,target_prob=2", "target given twice"},
        {"", "empty settings (give a base name such as adaptive, or fields)"},
        {"adaptive,", "empty item in the settings (two commas, or one at an end)"},
        {"initial_weight=0,adaptive=1",
         "settings without a base name must give initial_weight, adaptive, order0_limit and order1_limit "
         "(missing: order0_limit, order1_limit)"},
    };
    for (const auto& c : cases) {
        try {
            parse_settings(c.text);
            // Reached only when parse_settings returns. An exception of another type is not caught
            // below, so it fails the test as well.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const settings_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

// Starts with two bad fields and mends one at a time, because one problem is reported per call and
// order0_limit is checked before rate. The rate of 9000 is never changed: raising dead_zone is
// what brings it into range.
TEST(SettingsString, ProblemNamesTheFirstFieldOutOfRange) {
    variant_settings s = adaptive_settings;
    EXPECT_EQ(settings_problem(s), "");
    s.order0_limit = 70000;
    s.adapt.adapt_rate = 9000;
    EXPECT_EQ(settings_problem(s), "order0_limit=70000: order0_limit must be in 256..65535");
    s.order0_limit = 1000;
    EXPECT_EQ(settings_problem(s), "rate=9000: rate must be in 0..4454 (with dead_zone=2226)");
    EXPECT_FALSE(settings_exact(s));
    s.adapt.dead_zone = 5000;  // allows a rate of up to 10001
    EXPECT_EQ(settings_problem(s), "");
    EXPECT_TRUE(settings_exact(s));
}

// Extreme settings at the ends of every range, on inputs that drive counts
// to the limits (long runs), the weight to both clamps, and the blend's
// difference c1 - c0 to its largest size of both signs.
TEST(SettingsString, BoundarySettingsRoundTrip) {
    // Each text must already be canonical, since it is compared with its own printed form below:
    // fields in the fixed order, and none that repeats the base's value.
    const char* extremes[] = {
        "order1,order0_limit=256,order1_limit=65535",
        "order1,order0_limit=65535,order1_limit=256",
        "blend,initial_weight=1,order0_limit=256,order1_limit=256",
        "adaptive,order0_limit=65535,order1_limit=65535,target=32768,rate=1,dead_zone=0",
        "adaptive,order0_limit=256,order1_limit=65535,target=0,rate=32768,dead_zone=32767",
        "adaptive,order0_limit=65535,order1_limit=256,target=32768,rate=4454",
        "adaptive,initial_weight=32768,order0_limit=65535,target=0,rate=32768,dead_zone=32766",
        // Totals near 65536, the most the ranges allow: by the limit, and by halving.
        "order1,order0_limit=256,order1_limit=256,increment=32640",
        "adaptive,order0_limit=40000,order1_limit=65000,target=32768,rate=1,dead_zone=0,increment=536",
        "blend,order0_limit=8000,order1_limit=16256,increment=128",
    };
    // The run of 140000 bytes, and each half of two_runs, is longer than 65535, the highest limit
    // a setting can have.
    std::vector<std::pair<std::string, test::bytes>> inputs = {
        {"run_140000", test::repeat('a', 140000)},
        {"weight_clamps", test::weight_clamps()},
        {"runs_and_noise_seed5", test::runs_and_noise(150000, 5)},
        {"random_seed3", test::uniform_random(40000, 3)},
    };
    // A long run of one byte, then of another: the run byte's order-0 count
    // sits at the limit while the new context's row starts over, and back.
    test::bytes two_runs = test::repeat('p', 70000);
    const test::bytes second = test::repeat('q', 70000);
    two_runs.insert(two_runs.end(), second.begin(), second.end());
    inputs.emplace_back("two_runs", std::move(two_runs));
    for (const char* text : extremes) {
        const variant_settings s = parse_settings(text);
        EXPECT_EQ(format_settings(s), text);
        for (const auto& [name, input] : inputs) {
            const auto ari = ari_compress(s, input);
            EXPECT_EQ(ari_coded_size(s, input), ari.size());
            // Starts one byte too long and filled with 0xA5, so the comparison passes only if
            // ari_decompress sets both the size and the contents.
            std::vector<std::uint8_t> back(input.size() + 1, 0xA5);
            // A failed decode ends the whole test, skipping the remaining inputs and settings,
            // while a wrong size or wrong bytes are recorded and the loops go on.
            ASSERT_EQ(ari_decompress(s, ari, back), decode_status::ok) << text << " on " << name;
            EXPECT_EQ(back, input) << text << " on " << name;
        }
    }
}

}  // namespace
}  // namespace ari
