// The agreement tests' observer of the fast loops: every step reported as
// a loop_step (coding_loop.hpp), with questions about the step's whole
// table. The kernels build their observed loops with it
// (make_kernel_loops); the programs' loops have none (no_observer).
#pragma once

#include <cstdint>

#include "codec/coding_loop.hpp"
#include "coding_loops.hpp"

namespace ari::loops {

template <class Ops, weight_kind K>
coded_range query_range(const void* model, std::uint8_t b) {
    const auto& m = *static_cast<const fast_model*>(model);
    return table_range<Ops, K>(m, m.order1[m.context], b, nullptr, Ops::hold(m.order0));
}

template <class Ops, weight_kind K>
bool query_find(const void* model, std::uint32_t target, decoded_symbol& out) {
    // A (code, range) whose target is exactly `target`, for any total.
    constexpr std::uint32_t range = 1u << 31;
    const auto& m = *static_cast<const fast_model*>(model);
    const std::uint32_t total = table_range<Ops, K>(m, m.order1[m.context], 0, nullptr, Ops::hold(m.order0)).total;
    const std::uint64_t code = (std::uint64_t{target} * range + total - 1) / total;
    if (code >= std::uint64_t{1} << 32) return false;
    return table_find<Ops, K>(m, m.order1[m.context], nullptr, Ops::hold(m.order0), static_cast<std::uint32_t>(code),
                              range, out);
}

struct reporting_observer {
    step_observer to;

    template <class Ops, weight_kind K>
    void step(fast_model& m, const loop_state<Ops>& st, std::uint8_t b, const coded_range& r) const {
        m.context = st.context;  // the questions read it, and the table's group sums
        if constexpr (K == weight_kind::order0) Ops::release(m.order0, st.sums);
        const loop_step seen{b,
                             r,
                             st.weight,
                             st.context,
                             keeps_order0(K) ? std::uint32_t{m.order0.total} : 0u,
                             keeps_order1(K) ? std::uint32_t{m.order1[st.context].total} : 0u,
                             &m,
                             query_range<Ops, K>,
                             query_find<Ops, K>};
        to.step(to.context, seen);
    }
};

}  // namespace ari::loops
