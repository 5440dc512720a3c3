// The one choice of how a pass codes (coding_loop.hpp) and the choice of
// path.
#include "codec/coding_loop.hpp"

#include <atomic>

#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
// The header is C, whose _Bool GNU C++ takes and clang's C++ does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define ARI_GLIBC_CPU_FEATURES 1
#elif defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "kernel_loops.hpp"
#include "plain_loops.hpp"

namespace ari {
namespace {

#if defined(ARI_GLIBC_CPU_FEATURES)
// glibc read the processor's features when the process started (and
// whether the system saves the vector state): asking it runs no CPUID,
// which a virtual machine may trap at some microseconds each, a dozen of
// them in the compiler's own check.
bool cpu_has_avx2() {
    return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
           CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(LZCNT);
}
#elif defined(__x86_64__) || defined(__i386__)
// LZCNT: bit 5 of ECX in extended leaf 0x80000001, which not every
// compiler's __builtin_cpu_supports names.
bool cpu_has_lzcnt() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 5)) != 0;
}

bool cpu_has_avx2() {
    __builtin_cpu_init();  // the check may run before the runtime's own constructors
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt") && cpu_has_lzcnt();
}
#else
bool cpu_has_avx2() { return false; }
#endif

bool avx2_usable() {
    static const bool usable = cpu_has_avx2();
    return usable;
}

std::atomic<model_path>& chosen_path() {
    static std::atomic<model_path> path{avx2_usable() ? model_path::avx2 : model_path::portable};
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

bool model_path_available(model_path p) { return p != model_path::avx2 || avx2_usable(); }

model_path current_model_path() { return chosen_path().load(std::memory_order_relaxed); }

bool force_model_path(model_path p) {
    if (!model_path_available(p)) return false;
    chosen_path().store(p, std::memory_order_relaxed);
    return true;
}

coding_loops coding_loops_for(const variant_settings& settings, model_path path) {
    if (path == model_path::plain || !fast_model_supports(settings))
        return {model_path::plain, plain_encode, plain_decode, plain_encode_observed, plain_decode_observed};
    const bool avx2 = path == model_path::avx2 && model_path_available(path);
    const bool narrow = loops::narrow_loops_code(settings);
    const loops::kernel_loops& k =
        avx2 ? (narrow ? avx2_loops : avx2_wide_loops) : (narrow ? portable_loops : portable_wide_loops);
    const auto kind = static_cast<int>(loops::kind_of(settings));
    return {avx2 ? model_path::avx2 : model_path::portable, k.encode[kind], k.decode[kind], k.encode_observed[kind],
            k.decode_observed[kind]};
}

}  // namespace ari
