#include "app/BVStartupHeap.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

// The heap room made at start (about twice this), in which the start's allocations land.
constexpr size_t StartupStep = 8 << 20;

void* heapFrom = nullptr;
size_t heapLength = 0;

// The heap's range from the process's map, or false.
bool findHeap(void** from, size_t* length)
{
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps)) {
        if (!std::strstr(line, "[heap]"))
            continue;
        uintptr_t start = 0, end = 0;
        if (std::sscanf(line, "%lx-%lx", &start, &end) == 2 && end > start) {
            *from = reinterpret_cast<void*>(start);
            *length = end - start;
            found = true;
        }
    }
    std::fclose(maps);
    return found;
}

} // namespace

void BVStartupHeap::begin()
{
    if (heapFrom)
        return;
    // glibc's own rules grow the heap, so its thresholds stay adaptive (mallopt would fix them for
    // good): a block above the mapping threshold is mapped apart, and freeing it raises that
    // threshold to its size and the trim threshold to twice that (see mallopt(3)). Two blocks
    // just under it then come from the heap, which grows by both; freed, they leave room at its
    // top below the trim threshold, so the heap keeps it.
    // (Held in volatile places: the compiler may not drop an allocation nothing seems to use.)
    void* volatile mapped = std::malloc(StartupStep + 4096);
    std::free(mapped);
    void* volatile first = std::malloc(StartupStep - (256 << 10));
    void* volatile second = std::malloc(StartupStep - (256 << 10));
    std::free(second);
    std::free(first);
    if (findHeap(&heapFrom, &heapLength) && madvise(heapFrom, heapLength, MADV_HUGEPAGE) != 0)
        heapFrom = nullptr; // no large pages here (the kernel lacks them, or they are off)
}

void BVStartupHeap::end()
{
    if (!heapFrom)
        return;
    // Large pages already in use stay; no new ones are gathered in the background.
    madvise(heapFrom, heapLength, MADV_NOHUGEPAGE);
}
