// The pieces every SVG chart of the tools is built from: numbers and text
// as SVG holds them, the document's frame and title, tick steps, and a plot
// area with linear axes. Everything returns or appends text and depends on
// its arguments alone, so the same chart is always the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ari::support::svg {

// Okabe-Ito colours: distinguishable with the common colour blindnesses.
inline constexpr const char* palette[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                          "#E69F00", "#56B4E9", "#000000", "#F0E442"};

// A coordinate or length with one decimal ("12.5").
std::string num(double v);

// A tick's label: whole numbers without a point, others as %g.
std::string tick_label(double v);

// Text with &, <, > and " replaced by their entities: safe inside an
// element and inside a quoted attribute.
std::string escape(std::string_view text);

// The opening <svg> of a width x height chart (its viewBox the same), in
// DejaVu Sans 12, over a white background; document_end() closes it.
std::string document_start(double width, double height);
std::string document_end();

// The chart's title, bold, with its baseline at (x, 28); `text` is escaped.
std::string heading(double x, std::string_view text);

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks over
// `span` (> 0).
double nice_step(double span, int count);

// One plot area; x starts at 0, y runs from y_min to y_max (y_step > 0
// divides the range into whole ticks).
struct panel {
    double top, height;
    double y_min, y_max, y_step;
    std::string y_title;
};

// Panels stacked over one x axis from 0 to x_max (> 0).
class plot {
public:
    // y_title_gap: from the plot's left edge to the middle of the y title.
    plot(double left, double width, double x_max, double y_title_gap = 48)
        : left_(left), width_(width), x_max_(x_max), y_title_gap_(y_title_gap) {}

    double px(double x) const { return left_ + width_ * x / x_max_; }
    static double py(const panel& p, double y) { return p.top + p.height * (p.y_max - y) / (p.y_max - p.y_min); }

    // Grid, frame, y ticks and title; x tick labels and title only when
    // x_title is given (the lowest panel).
    void axes(std::string& svg, const panel& p, double x_step, const std::string* x_title) const;

    // A polyline through (xs[i], ys[i]), y clamped to the panel; dash is an
    // SVG stroke-dasharray, or empty for a solid line.
    void line(std::string& svg, const panel& p, const std::vector<double>& xs, const std::vector<double>& ys,
              const char* colour, double width = 1.4, std::string_view dash = {}) const;

private:
    double left_, width_, x_max_, y_title_gap_;
};

}  // namespace ari::support::svg
