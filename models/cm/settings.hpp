// The cm family's parameters as the model reads them (see cm_family.cpp
// for their ranges).
#pragma once

namespace ari::models::cm {

struct settings {
    int limit = 8;       // the byte-context counters' count limit, 1..1023
    int mixer_rate = 4;  // the mixers' learning rate, 1..64
    int sse = 2;         // SSE stages: 0, 1 or 2
    bool order2 = true;  // whether the order-2 counters predict
    int run_min = 1;     // runs this long or longer code a flag per byte, 1..64
};

}  // namespace ari::models::cm
