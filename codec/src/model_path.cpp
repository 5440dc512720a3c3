/*
 * Chooses which implementation of the model a coding run uses. The processor's features give the
 * default, which one process-wide atomic holds until a caller forces another path that the
 * processor can run. Settings that the fast model does not support get the plain path whatever the
 * atomic holds.
 */
#include "codec/model_path.hpp"

#include <atomic>

#include "codec/fast_model.hpp"

namespace ari {
namespace {

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();  // the check may run before the runtime's own constructors
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

model_path best_path() {
    return cpu_has_avx2() ? model_path::avx2 : model_path::portable;
}

// Being a local static, the atomic is set up on first use, even from another file's static
// constructor. Relaxed access is enough because the value publishes no other data.
std::atomic<model_path>& chosen_path() {
    static std::atomic<model_path> path{best_path()};
    return path;
}

}  // namespace

const char* model_path_name(model_path p) {
    switch (p) {
        case model_path::plain: return "plain";
        case model_path::portable: return "portable";
        case model_path::avx2: return "avx2";
    }
    return "unknown";
}

bool model_path_available(model_path p) {
    static const bool avx2 = cpu_has_avx2();
    return p != model_path::avx2 || avx2;
}

model_path current_model_path() { return chosen_path().load(std::memory_order_relaxed); }

bool force_model_path(model_path p) {
    if (!model_path_available(p)) return false;
    chosen_path().store(p, std::memory_order_relaxed);
    return true;
}

model_path model_path_for(const variant_settings& settings) {
    return fast_model_supports(settings) ? current_model_path() : model_path::plain;
}

}  // namespace ari
