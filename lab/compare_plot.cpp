/*
 * Builds one SVG string with two panels, compress speed on the left and decompress speed on the
 * right, each plotting bits per byte against speed on a log scale. The range of bits per byte and
 * the colour of each group are fixed once, before the panels, so both panels can be compared by
 * eye. Each panel then takes its own speed range, builds an axes value from it and maps every grid
 * line, point and label through that. Drawing order matters, since later elements cover earlier
 * ones: grid, frame, front line, then points with their labels.
 */
#include "compare_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "support/svg.hpp"

namespace arilab {

namespace {

using ari::support::svg::document_end;
using ari::support::svg::document_start;
using ari::support::svg::escape;
using ari::support::svg::heading;
using ari::support::svg::num;
using ari::support::svg::palette;

double speed_of(const plot_point& p, bool decompress) {
    return decompress ? p.decompress_mb_per_s : p.compress_mb_per_s;
}

// A rectangle in SVG coordinates with x0 <= x1 and y0 <= y1. The comparisons are strict, so boxes
// that only share an edge do not overlap, and labels can stack at exactly one line's distance.
struct box {
    double x0, y0, x1, y1;
    bool overlaps(const box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Filled by position in compare_svg, so the order of the fields matters. Both ranges must be wider
// than zero and speeds above zero, or the divisions and log10 give no usable position. With left
// 70, width 430 and decades 1 to 3, a speed of 100 lands at 70 + 430 * 1/2 = 285. y is flipped
// because SVG counts downwards: y_max sits at top.
struct axes {
    double left, top, width, height;
    double log_min, log_max;  // decades of speed
    double y_min, y_max;      // bits per byte
    double x(double speed) const { return left + width * (std::log10(speed) - log_min) / (log_max - log_min); }
    double y(double bpb) const { return top + height * (y_max - bpb) / (y_max - y_min); }
};

}  // namespace

// Returns indices into points, not copies, so compare_svg can also look up whether a given point
// is on the front. Every point is tested against all of them, itself included.
std::vector<std::size_t> pareto_front(const std::vector<plot_point>& points, bool decompress) {
    std::vector<std::size_t> front;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double s = speed_of(points[i], decompress), b = points[i].bits_per_byte;
        const bool beaten = std::any_of(points.begin(), points.end(), [&](const plot_point& q) {
            const double qs = speed_of(q, decompress);
            // The last clause asks for a strict gain on one count; without it each point would be
            // beaten by itself and by its equals. Given (10 MB/s, 2.1 bits), (10, 2.0) and (50,
            // 2.5), only the first is beaten.
            return qs >= s && q.bits_per_byte <= b && (qs > s || q.bits_per_byte < b);
        });
        if (!beaten) front.push_back(i);
    }
    // Two front points of the same speed must also have the same bits, or one would beat the
    // other. The stable sort keeps such equals in input order, so the result is the same every
    // time.
    std::stable_sort(front.begin(), front.end(), [&](std::size_t a, std::size_t b) {
        return speed_of(points[a], decompress) < speed_of(points[b], decompress);
    });
    return front;
}

std::string compare_svg(const std::vector<plot_point>& points, const std::string& title,
                        const std::string& subtitle) {
    const double width = 1100, panel_w = 430, panel_h = 380, top = 70, gap = 110, left = 70;
    const double height = top + panel_h + 100;

    double b_min = 1e300, b_max = 0;
    for (const auto& p : points) {
        b_min = std::min(b_min, p.bits_per_byte);
        b_max = std::max(b_max, p.bits_per_byte);
    }
    // Without points the starting extremes would still be in place; 0 to 8 gives an empty chart a
    // usable scale.
    if (points.empty()) b_min = 0, b_max = 8;
    // Bits per byte on a 0.1 grid (0.5 when the range is wide), with room above and below.
    const double step = b_max - b_min > 2 ? 0.5 : 0.1;
    // Leaves at least half a step free on either side, except where the lower end is held at 0.
    // Bits from 2.13 to 2.71 use step 0.1 and give floor(20.8) = 20 and ceil(27.6) = 28, so 2.0 to
    // 2.8. A single value still gets a range wider than zero.
    const double y_min = std::max(0.0, std::floor(b_min / step - 0.5) * step);
    const double y_max = std::ceil(b_max / step + 0.5) * step;

    std::map<std::string, const char*> colours;
    // Colours go out in order of first appearance and repeat once the palette is used up. Since
    // C++17 the right side of an assignment is evaluated first, so size() does not yet count the
    // new group and the first one gets palette[0].
    for (const auto& p : points)
        if (!colours.count(p.group)) colours[p.group] = palette[colours.size() % std::size(palette)];

    std::string svg;
    svg += document_start(width, height);
    svg += heading(left, title);
    svg += "<text x=\"" + num(left) + "\" y=\"48\" fill=\"#555555\">" + escape(subtitle) + "</text>\n";

    for (const bool decompress : {false, true}) {
        // Each panel spans whole decades around its own speeds.
        double s_min = 1e300, s_max = 0;
        for (const auto& p : points) {
            s_min = std::min(s_min, speed_of(p, decompress));
            s_max = std::max(s_max, speed_of(p, decompress));
        }
        if (points.empty()) s_min = 1, s_max = 10;
        const double log_min = std::floor(std::log10(s_min));
        // At least one decade, or axes::x would divide by zero when every speed is the same power
        // of ten: speeds all at 100 give 2 to 3. Speeds from 12 to 340 give 1 to 3, that is 10 to
        // 1000 MB/s.
        const double log_max = std::max(std::ceil(std::log10(s_max)), log_min + 1);
        const axes a{left + (decompress ? panel_w + gap : 0), top, panel_w, panel_h, log_min, log_max, y_min, y_max};
        svg += std::string("<g class=\"panel\" data-direction=\"") + (decompress ? "decompress" : "compress") + "\">\n";
        // Grid: every tenth of a bit (or half bit), speeds at 1, 2 and 5 times each power of ten.
        const int y_lines = static_cast<int>(std::lround((y_max - y_min) / step));
        for (int k = 0; k <= y_lines; ++k) {
            const double b = y_min + k * step;
            svg += "<line x1=\"" + num(a.left) + "\" y1=\"" + num(a.y(b)) + "\" x2=\"" + num(a.left + a.width) +
                   "\" y2=\"" + num(a.y(b)) + "\" stroke=\"#dddddd\"/>\n";
            char label[16];
            std::snprintf(label, sizeof label, step < 0.5 ? "%.1f" : "%.2f", b);
            svg += "<text x=\"" + num(a.left - 6) + "\" y=\"" + num(a.y(b) + 4) + "\" text-anchor=\"end\">" + label +
                   "</text>\n";
        }
        for (int d = static_cast<int>(log_min); d <= static_cast<int>(log_max); ++d)
            for (const double m : {1.0, 2.0, 5.0}) {
                const double s = m * std::pow(10.0, d);
                // The small margin keeps the line on the right edge when log10 of a power of ten
                // rounds slightly up. The multipliers increase, so the first one past the edge
                // ends the decade.
                if (std::log10(s) > log_max + 1e-9) break;
                svg += "<line x1=\"" + num(a.x(s)) + "\" y1=\"" + num(a.top) + "\" x2=\"" + num(a.x(s)) + "\" y2=\"" +
                       num(a.top + a.height) + "\" stroke=\"" + (m == 1 ? "#cccccc" : "#eeeeee") + "\"/>\n";
                if (m != 1 && log_max - log_min > 3) continue;  // labels at 2 and 5 would crowd
                char label[32];
                std::snprintf(label, sizeof label, "%g", s);
                svg += "<text x=\"" + num(a.x(s)) + "\" y=\"" + num(a.top + a.height + 18) +
                       "\" text-anchor=\"middle\">" + label + "</text>\n";
            }
        svg += "<rect x=\"" + num(a.left) + "\" y=\"" + num(a.top) + "\" width=\"" + num(a.width) + "\" height=\"" +
               num(a.height) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
        svg += "<text x=\"" + num(a.left + a.width / 2) + "\" y=\"" + num(a.top + a.height + 40) +
               "\" text-anchor=\"middle\">" + (decompress ? "decompress" : "compress") +
               " speed (MB/s, log scale; right is faster)</text>\n";
        const double cx = a.left - 46, cy = a.top + a.height / 2;
        svg += "<text x=\"" + num(cx) + "\" y=\"" + num(cy) + "\" text-anchor=\"middle\" transform=\"rotate(-90 " +
               num(cx) + " " + num(cy) + ")\">bits per byte (lower is better)</text>\n";

        const std::vector<std::size_t> front = pareto_front(points, decompress);
        // Front points come by increasing speed, so the line runs from left to right without
        // doubling back. The polyline is written even when the front is empty, so each panel has
        // exactly one.
        std::string line;
        for (const std::size_t i : front)
{
            if (!line.empty()) line += ' ';
            line += num(a.x(speed_of(points[i], decompress))) + "," + num(a.y(points[i].bits_per_byte));
        }
        svg += "<polyline class=\"front\" fill=\"none\" stroke=\"#888888\" stroke-dasharray=\"5,3\" points=\"" + line +
               "\"/>\n";

        // Labels right of their points, moved down or up a line at a time
        // until they clear the labels and points already placed.
        std::vector<box> taken;
        // All points are reserved before the first label is placed, so a label also avoids points
        // that come later in the list. Positions differ between panels, hence a fresh list for
        // each.
        for (const auto& p : points) {
            const double px = a.x(speed_of(p, decompress)), py = a.y(p.bits_per_byte);
            taken.push_back({px - 4, py - 4, px + 4, py + 4});
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            const plot_point& p = points[i];
            const double px = a.x(speed_of(p, decompress)), py = a.y(p.bits_per_byte);
            const bool on_front = std::find(front.begin(), front.end(), i) != front.end();
            char tip[160];
            std::snprintf(tip, sizeof tip, "%s: %.4f bits/byte, %.2f MB/s", p.label.c_str(), p.bits_per_byte,
                          speed_of(p, decompress));
            svg += std::string("<circle class=\"point") + (on_front ? " front" : "") + "\" cx=\"" + num(px) +
                   "\" cy=\"" + num(py) + "\" r=\"4\" fill=\"" + colours[p.group] + "\"><title>" + escape(tip) +
                   "</title></circle>\n";
            // The width is an estimate of 6.6 units per byte of the label, as no font is measured
            // here. An 8-byte label counts as 52.8 wide; with its point at x = 470 in the left
            // panel it would end at 529.8, past the edge at 500, so it starts at 410.2 instead.
            const double w = 6.6 * static_cast<double>(p.label.size()), h = 12;
            // Labels near the right edge go to the left of their point.
            const bool right = px + 7 + w <= a.left + a.width;
            const double x0 = right ? px + 7 : px - 7 - w;
            double y = py + 4;
            for (int k = 0; k < 16; ++k) {
                // Offsets run 0, +12, -12, +24, -24 and so on up to +96, positive being downwards.
                // If all 16 places are taken, y keeps its starting value, and the label is drawn
                // beside its point without being reserved.
                const double offset = (k % 2 ? 1 : -1) * std::ceil(k / 2.0) * h;
                const box b{x0, py + 4 + offset - 10, x0 + w, py + 4 + offset + 2};
                if (std::none_of(taken.begin(), taken.end(), [&](const box& t) { return t.overlaps(b); })) {
                    y = py + 4 + offset;
                    taken.push_back(b);
                    break;
                }
            }
            // A label moved off its point's line gets a leader to the point.
            if (y != py + 4)
                svg += "<line x1=\"" + num(px) + "\" y1=\"" + num(py) + "\" x2=\"" + num(right ? x0 - 1 : x0 + w + 1) +
                       "\" y2=\"" + num(y - 4) + "\" stroke=\"#aaaaaa\" stroke-width=\"0.8\"/>\n";
            svg += "<text x=\"" + num(x0) + "\" y=\"" + num(y) + "\"" +
                   " font-size=\"11\" fill=\"#333333\">" + escape(p.label) + "</text>\n";
        }
        svg += "</g>\n";
    }
    svg += "<text x=\"" + num(left) + "\" y=\"" + num(height - 18) +
           "\" fill=\"#555555\">dashed: the Pareto front (no other row both smaller and faster)</text>\n";
    svg += document_end();
    return svg;
}

}  // namespace arilab
