// platform::ThreadHeap: a thread's own heap grown once, ahead of a burst of allocations.
// glibc gives each busy thread a heap of its own, which grows one page at a time as it fills, each
// step an mprotect that takes the process's map lock for writing: a thread reading a large list
// grows it hundreds of times, and the main thread's own mappings and page faults wait behind them.
#pragma once

#include <cstddef>

namespace platform::ThreadHeap {

// The room reserve() makes: a reading's page cache and rows fit in it.
inline constexpr std::size_t ReadingRoom = 2 << 20;

// From now on reserve() grows heaps; until then it does nothing. Called by the start once the
// allocator keeps blocks of this size in its heaps (see BVStartupHeap) instead of mapping each
// apart, which would add two mappings instead of saving any.
void allowReserves();

// Grows the calling thread's heap to hold `bytes` more in one step, when it has less free room.
// The room stays the heap's (the memory is touched only when used).
void reserve(std::size_t bytes = ReadingRoom);

} // namespace platform::ThreadHeap
