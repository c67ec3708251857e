#include "app/BVStartupHeap.h"

#include "core/ThreadHeap.h"
#include "storage/NXSessionFactory.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <system_error>
#include <thread>

namespace {

// The heap room made at start (about twice this), in which the start's allocations land.
constexpr size_t StartupStep = 8 << 20;

constexpr uintptr_t LargePage = 2 << 20;

// The part of the room every start fills (an empty database's takes a little more), the
// database's page cache reserved before it opens among it (see main()).
constexpr uintptr_t PrefaultedRoom = (4 << 20) + NXSessionFactory::kPageCacheBytes;

void* heapFrom = nullptr;
size_t heapLength = 0;
// Never used: holds the heap's room below its first large-page boundary (see begin()).
void* heapFiller = nullptr;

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
    void* const roomStart = first;
    std::free(second);
    std::free(first);
    // Blocks this size now stay in the heaps: the start's threads may grow theirs in one step.
    platform::ThreadHeap::allowReserves();
    void* found = nullptr;
    size_t foundLength = 0;
    if (!findHeap(&found, &foundLength))
        return;
    // Only whole aligned 2 MB stretches get large pages: the room up to the first boundary would
    // be faulted in page by page. A block taking that stretch, never touched, keeps the start's
    // allocations above it (it costs address space only).
    const uintptr_t start = reinterpret_cast<uintptr_t>(roomStart);
    const uintptr_t boundary = (start + LargePage - 1) & ~(LargePage - 1);
    if (boundary - start >= (64 << 10)) {
        heapFiller = std::malloc(boundary - start - 64);
        if (heapFiller != roomStart) { // not where the room begins: of no use
            std::free(heapFiller);
            heapFiller = nullptr;
        }
    }
    // The two blocks' headers left a page touched in each of two later 2 MB stretches, and the
    // kernel's background collapser takes any stretch of a large-page range with a page in it: it
    // would copy that page into a large one while holding the process's map lock for writing,
    // some milliseconds of a start in which every other thread's mapping and many faults wait.
    // Above the boundary all is free room at the top of the heap, its header below: the pages
    // are dropped before the range asks for large pages.
    const uintptr_t foundFrom = reinterpret_cast<uintptr_t>(found);
    const uintptr_t foundEnd = foundFrom + foundLength;
    if (start >= foundFrom && boundary < foundEnd)
        madvise(reinterpret_cast<void*>(boundary), foundEnd - boundary, MADV_DONTNEED);
    if (madvise(found, foundLength, MADV_HUGEPAGE) != 0)
        return; // no large pages here (the kernel lacks them, or they are off)
    heapFrom = found;
    heapLength = foundLength;
    // The kernel clears a large page when it is first touched, in the thread that touches it (in
    // a virtual machine that is slow: the host backs the page then too). The first pages of the
    // room are faulted in on a thread of its own while the main thread loads Qt, by touching
    // each page with a locked add of zero: it writes nothing new, so what the main thread
    // allocates there meanwhile is left as it is. A fault takes only its own mapping's lock, where
    // populating the range (madvise) held the process's map lock throughout: every thread the
    // main thread started meanwhile waited for its stack until the clearing was done.
    const uintptr_t heapEnd = reinterpret_cast<uintptr_t>(heapFrom) + heapLength;
    const uintptr_t from = heapFiller ? boundary : start & ~uintptr_t(4095);
    if (from >= heapEnd)
        return;
    try {
        std::thread([from, length = std::min(PrefaultedRoom, heapEnd - from)] {
            for (uintptr_t page = from; page < from + length; page += 4096)
                __atomic_fetch_add(reinterpret_cast<volatile char*>(page), 0, __ATOMIC_RELAXED);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the main thread takes the faults.
    }
}

void BVStartupHeap::end()
{
    if (!heapFrom)
        return;
    // Large pages already in use stay; no new ones are gathered in the background.
    madvise(heapFrom, heapLength, MADV_NOHUGEPAGE);
}
