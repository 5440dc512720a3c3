/*
 * Builds an SVG drawing as text: the free functions return fragments, while the plot methods
 * append to a string the caller owns. What document_start returns opens the svg element and
 * document_end closes it, so the rest belongs between them. SVG paints in document order, so axes
 * should run before line for the curves to lie over the grid. Data values become page coordinates
 * through px and py, and num writes them with one decimal.
 */
#include "support/svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ari::support::svg {

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

std::string tick_label(double v) {
    char buf[32];
    // %g alone would print 1000000 as 1e+06, so values within 1e-9 of a whole number take %.0f.
    // The six digits of %g still turn 0.30000000000000004 into 0.3.
    std::snprintf(buf, sizeof buf, std::fabs(v - std::round(v)) < 1e-9 ? "%.0f" : "%g", v);
    return buf;
}

std::string escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string document_start(double width, double height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

std::string document_end() { return "</svg>\n"; }

std::string heading(double x, std::string_view text) {
    return "<text x=\"" + num(x) + "\" y=\"28\" font-size=\"17\" font-weight=\"bold\">" + escape(text) + "</text>\n";
}

// Rounds span / count up to 1, 2, 5 or 10 times a power of ten. For 430 over 5, raw is 86 and p is
// 10; 50 is too small, so the step is 100. Both arguments must be positive for the logarithm to be
// defined.
double nice_step(double span, int count) {
    const double raw = span / count;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

void plot::axes(std::string& svg, const panel& p, double x_step, const std::string* x_title) const {
    // The range should be a whole number of steps. Rounding protects the count, since 0.3 / 0.1
    // comes out just below 3.
    const int y_ticks = static_cast<int>(std::round((p.y_max - p.y_min) / p.y_step));
    for (int k = 0; k <= y_ticks; ++k) {
        const double y = p.y_min + k * p.y_step;
        const bool zero = std::fabs(y) < 1e-9 && p.y_min < 0;
        svg += "<line x1=\"" + num(left_) + "\" y1=\"" + num(py(p, y)) + "\" x2=\"" + num(left_ + width_) +
               "\" y2=\"" + num(py(p, y)) + "\" stroke=\"" + (zero ? "#888888" : "#dddddd") + "\"/>\n";
        svg += "<text x=\"" + num(left_ - 6) + "\" y=\"" + num(py(p, y) + 4) + "\" text-anchor=\"end\">" +
               tick_label(y) + "</text>\n";
    }
    const int x_ticks = static_cast<int>(std::floor(x_max_ / x_step + 1e-9));
    for (int k = 0; k <= x_ticks; ++k) {
        const double x = k * x_step;
        svg += "<line x1=\"" + num(px(x)) + "\" y1=\"" + num(p.top + p.height) + "\" x2=\"" + num(px(x)) +
               "\" y2=\"" + num(p.top + p.height + 5) + "\" stroke=\"#333333\"/>\n";
        // A null x_title drops the numbers and the title but keeps the tick marks.
        if (x_title)
            svg += "<text x=\"" + num(px(x)) + "\" y=\"" + num(p.top + p.height + 19) +
                   "\" text-anchor=\"middle\">" + tick_label(x) + "</text>\n";
    }
    svg += "<rect x=\"" + num(left_) + "\" y=\"" + num(p.top) + "\" width=\"" + num(width_) + "\" height=\"" +
           num(p.height) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
    const double cx = left_ - y_title_gap_, cy = p.top + p.height / 2;
    svg += "<text x=\"" + num(cx) + "\" y=\"" + num(cy) + "\" text-anchor=\"middle\" transform=\"rotate(-90 " +
           num(cx) + " " + num(cy) + ")\">" + escape(p.y_title) + "</text>\n";
    if (x_title)
        svg += "<text x=\"" + num(left_ + width_ / 2) + "\" y=\"" + num(p.top + p.height + 40) +
               "\" text-anchor=\"middle\">" + escape(*x_title) + "</text>\n";
}

void plot::line(std::string& svg, const panel& p, const std::vector<double>& xs, const std::vector<double>& ys,
                const char* colour, double width, std::string_view dash) const {
    std::string points;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // ys needs at least as many values as xs. Values outside the panel run flat along its
        // edge.
        const double y = std::clamp(ys[i], p.y_min, p.y_max);
        points += num(px(xs[i])) + "," + num(py(p, y)) + " ";
    }
    svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"" + num(width) + "\"";
    if (!dash.empty()) svg += " stroke-dasharray=\"" + std::string(dash) + "\"";
    svg += " stroke-linejoin=\"round\" points=\"" + points + "\"/>\n";
}

}  // namespace ari::support::svg
