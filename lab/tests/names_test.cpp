// Variant names and default output names: the two tables the command line
// is built on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "output_names.hpp"
#include "test_inputs.hpp"
#include "variant_names.hpp"

namespace arilab {
namespace {

TEST(VariantNames, EachProgramsNameGivesItsSettings) {
    for (const auto& [name, settings] : ari::test::all_settings) {
        const named_variant v = parse_variant(name);
        EXPECT_EQ(v.name, name);
        EXPECT_TRUE(v.settings == settings) << name;
    }
}

// Custom settings are shown by their canonical spelling, so a built-in
// spelled another way still shows as its name, and counts as a repeat.
TEST(VariantNames, ListsKeepTheirOrderShowCanonicalNamesAndRejectRepeats) {
    const auto list = parse_variant_list("order0,adaptive,rate=1500,order0,initial_weight=19646");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "order0");
    EXPECT_EQ(list[1].name, "adaptive,rate=1500");
    EXPECT_EQ(list[1].settings.adapt.adapt_rate, 1500);
    EXPECT_EQ(list[2].name, "blend");
    EXPECT_TRUE(list[2].settings == ari::blend_settings);
    for (const char* bad : {"", "Adaptive", "order2", " blend", "blend,", ",blend", "blend,,order0",
                            "blend,blend", "blend,order0,initial_weight=19646", "adaptive,rate=4455"})
        EXPECT_THROW(parse_variant_list(bad), std::invalid_argument) << '"' << bad << '"';
}

TEST(OutputNames, DefaultsFollowTheInputsName) {
    struct row {
        const char* input;
        const char* suffix;
        const char* fallback;  // nullptr: name_with_suffix
        const char* expected;
    };
    const row rows[] = {
        {"book1", "bwt", nullptr, "book1bwt"},
        {"dir/x", ".ari", nullptr, "dir/x.ari"},
        {"-", ".ari", nullptr, "-"},
        {"x.ari", ".ari", ".unp", "x"},
        {"a.ari.ari", ".ari", ".unp", "a.ari"},
        {"x", ".ari", ".unp", "x.unp"},
        {".ari", ".ari", ".unp", ".ari.unp"},        // nothing would be left of the name
        {"dir/.ari", ".ari", ".unp", "dir/.ari.unp"},
        {"book1bwt", "bwt", ".unbwt", "book1"},
        {"bwt", "bwt", ".unbwt", "bwt.unbwt"},
        {"-", "bwt", ".unbwt", "-"},
    };
    for (const auto& r : rows) {
        const std::string got = r.fallback ? name_without_suffix(r.input, r.suffix, r.fallback)
                                           : name_with_suffix(r.input, r.suffix);
        EXPECT_EQ(got, r.expected) << r.input;
    }
}

// What the output options (-o, --plot, --log) take for a file of a kind:
// the extension with something before it, in that case.
TEST(OutputNames, ExtensionNeedsANameBeforeIt) {
    const struct {
        const char* name;
        bool has_svg;
    } rows[] = {
        {"a.svg", true}, {"dir/.svg", true}, {"x.csv.svg", true}, {".svg", false}, {"svg", false},
        {"a.svgz", false}, {"a.SVG", false}, {"", false},
    };
    for (const auto& r : rows) EXPECT_EQ(has_extension(r.name, ".svg"), r.has_svg) << r.name;
}

}  // namespace
}  // namespace arilab
