// arz_bench's chart: reads its measurements as CSV lines
//   label,group,raw_bytes,coded_bytes,compress_seconds,decompress_seconds
// from standard input and writes compare's two-panel Pareto chart as SVG.
//
//   ari_pareto_plot TITLE SUBTITLE < rows.csv > chart.svg
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "compare_plot.hpp"

// Turns each CSV line into a plot point of bits per byte and two speeds, then hands all points to
// compare_svg and writes the result. A bad line ends the program with its number before any SVG is
// written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TITLE SUBTITLE < rows.csv > chart.svg\n", argv[0]);
        return 2;
    }
    std::vector<arilab::plot_point> points;
    std::string line;
    // Counts blank lines too, so a reported number matches the input's own numbering.
    for (int number = 1; std::getline(std::cin, line); ++number) {
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) f.push_back(cell);
        try {
            // Thrown into the same handler that catches std::stod's failures.
            if (f.size() != 6) throw std::invalid_argument("6 fields expected");
            const double raw = std::stod(f[2]), coded = std::stod(f[3]);
            const double c = std::stod(f[4]), d = std::stod(f[5]);
            if (raw <= 0 || c <= 0 || d <= 0) throw std::invalid_argument("sizes and times must be positive");
            // For 1,000,000 raw bytes, 250,000 coded and 0.5 s to compress, this gives 2 bits per
            // byte and 2 MB/s.
            points.push_back({f[0], f[1], 8 * coded / raw, raw / c / 1e6, raw / d / 1e6});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ari_pareto_plot: line %d: %s\n", number, e.what());
            return 1;
        }
    }
    const std::string svg = arilab::compare_svg(points, argv[1], argv[2]);
    // The flush brings out write errors that buffering would otherwise hide until exit.
    if (std::fwrite(svg.data(), 1, svg.size(), stdout) != svg.size() || std::fflush(stdout) != 0) {
        std::perror("ari_pareto_plot: stdout");
        return 1;
    }
    return 0;
}
