#include "rowstore.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

// Tuning for bench/core/bench_locate: the key index and the runs of a million-row order live in
// tables on large pages, where look-ups scattered over them miss the page-table cache far less.

namespace pz {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kCacheLine = 64;

} // namespace

void *allocateLargeTable(size_t bytes)
{
    if (bytes < kHugePage)
        return ::operator new(bytes, std::align_val_t(kCacheLine));
    const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void *memory = ::operator new(rounded, std::align_val_t(kHugePage));
#ifdef __linux__
    madvise(memory, rounded, MADV_HUGEPAGE); // a hint: refused, the table works the same
#endif
    return memory;
}

void freeLargeTable(void *memory, size_t bytes)
{
    ::operator delete(memory, std::align_val_t(bytes < kHugePage ? kCacheLine : kHugePage));
}

} // namespace pz
