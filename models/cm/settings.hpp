// The cm family's parameters as the model reads them.
#pragma once

namespace ari::models::cm {

struct settings {
    int limit = 8;        // the count limit of the byte-context counters: their slowest rate is 1 / (limit + 1.5)
    int mixer_rate = 4;   // the first mixers' learning rate
    int sse = 2;          // SSE stages run: 0, 1 or 2
    bool order2 = true;   // whether the order-2 counters predict
};

}  // namespace ari::models::cm
