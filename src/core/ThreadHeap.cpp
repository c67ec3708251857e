#include "core/ThreadHeap.h"

#include <atomic>
#include <cstdlib>

namespace platform::ThreadHeap {

namespace {

std::atomic<bool> allowed {false};

} // namespace

void allowReserves()
{
    allowed.store(true, std::memory_order_relaxed);
}

void reserve(std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's allocator has heaps of its own: nothing to grow.
    (void)bytes;
#else
    if (!allowed.load(std::memory_order_relaxed))
        return;
    // Freed, the block goes back to the top of the heap, which keeps it: its trim threshold is
    // above this size by then. (Held in a volatile place: the compiler may drop an allocation
    // nothing seems to use.)
    void* volatile block = std::malloc(bytes);
    std::free(block);
#endif
}

} // namespace platform::ThreadHeap
