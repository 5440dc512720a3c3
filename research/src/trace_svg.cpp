#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "research/settings_string.hpp"
#include "research/trace_output.hpp"

namespace ari::research {
namespace {

// Okabe-Ito colours: distinguishable with the common colour blindnesses.
constexpr const char* palette[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                   "#E69F00", "#56B4E9", "#000000", "#F0E442"};

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

std::string tick_label(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, std::fabs(v - std::round(v)) < 1e-9 ? "%.0f" : "%g", v);
    return buf;
}

std::string escape(std::string_view s) {
    std::string out;
    for (const char c : s) {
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

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks.
double nice_step(double span, int count) {
    const double raw = span / count;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

struct panel {
    double left, top, width, height;  // pixels
    double x_max, y_max;              // data units; both axes start at 0
    double px(double x) const { return left + width * x / x_max; }
    double py(double y) const { return top + height * (1 - y / y_max); }
};

void axes(std::string& svg, const panel& p, double x_step, double y_step, const std::string& y_title,
          const std::string* x_title) {
    for (double y = 0; y <= p.y_max + 1e-9; y += y_step) {
        svg += "<line x1=\"" + num(p.left) + "\" y1=\"" + num(p.py(y)) + "\" x2=\"" +
               num(p.left + p.width) + "\" y2=\"" + num(p.py(y)) + "\" stroke=\"#dddddd\"/>\n";
        svg += "<text x=\"" + num(p.left - 6) + "\" y=\"" + num(p.py(y) + 4) +
               "\" text-anchor=\"end\">" + tick_label(y) + "</text>\n";
    }
    for (double x = 0; x <= p.x_max + 1e-9; x += x_step) {
        svg += "<line x1=\"" + num(p.px(x)) + "\" y1=\"" + num(p.top + p.height) + "\" x2=\"" +
               num(p.px(x)) + "\" y2=\"" + num(p.top + p.height + 5) + "\" stroke=\"#333333\"/>\n";
        if (x_title)
            svg += "<text x=\"" + num(p.px(x)) + "\" y=\"" + num(p.top + p.height + 19) +
                   "\" text-anchor=\"middle\">" + tick_label(x) + "</text>\n";
    }
    svg += "<rect x=\"" + num(p.left) + "\" y=\"" + num(p.top) + "\" width=\"" + num(p.width) +
           "\" height=\"" + num(p.height) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
    const double cy = p.top + p.height / 2;
    svg += "<text x=\"" + num(p.left - 46) + "\" y=\"" + num(cy) + "\" text-anchor=\"middle\" transform=\"rotate(-90 " +
           num(p.left - 46) + " " + num(cy) + ")\">" + escape(y_title) + "</text>\n";
    if (x_title)
        svg += "<text x=\"" + num(p.left + p.width / 2) + "\" y=\"" + num(p.top + p.height + 40) +
               "\" text-anchor=\"middle\">" + escape(*x_title) + "</text>\n";
}

}  // namespace

void write_trace_svg(std::ostream& out, const trace_result& t, std::string_view file_name) {
    const std::size_t blocks = t.block_count();
    const bool any_adaptive =
        std::any_of(t.variants.begin(), t.variants.end(), [](const variant_trace& v) { return v.settings.adaptive; });

    const bool mib = t.input_bytes >= 10u << 20;
    const double unit = mib ? 1048576.0 : 1024.0;
    const double x_max = std::max(static_cast<double>(t.input_bytes) / unit, 1e-3);
    double bpb_max = 1;
    for (const auto& v : t.variants)
        for (std::size_t i = 0; i < blocks; ++i) bpb_max = std::max(bpb_max, v.block_bits[i] / t.block_bytes(i));
    const double y_step = nice_step(bpb_max, 5);
    const double x_step = nice_step(x_max, 8);

    const double width = 1000, left = 70, plot_w = 640;
    const panel cost{left, 60, plot_w, 300, x_max, std::ceil(bpb_max / y_step - 1e-9) * y_step};
    const panel weight{left, 385, plot_w, 120, x_max, 1.0};
    const double height = any_adaptive ? 570 : 430;
    const std::string x_title = std::string("file offset (") + (mib ? "MiB" : "KiB") + ")";

    std::string svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + num(left) + "\" y=\"28\" font-size=\"17\" font-weight=\"bold\">" + escape(file_name) +
           ": coded cost per " + std::to_string(t.block_size) + "-byte block</text>\n";
    svg += "<text x=\"" + num(left) + "\" y=\"46\" fill=\"#555555\">" + std::to_string(t.input_bytes) +
           " bytes; lower is better</text>\n";

    axes(svg, cost, x_step, y_step, "bits per byte", any_adaptive ? nullptr : &x_title);
    if (any_adaptive) axes(svg, weight, x_step, 0.5, "weight (0 = order-0, 1 = order-1)", &x_title);

    // Each block's value is drawn at the block's middle.
    const auto mid = [&](std::size_t i) {
        return (static_cast<double>(i) * t.block_size + t.block_bytes(i) / 2.0) / unit;
    };
    const double legend_x = left + plot_w + 24;
    double legend_y = 70;
    for (std::size_t k = 0; k < t.variants.size(); ++k) {
        const auto& v = t.variants[k];
        const char* colour = palette[k % std::size(palette)];
        std::string points;
        for (std::size_t i = 0; i < blocks; ++i)
            points += num(cost.px(mid(i))) + "," + num(cost.py(v.block_bits[i] / t.block_bytes(i))) + " ";
        svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) +
               "\" stroke-width=\"1.4\" stroke-linejoin=\"round\" points=\"" + points + "\"/>\n";
        if (v.settings.adaptive && blocks > 0) {
            std::string band;
            for (std::size_t i = 0; i < blocks; ++i) band += num(weight.px(mid(i))) + "," + num(weight.py(v.weight[i].max)) + " ";
            for (std::size_t i = blocks; i-- > 0;) band += num(weight.px(mid(i))) + "," + num(weight.py(v.weight[i].min)) + " ";
            svg += "<polygon fill=\"" + std::string(colour) + "\" fill-opacity=\"0.2\" stroke=\"none\" points=\"" + band + "\"/>\n";
            std::string line;
            for (std::size_t i = 0; i < blocks; ++i) line += num(weight.px(mid(i))) + "," + num(weight.py(v.weight[i].mean)) + " ";
            svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1.4\" points=\"" + line + "\"/>\n";
        }
        const std::uint64_t ari_bytes = 4 + 5 + v.shifts;
        const double bpb = t.input_bytes ? 8.0 * static_cast<double>(ari_bytes) / static_cast<double>(t.input_bytes) : 0;
        char size[64];
        std::snprintf(size, sizeof size, "%llu bytes, %.3f bpb", static_cast<unsigned long long>(ari_bytes), bpb);
        svg += "<rect x=\"" + num(legend_x) + "\" y=\"" + num(legend_y - 9) + "\" width=\"18\" height=\"4\" fill=\"" +
               colour + "\"/>\n";
        svg += "<text x=\"" + num(legend_x + 26) + "\" y=\"" + num(legend_y - 3) + "\">" +
               escape(format_settings(v.settings)) + "</text>\n";
        svg += "<text x=\"" + num(legend_x + 26) + "\" y=\"" + num(legend_y + 12) + "\" fill=\"#555555\">" + size +
               "</text>\n";
        legend_y += 38;
    }
    if (any_adaptive)
        svg += "<text x=\"" + num(legend_x) + "\" y=\"" + num(weight.top + 12) +
               "\" fill=\"#555555\">weight: per-block mean,</text>\n<text x=\"" + num(legend_x) + "\" y=\"" +
               num(weight.top + 27) + "\" fill=\"#555555\">band from min to max</text>\n";
    svg += "</svg>\n";
    out << svg;
}

}  // namespace ari::research
