/*
 * Draws a family search as one SVG panel, built up in a string and written to the stream at the
 * end. The scale is fixed first, from the best and start totals, because the dots, the start's
 * line and the step line are all placed through the same panel and plot. SVG paints in document
 * order, so the evaluation dots come first and the best-so-far line lies over them. Evaluations
 * above the scale are only counted, and the count ends up in the notes beside the legend.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "best_so_far.hpp"
#include "research/tune_output.hpp"
#include "support/svg.hpp"

namespace ari::research {

using namespace support::svg;

void write_family_tune_svg(std::ostream& out, const family_tune_result& r, std::string_view model,
                           std::string_view title) {
    const auto& log = r.log;
    const double n = static_cast<double>(log.size());
    const std::uint64_t best = r.best_total, start = r.start_total;
    // From just below the best to a little above the start, so that the
    // search's descent fills the panel; far worse candidates are counted.
    const double span = std::max({static_cast<double>(start) - static_cast<double>(best),
                                  static_cast<double>(best) / 500, 10.0});
    // With a start of 10000 and a best of 9000 the span is 1000, so the scale covers at least 8700
    // to 10500. The panel then widens both ends to whole steps.
    const double lo = static_cast<double>(best) - 0.3 * span, hi = static_cast<double>(start) + 0.5 * span;
    const double y_step = nice_step(hi - lo, 6);
    const panel p{60, 360, std::floor(lo / y_step) * y_step, std::ceil(hi / y_step) * y_step, y_step,
                  "total coded bytes"};
    const double left = 90, plot_w = 640, width = 1000;
    // At least 1, so that an empty log still gives the x axis a length.
    const plot pl(left, plot_w, std::max(n, 1.0), 70);
    const std::string x_title = "evaluations";
    const double legend_top = p.top + p.height + 62;
    const double height = legend_top + 3 * 18 + 10;

    std::string svg = document_start(width, height);
    svg += heading(left, "tune " + std::string(title) + ": best total so far");
    // Negative when the search saved bytes: 9000 against 10000 gives -10.00 %. The divisor is at
    // least 1 in case the start's total is 0.
    const double gain = 100.0 * (static_cast<double>(best) - static_cast<double>(start)) /
                        static_cast<double>(std::max<std::uint64_t>(start, 1));
    char sub[200];
    std::snprintf(sub, sizeof sub, "%zu evaluations; best %llu bytes (%+.2f %% against the start, %llu)", log.size(),
                  static_cast<unsigned long long>(best), gain, static_cast<unsigned long long>(start));
    svg += "<text x=\"" + num(left) + "\" y=\"46\" fill=\"#555555\">" + escape(sub) + "</text>\n";
    pl.axes(svg, p, nice_step(std::max(n, 1.0), 8), &x_title);

    // One dot per evaluation, at most one per pixel.
    std::set<std::pair<long, long>> dots;
    std::size_t above = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const double y = static_cast<double>(log[i].total);
        // Only the top needs a test, since the scale begins below the best total and the search
        // logs nothing smaller than that.
        if (y > p.y_max) {
            ++above;
            continue;
        }
        // Rounding to whole pixels lets the set merge dots that would coincide, which bounds the
        // size of the output for a long log. The set's order also makes the output independent of
        // the order of insertion.
        dots.insert({std::lround(pl.px(static_cast<double>(i) + 1)), std::lround(plot::py(p, y))});
    }
    for (const auto& [x, y] : dots)
        svg += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"1.6\" fill=\"" +
               palette[0] + "\" fill-opacity=\"0.55\"/>\n";

    const double start_y = plot::py(p, static_cast<double>(start));
    svg += "<line x1=\"" + num(left) + "\" y1=\"" + num(start_y) + "\" x2=\"" + num(left + plot_w) + "\" y2=\"" +
           num(start_y) + "\" stroke=\"#777777\" stroke-dasharray=\"5 4\"/>\n";
    svg += "<text x=\"" + num(left + plot_w + 8) + "\" y=\"" + num(start_y + 4) + "\" fill=\"#555555\">start " +
           std::to_string(start) + "</text>\n";

    // Best so far: a step line over the dots, the best circled where it was
    // first reached.
    const best_so_far_line steps = best_so_far(std::span<const family_evaluation>(log), n);
    // An index from 0, while the axis and the label count evaluations from 1; hence the + 1 at
    // both uses.
    const std::size_t best_at = steps.best_at;
    if (!log.empty()) {
        pl.line(svg, p, steps.xs, steps.ys, "#000000", 2);
        const double bx = pl.px(static_cast<double>(best_at) + 1), by = plot::py(p, static_cast<double>(best));
        svg += "<circle cx=\"" + num(bx) + "\" cy=\"" + num(by) +
               "\" r=\"5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.5\"/>\n";
        const std::string text = "best " + std::to_string(best) + " at evaluation " + std::to_string(best_at + 1);
        // In the right half the label is anchored at its end and runs back to the left, so it does
        // not spill over the plot's right edge into the start's label.
        const bool right_half = bx > left + plot_w / 2;
        svg += "<text x=\"" + num(bx + (right_half ? -8 : 8)) + "\" y=\"" + num(by + 18) + "\" text-anchor=\"" +
               (right_half ? "end" : "start") + "\">" + escape(text) + "</text>\n";
    }

    double ly = legend_top;
    svg += "<line x1=\"" + num(left) + "\" y1=\"" + num(ly - 4) + "\" x2=\"" + num(left + 24) + "\" y2=\"" +
           num(ly - 4) + "\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
    svg += "<text x=\"" + num(left + 32) + "\" y=\"" + num(ly) + "\">best so far</text>\n";
    ly += 18;
    svg += "<circle cx=\"" + num(left + 12) + "\" cy=\"" + num(ly - 4) + "\" r=\"3\" fill=\"" + palette[0] + "\"/>\n";
    svg += "<text x=\"" + num(left + 32) + "\" y=\"" + num(ly) + "\">an evaluation of the pattern search</text>\n";
    std::vector<std::string> notes{"dashed: the start, " + std::string(model)};
    if (above > 0) notes.push_back(std::to_string(above) + " evaluations above the scale");
    // The notes form a second column beside the legend, so they start again from its top.
    double ny = legend_top;
    for (const auto& s : notes) {
        svg += "<text x=\"" + num(left + 340) + "\" y=\"" + num(ny) + "\" fill=\"#555555\">" + escape(s) + "</text>\n";
        ny += 18;
    }
    svg += document_end();
    out << svg;
}

}  // namespace ari::research
