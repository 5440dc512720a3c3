// CSV cells: quoted exactly when a reader would otherwise split or cut them.
#include <gtest/gtest.h>

#include <string>

#include "support/csv.hpp"

namespace ari::support {
namespace {

TEST(Csv, FieldQuotedOnlyWhenItMustBe) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"adaptive", "adaptive"},
        {"a b;c'd", "a b;c'd"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const auto& [text, cell] : cases) EXPECT_EQ(csv_field(text), cell) << text;
}

TEST(Csv, FixedHasNoExponent) {
    EXPECT_EQ(csv_fixed(2.0, 4), "2.0000");
    EXPECT_EQ(csv_fixed(0.00049, 3), "0.000");
    EXPECT_EQ(csv_fixed(-1.25, 1), "-1.2");  // round half to even, as printf
    EXPECT_EQ(csv_fixed(1e20, 0), "100000000000000000000");
    EXPECT_EQ(csv_fixed(1e300, 2).size(), 304u);  // longer than any fixed buffer would hold
}

}  // namespace
}  // namespace ari::support
