// Takes the start heap as a start of Brivanta does first, then prints how many pages of the last
// 6 MB of the heap are in memory: "resident N", or "no room" when the heap could not be found.
// That stretch lies above what the start's first allocations and the background faulting fill.
// Built without sanitizers: their allocators have no heap of this kind.
#include "app/BVStartupHeap.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

int main()
{
    BVStartupHeap::begin();
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return 2;
    char line[512];
    uintptr_t from = 0, end = 0;
    while (std::fgets(line, sizeof line, maps))
        if (std::strstr(line, "[heap]") && std::sscanf(line, "%lx-%lx", &from, &end) == 2)
            break;
    std::fclose(maps);
    constexpr uintptr_t Stretch = 6 << 20;
    // The room is some 15 MB: less means the start heap was not taken.
    if (end - from < (12 << 20)) {
        std::puts("no room");
        return 0;
    }
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t checkFrom = (end - Stretch) & ~(page - 1);
    std::vector<unsigned char> resident((end - checkFrom) / page);
    if (mincore(reinterpret_cast<void*>(checkFrom), end - checkFrom, resident.data()) != 0)
        return 3;
    int count = 0;
    for (unsigned char flags : resident)
        count += flags & 1;
    std::printf("resident %d\n", count);
    return 0;
}
