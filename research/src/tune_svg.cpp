/*
 * Turns a tuning run into text: CSV lines for a log, and one SVG plot of the totals reached over
 * the evaluations. The plot fixes its vertical scale from the best total and the lowest built-in
 * total before anything is drawn, since dots, dashed lines and the best-so-far line share that
 * panel. Shapes are appended to a single string in paint order, so later ones cover earlier ones.
 * Whatever lies above the scale is left out of the plot and reported in the notes beneath it.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "best_so_far.hpp"
#include "ari/settings_string.hpp"
#include "research/tune_output.hpp"
#include "support/csv.hpp"
#include "support/svg.hpp"

namespace ari::research {
namespace {

using namespace support::svg;

std::string integer(std::uint64_t v) { return std::to_string(v); }

// 0: the base or a built-in, 1: quasi-random, 2: near the best.
int kind_of(const tune_start& s) {
    // The result indexes kind_colour and kind_label and also sets the paint order of the dots, so
    // a new kind needs an entry in both arrays and a longer legend loop.
    switch (s.kind) {
        case start_kind::quasi_random: return 1;
        case start_kind::near_best: return 2;
        default: return 0;
    }
}

constexpr const char* kind_colour[] = {palette[0], palette[1], palette[2]};
constexpr const char* kind_label[] = {"from the base and the built-ins", "from quasi-random starts",
                                      "from starts near the best"};

}  // namespace

std::string tune_log_header() { return "evaluation,settings,total_bytes,seconds,start\n"; }

std::string tune_log_row(const tune_evaluation& e) {
    // The columns must stay in the order of tune_log_header. The index counts from 0 but is logged
    // from 1, as the plot's x axis also does.
    return std::to_string(e.index + 1) + ',' + support::csv_field(format_settings(e.settings)) + ',' +
           integer(e.total) + ',' + support::csv_fixed(e.seconds, 3) + ',' + support::csv_field(e.start_name) + '\n';
}

void write_tune_svg(std::ostream& out, std::span<const tune_point> evaluations, const tune_result& r,
                    std::string_view title) {
    const double n = static_cast<double>(evaluations.size());
    const std::uint64_t best = r.best_total;
    const std::uint64_t best_builtin = *std::min_element(r.builtin_totals.begin(), r.builtin_totals.end());
    // The subtraction is done in double because the totals are unsigned and would wrap if best
    // were the larger. The two floors keep the scale from collapsing when the gain is tiny or
    // zero. With best 100000 and best built-in 101000, span is max(1000, 200, 10) = 1000, so lo is
    // 99700 and hi is 102000.
    const double span = std::max({static_cast<double>(best_builtin) - static_cast<double>(best),
                                  static_cast<double>(best) / 500, 10.0});
    const double lo = static_cast<double>(best) - 0.3 * span, hi = static_cast<double>(best_builtin) + span;
    const double y_step = nice_step(hi - lo, 6);
    // Rounding outwards to multiples of y_step puts both ends of the scale on a step.
    const panel p{60, 360, std::floor(lo / y_step) * y_step, std::ceil(hi / y_step) * y_step, y_step,
                  "total ari bytes"};
    const double left = 90, plot_w = 640, width = 1000;
    // An empty run still gets an x range of nonzero width.
    const double x_max = std::max(n, 1.0);
    const plot pl(left, plot_w, x_max, 70);

    std::string svg;
    const std::string x_title = "evaluations";
    const double legend_top = p.top + p.height + 62;
    // Room for four legend rows 18 apart; the notes share these rows and number three at most.
    const double height = legend_top + 4 * 18 + 10;
    svg += document_start(width, height);
    svg += heading(left, "tune " + std::string(title) + ": best total so far");
    // Negative when the run beat the built-ins: 99000 against 100000 gives -1.00 %. The max avoids
    // a division by zero.
    const double gain = 100.0 * (static_cast<double>(best) - static_cast<double>(best_builtin)) /
                        static_cast<double>(std::max<std::uint64_t>(best_builtin, 1));
    char sub[160];
    std::snprintf(sub, sizeof sub, "%zu evaluations; best %llu bytes (%+.2f %% against the best built-in, %llu)",
                  evaluations.size(), static_cast<unsigned long long>(best), gain,
                  static_cast<unsigned long long>(best_builtin));
    svg += "<text x=\"" + num(left) + "\" y=\"46\" fill=\"#555555\">" + escape(sub) + "</text>\n";
    pl.axes(svg, p, nice_step(x_max, 8), &x_title);

    // One dot per evaluation, at most one per pixel and kind.
    std::set<std::tuple<int, long, long>> dots;
    std::size_t above = 0;
    for (std::size_t i = 0; i < evaluations.size(); ++i) {
        const double y = static_cast<double>(evaluations[i].total);
        if (y > p.y_max) {
            ++above;
            continue;
        }
        // A start index outside r.starts counts as kind 0.
        const int kind = evaluations[i].start < r.starts.size() ? kind_of(r.starts[evaluations[i].start]) : 0;
        // Rounding to whole pixels makes nearby evaluations equal keys, which the set merges, so
        // the file size is bounded by the plot's pixels and not by the length of the run.
        dots.insert({kind, std::lround(pl.px(static_cast<double>(i) + 1)), std::lround(plot::py(p, y))});
    }
    // The set is ordered by kind first, so dots of kind 2 are painted last, on top.
    for (const auto& [kind, x, y] : dots)
        svg += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"1.6\" fill=\"" +
               kind_colour[kind] + "\" fill-opacity=\"0.55\"/>\n";

    // The built-ins, labelled in the right margin without overlapping.
    std::vector<std::pair<double, std::string>> labels;
    std::vector<std::string> off_scale;
    for (std::size_t b = 0; b < builtin_variants.size(); ++b) {
        // builtin_totals runs parallel to builtin_variants, so one index serves both.
        const double y = static_cast<double>(r.builtin_totals[b]);
        const std::string label = std::string(builtin_variants[b].name) + " " + integer(r.builtin_totals[b]);
        if (y > p.y_max) {
            off_scale.push_back(label);
            continue;
        }
        svg += "<line x1=\"" + num(left) + "\" y1=\"" + num(plot::py(p, y)) + "\" x2=\"" + num(left + plot_w) +
               "\" y2=\"" + num(plot::py(p, y)) + "\" stroke=\"#777777\" stroke-dasharray=\"5 4\"/>\n";
        labels.push_back({plot::py(p, y), label});
    }
    // Sorted from top to bottom, as the spacing pass below compares each label only with the one
    // before it.
    std::sort(labels.begin(), labels.end());
    double last = -1e9;
    for (auto& [y, label] : labels) {
        // Heights 100, 105 and 130 become 100, 114 and 130. Only the text moves; the dashed lines
        // keep their true height.
        y = std::max(y, last + 14);
        last = y;
        svg += "<text x=\"" + num(left + plot_w + 8) + "\" y=\"" + num(y + 4) + "\" fill=\"#555555\">" +
               escape(label) + "</text>\n";
    }

    // Best so far: a step line, drawn over the dots.
    const best_so_far_line steps = best_so_far(evaluations, n);
    pl.line(svg, p, steps.xs, steps.ys, "#000000", 2);
    // The ring needs a best_evaluation that indexes a real evaluation; otherwise it and its text
    // are omitted.
    if (!evaluations.empty() && r.best_evaluation < evaluations.size()) {
        const double bx = pl.px(r.best_evaluation + 1.0), by = plot::py(p, static_cast<double>(best));
        svg += "<circle cx=\"" + num(bx) + "\" cy=\"" + num(by) + "\" r=\"5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.5\"/>\n";
        const std::string from = r.best_start < r.starts.size() ? r.starts[r.best_start].name : "?";
        const std::string text = "best " + integer(best) + " at evaluation " + std::to_string(r.best_evaluation + 1) +
                                 ", from the search started at " + from;
        // Past the middle of the plot, at x = 410, the text ends left of the ring instead of
        // starting right of it, which keeps it from running into the margin labels.
        const bool right_half = bx > left + plot_w / 2;
        svg += "<text x=\"" + num(bx + (right_half ? -8 : 8)) + "\" y=\"" + num(by + 18) + "\" text-anchor=\"" +
               (right_half ? "end" : "start") + "\">" + escape(text) + "</text>\n";
    }

    // Legend and notes under the plot.
    double ly = legend_top;
    svg += "<line x1=\"" + num(left) + "\" y1=\"" + num(ly - 4) + "\" x2=\"" + num(left + 24) + "\" y2=\"" +
           num(ly - 4) + "\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
    svg += "<text x=\"" + num(left + 32) + "\" y=\"" + num(ly) + "\">best so far</text>\n";
    for (int k = 0; k < 3; ++k) {
        ly += 18;
        svg += "<circle cx=\"" + num(left + 12) + "\" cy=\"" + num(ly - 4) + "\" r=\"3\" fill=\"" + kind_colour[k] +
               "\"/>\n";
        svg += "<text x=\"" + num(left + 32) + "\" y=\"" + num(ly) + "\">an evaluation " + kind_label[k] + "</text>\n";
    }
    std::vector<std::string> notes{"dashed: the built-ins"};
    if (!off_scale.empty()) {
        std::string s = "above the scale: ";
        for (std::size_t i = 0; i < off_scale.size(); ++i) s += (i ? ", " : "") + off_scale[i];
        notes.push_back(s);
    }
    if (above > 0) notes.push_back(std::to_string(above) + " evaluations above the scale");
    double ny = legend_top;
    for (const auto& s : notes) {
        svg += "<text x=\"" + num(left + 340) + "\" y=\"" + num(ny) + "\" fill=\"#555555\">" + escape(s) + "</text>\n";
        ny += 18;
    }
    svg += document_end();
    out << svg;
}

}  // namespace ari::research
