// The table of families: one line each, in the order tools list them.
#include "models/family.hpp"
#include "mtf/mtf_family.hpp"
#include "cm/cm_family.hpp"
#include "seed/seed_family.hpp"

namespace ari::models {

std::span<const family* const> families() {
    static const seed_family seed;
    static const mtf_family mtf;
    static const cm_family cm;
    static const family* const table[] = {&seed, &mtf, &cm};
    return table;
}

const family* find_family(std::string_view name) {
    for (const family* f : families())
        if (f->name() == name) return f;
    return nullptr;
}

}  // namespace ari::models
