#include "core/SpareBytes.h"

#include <atomic>

namespace platform::SpareBytes {

namespace {

// Larger buffers (a long head, a body piece) are let go.
constexpr qsizetype kMaximumCapacity = 16384;

thread_local QByteArray spare;

} // namespace

void giveBack(QByteArray& bytes)
{
    const qsizetype capacity = bytes.capacity();
    if (capacity > 0 && capacity <= kMaximumCapacity && bytes.isDetached()
        && spare.capacity() == 0) {
        // Whoever held the storage last let go on another thread, maybe: its reads come before
        // the writes of this thread's next read.
        std::atomic_thread_fence(std::memory_order_acquire);
        spare.swap(bytes);
    }
    bytes = QByteArray();
}

void takeInto(QByteArray& target, qsizetype size)
{
    if (target.capacity() == 0 && spare.capacity() >= size)
        target.swap(spare);
}

} // namespace platform::SpareBytes
