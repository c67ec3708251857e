#include "core/SpareBytes.h"

#include <atomic>

namespace platform::SpareBytes {

namespace {

// Larger buffers (a long head, a body piece) are let go.
constexpr qsizetype kMaximumCapacity = 16384;

// Two: a request's read buffer and its reply's, which differ in size.
thread_local QByteArray spares[2];

} // namespace

void giveBack(QByteArray& bytes)
{
    const qsizetype capacity = bytes.capacity();
    if (capacity > 0 && capacity <= kMaximumCapacity && bytes.isDetached()) {
        for (QByteArray& spare : spares) {
            if (spare.capacity() != 0)
                continue;
            // Whoever held the storage last let go on another thread, maybe: its reads come
            // before the writes of this thread's next use.
            std::atomic_thread_fence(std::memory_order_acquire);
            spare.swap(bytes);
            break;
        }
    }
    bytes = QByteArray();
}

void takeInto(QByteArray& target, qsizetype size)
{
    if (target.capacity() != 0)
        return;
    QByteArray* best = nullptr;
    for (QByteArray& spare : spares) {
        if (spare.capacity() >= size && spare.capacity() > 0
            && (!best || spare.capacity() < best->capacity()))
            best = &spare;
    }
    if (best)
        target.swap(*best);
}

} // namespace platform::SpareBytes
