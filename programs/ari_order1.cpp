// Round trip of "book1bwt" with the order1 settings. Arguments are ignored;
// the status is the only report.
#include "ari/variant_settings.hpp"
#include "round_trip.hpp"

int main() { return ari::round_trip(ari::order1_settings); }
