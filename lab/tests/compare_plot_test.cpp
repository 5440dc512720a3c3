// compare's chart: the Pareto front of a small fixed table, worked out by
// hand, and what the SVG holds for it.
#include <gtest/gtest.h>

#include <regex>

#include "compare_plot.hpp"

namespace arilab {
namespace {

// label, group, bits/byte, compress MB/s, decompress MB/s
const std::vector<plot_point> points = {
    {"small-slow", "a", 1.5, 1, 10},    // 0: the smallest: on both fronts
    {"mid", "a", 2.0, 20, 20},          // 1: on both fronts
    {"beaten", "b", 2.2, 10, 15},       // 2: bigger and slower than 1 both ways
    {"big-fast", "b", 2.2, 100, 1000},  // 3: the fastest both ways
    {"twin", "c", 2.0, 20, 5},          // 4: equal to 1 in compress, so both on that front; beaten in decompress
};

TEST(ComparePlot, ParetoFrontByIncreasingSpeed) {
    EXPECT_EQ(pareto_front(points, false), (std::vector<std::size_t>{0, 1, 4, 3}));
    EXPECT_EQ(pareto_front(points, true), (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_TRUE(pareto_front({}, false).empty());
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ComparePlot, SvgHasEveryPointAndEachFront) {
    const std::string svg = compare_svg(points, "t <&> \"q\"", "sub");
    EXPECT_EQ(svg, compare_svg(points, "t <&> \"q\"", "sub"));  // deterministic
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find("t &lt;&amp;&gt; &quot;q&quot;"), std::string::npos);
    const std::size_t split = svg.find("data-direction=\"decompress\"");
    ASSERT_NE(split, std::string::npos);
    const std::string compress = svg.substr(0, split), decompress = svg.substr(split);
    for (const auto& [panel, front] : {std::pair{compress, 4u}, std::pair{decompress, 3u}}) {
        EXPECT_EQ(count(panel, "<circle class=\"point"), points.size());
        EXPECT_EQ(count(panel, "<circle class=\"point front\""), front);
        for (const auto& p : points) EXPECT_NE(panel.find(">" + p.label + "</text>"), std::string::npos) << p.label;
        // The front's line has one vertex per front point.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(panel, m, std::regex("class=\"front\"[^>]*points=\"([^\"]*)\"")));
        EXPECT_EQ(count(m[1].str(), ","), front);
    }
    // Each point's figures in its tooltip, with the panel's own speed.
    EXPECT_NE(compress.find("<title>small-slow: 1.5000 bits/byte, 1.00 MB/s</title>"), std::string::npos);
    EXPECT_NE(decompress.find("<title>big-fast: 2.2000 bits/byte, 1000.00 MB/s</title>"), std::string::npos);
}

}  // namespace
}  // namespace arilab
