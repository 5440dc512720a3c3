// Uninitialised work space for the transform's tables, which are read and
// written at random. Over 4 KiB pages a table of several MiB misses the
// TLB on nearly every access, so a large one is aligned to 2 MiB and, on
// Linux, advised to be backed by huge pages; the advice is a hint and
// nothing depends on it being taken.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ari::bwt::detail {

template <class T>
class work_space {
public:
    // Room for n values of T, none of them set; throws std::bad_alloc.
    explicit work_space(std::size_t n) {
        constexpr std::size_t huge_page = std::size_t{2} << 20;
        std::size_t bytes = (n == 0 ? 1 : n) * sizeof(T);
        const bool large = bytes >= huge_page;
        const std::size_t align = large ? huge_page : alignof(std::max_align_t);
        bytes = (bytes + align - 1) / align * align;  // aligned_alloc wants a multiple of the alignment
        void* p = std::aligned_alloc(align, bytes);
        if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (large) madvise(p, bytes, MADV_HUGEPAGE);
#endif
        memory_.reset(static_cast<T*>(p));
    }

    T* data() { return memory_.get(); }
    const T* data() const { return memory_.get(); }
    T& operator[](std::size_t i) { return memory_[i]; }
    const T& operator[](std::size_t i) const { return memory_[i]; }

private:
    struct release {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], release> memory_;
};

}  // namespace ari::bwt::detail
