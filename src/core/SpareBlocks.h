// platform::SpareBlockAllocator: an allocator for std::allocate_shared that keeps a few freed
// blocks of each size on the thread that freed them, for the next object of that size made there.
// The objects every connection makes and drops once (its connection object, socket, the socket's
// queue, descriptor registration and read source) then cost no trip through malloc and free. A
// thread keeps at most kSpareBlocks blocks of each size, returned to malloc when it ends.
#pragma once

#include <cstddef>
#include <new>

// Under the address sanitizer a spare block is poisoned, and a shelf is a root of the leak check
// (it cannot find blocks held in thread-local storage of threads still running at exit).
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define BRIVANTA_SPARE_BLOCK_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define BRIVANTA_SPARE_BLOCK_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#define BRIVANTA_SPARE_SHELF_ROOT(shelf) __lsan_register_root_region(shelf, sizeof *(shelf))
#define BRIVANTA_SPARE_SHELF_UNROOT(shelf) __lsan_unregister_root_region(shelf, sizeof *(shelf))
#else
#define BRIVANTA_SPARE_BLOCK_POISON(block, size) ((void)(block), (void)(size))
#define BRIVANTA_SPARE_BLOCK_UNPOISON(block, size) ((void)(block), (void)(size))
#define BRIVANTA_SPARE_SHELF_ROOT(shelf) ((void)(shelf))
#define BRIVANTA_SPARE_SHELF_UNROOT(shelf) ((void)(shelf))
#endif

namespace platform {

namespace spare_blocks {

inline constexpr int kSpareBlocks = 16;

// Set when the thread's shelf of that size has ended (a block freed later at the thread's end,
// by another thread-local or static object going, goes straight back to malloc).
template<std::size_t Size>
bool& shelfEnded()
{
    thread_local bool ended = false;
    return ended;
}

// One thread's spare blocks of one size.
template<std::size_t Size>
struct Shelf {
    void* blocks[kSpareBlocks];
    int count = 0;

    Shelf() { BRIVANTA_SPARE_SHELF_ROOT(this); }
    ~Shelf()
    {
        BRIVANTA_SPARE_SHELF_UNROOT(this);
        shelfEnded<Size>() = true;
        while (count > 0) {
            void* block = blocks[--count];
            BRIVANTA_SPARE_BLOCK_UNPOISON(block, Size);
            // Unsized: clang offers the sized form only when asked to.
            ::operator delete(block);
        }
    }
};

// Made on the thread's first use of that size, and ended (its blocks freed) with the thread.
template<std::size_t Size>
Shelf<Size>& shelf()
{
    thread_local Shelf<Size> shelf;
    return shelf;
}

} // namespace spare_blocks

template<class T>
class SpareBlockAllocator {
public:
    using value_type = T;
    // Blocks come from plain operator new, so no type may ask for more than it aligns to.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    SpareBlockAllocator() = default;
    template<class U>
    SpareBlockAllocator(const SpareBlockAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n == 1 && !spare_blocks::shelfEnded<sizeof(T)>()) {
            auto& shelf = spare_blocks::shelf<sizeof(T)>();
            if (shelf.count > 0) {
                void* block = shelf.blocks[--shelf.count];
                BRIVANTA_SPARE_BLOCK_UNPOISON(block, sizeof(T));
                return static_cast<T*>(block);
            }
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }

    void deallocate(T* block, std::size_t n) noexcept
    {
        if (n == 1 && !spare_blocks::shelfEnded<sizeof(T)>()) {
            auto& shelf = spare_blocks::shelf<sizeof(T)>();
            if (shelf.count < spare_blocks::kSpareBlocks) {
                // Poisoned while spare: a use of a gone object still shows under the sanitizer.
                BRIVANTA_SPARE_BLOCK_POISON(block, sizeof(T));
                shelf.blocks[shelf.count++] = block;
                return;
            }
        }
        ::operator delete(block);
    }

    template<class U>
    bool operator==(const SpareBlockAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace platform
