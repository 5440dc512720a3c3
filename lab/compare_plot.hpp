// compare's chart: bits per byte against compress speed and against
// decompress speed (log scale), one point per row, with each panel's Pareto
// front. The SVG depends on nothing but its arguments: the same rows give
// the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace arilab {

struct plot_point {
    std::string label;  // "bzip2 -9", "bwt+ari adaptive"
    std::string group;  // points of one group share a colour: the codec
    double bits_per_byte;
    double compress_mb_per_s;  // > 0
    double decompress_mb_per_s;
};

// The points that no other point beats on both counts (fewer bits per byte
// and at least the speed, or the same bits and more speed), by increasing
// speed. Equal points are all on the front.
std::vector<std::size_t> pareto_front(const std::vector<plot_point>& points, bool decompress);

// Two panels side by side. Every point is a <circle> with class "point", or
// "point front" on that panel's front, inside <g class="panel"
// data-direction="compress"> (or "decompress"); the front is one <polyline
// class="front">.
std::string compare_svg(const std::vector<plot_point>& points, const std::string& title,
                        const std::string& subtitle);

}  // namespace arilab
