#include "app/BVStartupHeap.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Room the heap takes at once when it grows: the start's allocations fit in it, so they land in
// the one region marked for large pages.
constexpr int StartupPad = 32 << 20;
// glibc's default pad, restored after the start.
constexpr int DefaultPad = 128 << 10;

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
    mallopt(M_TOP_PAD, StartupPad);
    // Grow the heap now, while the pad holds: blocks below the size malloc maps on its own, until
    // the break moves (it moves by the pad at once); freed, they return to the heap's top.
    void* const top = sbrk(0);
    void* blocks[64];
    int count = 0;
    while (count < 64 && sbrk(0) == top)
        blocks[count++] = std::malloc(64 << 10);
    for (int i = 0; i < count; ++i)
        std::free(blocks[i]);
    if (findHeap(&heapFrom, &heapLength) && madvise(heapFrom, heapLength, MADV_HUGEPAGE) != 0)
        heapFrom = nullptr; // no large pages here (the kernel lacks them, or they are off)
}

void BVStartupHeap::end()
{
    mallopt(M_TOP_PAD, DefaultPad);
    if (!heapFrom)
        return;
    // Large pages already in use stay; no new ones are gathered in the background.
    madvise(heapFrom, heapLength, MADV_NOHUGEPAGE);
}
