/*
 * Draws a trace as stacked SVG panels over a shared file-offset axis, with a band of contexts
 * beneath and a legend at the right. The data is reduced first, to bits per byte and to
 * differences from the first line, because the panels' scales and even their number depend on it.
 * The drawing then appends to one string from back to front: shading, axes, weight bands, lines
 * and notes. Variants and families share one index k throughout, variants first, which ties
 * together a line's data, label, colour and style.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ari/settings_string.hpp"
#include "research/trace_output.hpp"
#include "support/svg.hpp"

namespace ari::research {
namespace {

using namespace support::svg;

// Each variant's line: the first widest and solid, drawn first, so that a
// later one lying on it shows as a thinner, dashed line inside it.
struct line_style {
    double width;
    const char* dash;
};
constexpr line_style styles[] = {{2.8, ""}, {2.0, "7 3"}, {1.5, "2 2"}, {1.2, "10 3 2 3"}};
// Lines from the fifth on share one style and are told apart by colour alone.
line_style style_of(std::size_t k) { return k < std::size(styles) ? styles[k] : line_style{1.0, "4 2"}; }

bool printable(std::uint8_t b) { return b >= ' ' && b < 0x7f; }

// A labelled stretch of the context band: one region, or a run of regions
// too narrow to be named one by one (or not printable), named first..last.
struct band_item {
    // Byte offsets in the sorted order, the end exclusive. Items adjoin, as the regions they are
    // made from do.
    std::uint64_t begin, end;
    std::string label;
    bool group;
};

constexpr double BAND_CHAR_WIDTH = 7;  // px per character of the band's labels, roughly

std::string band_name(std::uint8_t b) { return b == ' ' ? "\u2423" : context_name(b); }

std::vector<band_item> band_items(const std::vector<context_region>& regions, double px_per_byte) {
    const auto fits = [&](std::uint64_t bytes, const std::string& label) {
        // A one-character label needs 7 + 4 = 11 px. For a 64000-byte file on the 640 px plot, at
        // 0.01 px per byte, that is a region of at least 1100 bytes.
        return static_cast<double>(bytes) * px_per_byte >= BAND_CHAR_WIDTH * static_cast<double>(label.size()) + 4;
    };
    std::vector<band_item> out;
    std::size_t i = 0;
    while (i < regions.size()) {
        const context_region& r = regions[i];
        const std::string name = band_name(r.byte);
        if (printable(r.byte) && fits(r.end - r.begin, name)) {
            out.push_back({r.begin, r.end, name, false});
            ++i;
            continue;
        }
        // A group: the following regions of the same printability that
        // cannot be named alone.
        std::size_t j = i + 1;
        // The run ends where printability changes or where a region is wide enough for its own
        // name. An unprintable region is never named on its own, however wide, so it always lands
        // in a group.
        while (j < regions.size() && printable(regions[j].byte) == printable(r.byte) &&
               !(printable(regions[j].byte) && fits(regions[j].end - regions[j].begin, band_name(regions[j].byte))))
            ++j;
        const context_region& last = regions[j - 1];
        std::string label = j - i == 1 ? name : name + "\u2013" + band_name(last.byte);
        // A group whose label does not fit keeps its stretch of the band but goes unlabelled. A
        // run of one region still counts as a group and is drawn grey.
        out.push_back({r.begin, last.end, fits(last.end - r.begin, label) ? label : "", true});
        i = j;
    }
    return out;
}

}  // namespace

// Three panels: bits per byte; each variant minus the first, where the
// lines are otherwise hard to tell apart; the adaptive weight. Then the
// context band.
void write_trace_svg(std::ostream& out, const trace_result& t, std::string_view file_name) {
    const std::size_t blocks = t.block_count();
    const auto& vs = t.variants;
    // The lines: the variants, then the model families, which have no weight.
    const std::size_t line_count = vs.size() + t.families.size();
    // The return type is spelled out so that the lambda hands back a reference; a deduced type
    // would copy the whole vector at each call, and the loops below call it once per block.
    const auto block_bits = [&](std::size_t k) -> const std::vector<double>& {
        return k < vs.size() ? vs[k].block_bits : t.families[k - vs.size()].block_bits;
    };
    const auto label = [&](std::size_t k) {
        return k < vs.size() ? format_settings(vs[k].settings) : t.families[k - vs.size()].label;
    };
    const bool any_adaptive =
        std::any_of(vs.begin(), vs.end(), [](const variant_trace& v) { return v.settings.adaptive; });
    const bool differences = line_count >= 2;

    // From 10 MiB up the axis counts in MiB, below that in KiB.
    const bool mib = t.input_bytes >= 10u << 20;
    const double unit = mib ? 1048576.0 : 1024.0;
    // The lower bound keeps the axis from having zero length for an empty input.
    const double x_max = std::max(static_cast<double>(t.input_bytes) / unit, 1e-3);
    std::vector<double> xs(blocks);  // each block drawn at its middle
    for (std::size_t i = 0; i < blocks; ++i)
        xs[i] = (static_cast<double>(i) * t.block_size + t.block_bytes(i) / 2.0) / unit;
    std::vector<std::vector<double>> bpb(line_count, std::vector<double>(blocks));
    // Starting values that act as the smallest scales, so lines that agree almost everywhere do
    // not blow tiny differences up to the full panel.
    double bpb_max = 1, diff_max = 0.05;
    for (std::size_t k = 0; k < line_count; ++k)
        for (std::size_t i = 0; i < blocks; ++i) {
            bpb[k][i] = block_bits(k)[i] / t.block_bytes(i);
            bpb_max = std::max(bpb_max, bpb[k][i]);
        }
    // The difference panel is for lines too close to tell apart above: its
    // scale covers the 98th percentile of the variants whose median distance
    // from the first is at most CLOSE; the others are named, not drawn
    // (unless none is close).
    constexpr double CLOSE = 0.25;
    std::vector<bool> drawn(line_count, true);
    std::vector<double> medians(line_count, 0);
    bool any_close = false;
    for (std::size_t k = 1; k < line_count && blocks > 0; ++k) {
        std::vector<double> d(blocks);
        // Both orders are needed. Signed differences of -0.5, 0 and 0.5 have median 0, which looks
        // close, but their absolute values have median 0.5, so the line is not drawn. The signed
        // median is kept for the note.
        for (std::size_t i = 0; i < blocks; ++i) d[i] = bpb[k][i] - bpb[0][i];
        std::vector<double> a(blocks);
        std::transform(d.begin(), d.end(), a.begin(), [](double x) { return std::fabs(x); });
        std::sort(d.begin(), d.end());
        std::sort(a.begin(), a.end());
        medians[k] = d[blocks / 2];
        drawn[k] = a[blocks / 2] <= CLOSE;
        if (drawn[k]) {
            any_close = true;
            // With 200 blocks this takes index 196 of the sorted distances, so the three largest
            // do not stretch the scale.
            diff_max = std::max(diff_max, a[std::min(blocks - 1, blocks * 98 / 100)]);
        }
    }
    // With no close line, all are drawn and the scale covers the largest difference instead of a
    // percentile.
    if (!any_close) {
        std::fill(drawn.begin(), drawn.end(), true);
        for (std::size_t k = 1; k < line_count; ++k)
            for (std::size_t i = 0; i < blocks; ++i) diff_max = std::max(diff_max, std::fabs(bpb[k][i] - bpb[0][i]));
    }

    const double left = 70, plot_w = 640, width = 1000;
    const plot pl(left, plot_w, x_max);
    std::vector<panel> panels;
    const double cost_step = nice_step(bpb_max, 5);
    // Rounds the top up to a whole step: 8.1 with a step of 2 gives 10. The 1e-9 keeps a rounding
    // error in the division from adding an empty step when the maximum is already a multiple.
    panels.push_back({60, 250, 0, std::ceil(bpb_max / cost_step - 1e-9) * cost_step, cost_step, "bits per byte"});
    if (differences) {
        const double step = nice_step(2 * diff_max, 4);
        // The same limit on both sides puts 0 in the middle of the panel.
        const double lim = std::ceil(diff_max / step - 1e-9) * step;
        panels.push_back({panels.back().top + panels.back().height + 22, 150, -lim, lim, step,
                          "minus " + format_settings(vs[0].settings) + " (bits/byte)"});
    }
    // Has to be added last: the weight drawing and its note reach this panel as panels.back(). The
    // difference panel, when there is one, is panels[1].
    if (any_adaptive)
        panels.push_back({panels.back().top + panels.back().height + 22, 110, 0, 1, 0.5, "adaptive weight"});
    const double bottom = panels.back().top + panels.back().height;
    const double band_top = bottom + 26, band_height = 20;
    const double height = band_top + band_height + 64;
    const std::string x_title = std::string("file offset (") + (mib ? "MiB" : "KiB") + ")";
    const double x_step = nice_step(x_max, 8);
    const std::vector<band_item> items =
        band_items(t.contexts, t.input_bytes ? plot_w / static_cast<double>(t.input_bytes) : 0);
    const auto bx = [&](std::uint64_t offset) { return pl.px(static_cast<double>(offset) / unit); };

    std::string svg;
    svg += document_start(width, height);
    svg += heading(left, std::string(file_name) + ": coded cost per " + std::to_string(t.block_size) + "-byte block");
    svg += "<text x=\"" + num(left) + "\" y=\"46\" fill=\"#555555\">" + std::to_string(t.input_bytes) +
           " bytes; lower is better; shaded: every other context</text>\n";
    // Every other context shaded across the panels, under everything else.
    for (std::size_t i = 1; i < items.size(); i += 2)
        for (const panel& p : panels)
            svg += "<rect x=\"" + num(bx(items[i].begin)) + "\" y=\"" + num(p.top) + "\" width=\"" +
                   num(bx(items[i].end) - bx(items[i].begin)) + "\" height=\"" + num(p.height) +
                   "\" fill=\"#f0f0f0\"/>\n";
    for (std::size_t p = 0; p < panels.size(); ++p)
        pl.axes(svg, panels[p], x_step, nullptr);
    // The x axis: offsets, then the context band, then the title.
    const int x_ticks = static_cast<int>(std::floor(x_max / x_step + 1e-9));
    // Each tick is computed from its index, so rounding errors do not build up along the axis.
    for (int k = 0; k <= x_ticks; ++k)
        svg += "<text x=\"" + num(pl.px(k * x_step)) + "\" y=\"" + num(bottom + 19) + "\" text-anchor=\"middle\">" +
               tick_label(k * x_step) + "</text>\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const band_item& it = items[i];
        const double x0 = bx(it.begin), x1 = bx(it.end);
        // The odd items are the ones shaded across the panels above, so the band's light and dark
        // match the stripes. Grey for a group takes precedence over that.
        const char* fill = it.group ? "#c4c4c4" : i % 2 ? "#e2e2e2" : "#f7f7f7";
        svg += "<rect x=\"" + num(x0) + "\" y=\"" + num(band_top) + "\" width=\"" + num(x1 - x0) + "\" height=\"" +
               num(band_height) + "\" fill=\"" + fill + "\" stroke=\"#ffffff\" stroke-width=\"0.5\"/>\n";
        if (!it.label.empty())
            svg += "<text x=\"" + num((x0 + x1) / 2) + "\" y=\"" + num(band_top + 14) +
                   "\" text-anchor=\"middle\" font-size=\"11\">" + escape(it.label) + "</text>\n";
    }
    svg += "<text x=\"" + num(left - 6) + "\" y=\"" + num(band_top + 14) + "\" text-anchor=\"end\">context</text>\n";
    svg += "<text x=\"" + num(left + plot_w / 2) + "\" y=\"" + num(band_top + band_height + 20) +
           "\" text-anchor=\"middle\">" + escape(x_title) + "</text>\n";
    svg += "<text x=\"" + num(left) + "\" y=\"" + num(band_top + band_height + 40) +
           "\" fill=\"#555555\">context: the byte after each position in the text, the sorted first column of "
           "the block-sorted file (from its byte counts); \u2423 space, grey: grouped</text>\n";

    const double legend_x = left + plot_w + 24;
    double legend_y = 70;
    // The weight bands get a loop of their own ahead of the lines, so that no variant's band
    // covers another's line.
    for (std::size_t k = 0; k < vs.size(); ++k) {
        const auto& v = vs[k];
        const char* colour = palette[k % std::size(palette)];
        if (v.settings.adaptive && !v.weight.empty()) {
            // min..max per block as a band under the mean.
            std::string points;
            // The outline runs left to right along the minima, then back right to left along the
            // maxima, which makes one closed shape. The second loop tests before it decrements, so
            // the unsigned index stops at 0.
            for (std::size_t i = 0; i < blocks; ++i)
                points += num(pl.px(xs[i])) + "," + num(plot::py(panels.back(), v.weight[i].min)) + " ";
            for (std::size_t i = blocks; i-- > 0;)
                points += num(pl.px(xs[i])) + "," + num(plot::py(panels.back(), v.weight[i].max)) + " ";
            svg += "<polygon fill=\"" + std::string(colour) + "\" fill-opacity=\"0.14\" stroke=\"none\" points=\"" +
                   points + "\"/>\n";
        }
    }
    for (std::size_t k = 0; k < line_count; ++k) {
        const char* colour = palette[k % std::size(palette)];
        const line_style st = style_of(k);
        pl.line(svg, panels[0], xs, bpb[k], colour, st.width, st.dash);
        // The first line is the reference and would only be a flat 0 here.
        if (differences && k > 0 && drawn[k]) {
            // Computed afresh because the scale calculation sorted its copy, which lost the block
            // order.
            std::vector<double> d(blocks);
            for (std::size_t i = 0; i < blocks; ++i) d[i] = bpb[k][i] - bpb[0][i];
            pl.line(svg, panels[1], xs, d, colour, st.width, st.dash);
        }
        // The index test has to come first: families follow the variants in k and have no entry in
        // vs.
        if (k < vs.size() && vs[k].settings.adaptive) {
            std::vector<double> w(blocks);
            for (std::size_t i = 0; i < blocks; ++i) w[i] = vs[k].weight[i].mean;
            pl.line(svg, panels.back(), xs, w, colour, std::min(st.width, 1.6), st.dash);
        }
        // A variant's ari size; a family's ideal bits, which its coded
        // bytes exceed by its own rounding and framing.
        const double coded = k < vs.size() ? static_cast<double>(4 + 5 + vs[k].shifts)
                                           : t.families[k - vs.size()].ideal_bits / 8;
        // Bits per input byte: 250 coded bytes for 1000 input bytes give 2.000. An empty input
        // shows 0 instead of dividing by zero.
        const double rate = t.input_bytes ? 8.0 * coded / static_cast<double>(t.input_bytes) : 0;
        char size[64];
        if (k < vs.size())
            std::snprintf(size, sizeof size, "%.0f bytes, %.3f bpb", coded, rate);
        else
            std::snprintf(size, sizeof size, "%.0f ideal bytes, %.3f bpb", coded, rate);
        svg += "<line x1=\"" + num(legend_x) + "\" y1=\"" + num(legend_y - 7) + "\" x2=\"" + num(legend_x + 20) +
               "\" y2=\"" + num(legend_y - 7) + "\" stroke=\"" + colour + "\" stroke-width=\"" + num(st.width) + "\"" +
               (*st.dash ? std::string(" stroke-dasharray=\"") + st.dash + "\"" : std::string()) + "/>\n";
        svg += "<text x=\"" + num(legend_x + 26) + "\" y=\"" + num(legend_y - 3) + "\">" +
               escape(label(k)) + "</text>\n";
        svg += "<text x=\"" + num(legend_x + 26) + "\" y=\"" + num(legend_y + 12) + "\" fill=\"#555555\">" + size +
               "</text>\n";
        legend_y += 38;
    }
    // Inserts its lines as they are, so a caller must escape any text that is not a plain literal,
    // as the off-scale lines do.
    const auto note = [&](const panel& p, const std::vector<std::string>& lines) {
        double y = p.top + 12;
        for (const std::string& l : lines) {
            svg += "<text x=\"" + num(legend_x) + "\" y=\"" + num(y) + "\" fill=\"#555555\">" + l + "</text>\n";
            y += 15;
        }
    };
    if (differences) {
        std::vector<std::string> lines = {"below 0: fewer bits than", "the first variant"};
        for (std::size_t k = 1; k < line_count; ++k) {
            if (drawn[k]) continue;
            char buf[128];
            // A long label is cut to the buffer here and escaped only afterwards, so the cut
            // cannot fall inside an escape sequence.
            std::snprintf(buf, sizeof buf, "off scale: %s (median %+.2f)", label(k).c_str(),
                          medians[k]);
            lines.push_back(escape(buf));
        }
        note(panels[1], lines);
    }
    if (any_adaptive)
        note(panels.back(), {"per-block mean, the band from", "min to max; 0 = order-0 table", "alone, 1 = order-1 row"});
    svg += document_end();
    out << svg;
}

}  // namespace ari::research
