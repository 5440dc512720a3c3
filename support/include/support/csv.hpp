// CSV cells as every CSV output of the tools writes them (RFC 4180).
#pragma once

#include <string>
#include <string_view>

namespace ari::support {

// The field as it is, or quoted when it holds a comma, a quote, a CR or an
// LF, with each quote doubled; a reader then gets the text back whole.
std::string csv_field(std::string_view text);

// v with `decimals` digits after the point (printf's %.*f): no exponent and
// no locale, so every machine writes the same cell.
std::string csv_fixed(double v, int decimals);

}  // namespace ari::support
