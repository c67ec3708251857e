// The pre-buffer's storage is taken on first use, grows to exactly what a write needs (at least
// the first capacity) and is only given back on request while empty.
#include "network/NXAsyncSocketPreBuffer.h"

#include <algorithm>

NXAsyncSocketPreBuffer::NXAsyncSocketPreBuffer(size_t capacity)
    : initialCapacity_(capacity)
{
}

void NXAsyncSocketPreBuffer::ensureCapacityForWrite(size_t count)
{
    if (count > availableSpace())
        storage_.resize(std::max(writeOffset_ + count, initialCapacity_));
}

void NXAsyncSocketPreBuffer::didRead(size_t count)
{
    readOffset_ += count;
    if (readOffset_ >= writeOffset_)
        readOffset_ = writeOffset_ = 0;
}

void NXAsyncSocketPreBuffer::release()
{
    if (availableBytes() != 0)
        return;
    std::vector<uint8_t>().swap(storage_);
    readOffset_ = writeOffset_ = 0;
}
