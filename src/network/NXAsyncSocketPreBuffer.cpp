// The pre-buffer's storage is taken on first use, grows to exactly what a write needs (at least
// the first capacity) and is only given back on request while empty.
#include "network/NXAsyncSocketPreBuffer.h"

#include <algorithm>

namespace {

// A storage given back is kept for the next pre-buffer that needs one on the same thread (one per
// thread, and only a small one): a socket gives its storage back whenever it waits with nothing
// buffered, so without this every request would allocate and free it again. Memory still
// follows the active reads, not the open sockets.
constexpr size_t kLargestSpare = 16384;
thread_local std::vector<uint8_t> spareStorage;

} // namespace

NXAsyncSocketPreBuffer::NXAsyncSocketPreBuffer(size_t capacity)
    : initialCapacity_(capacity)
{
}

void NXAsyncSocketPreBuffer::ensureCapacityForWrite(size_t count)
{
    if (count <= availableSpace())
        return;
    const size_t needed = std::max(writeOffset_ + count, initialCapacity_);
    if (storage_.empty() && spareStorage.size() >= needed) {
        storage_.swap(spareStorage);
        return;
    }
    storage_.resize(needed);
}

void NXAsyncSocketPreBuffer::didRead(size_t count)
{
    readOffset_ += count;
    if (readOffset_ >= writeOffset_)
        readOffset_ = writeOffset_ = 0;
}

void NXAsyncSocketPreBuffer::releaseStorage()
{
    if (availableBytes() != 0)
        return;
    if (spareStorage.empty() && !storage_.empty() && storage_.size() <= kLargestSpare)
        storage_.swap(spareStorage);
    else
        std::vector<uint8_t>().swap(storage_);
    readOffset_ = writeOffset_ = 0;
}
