// The pre-buffer's storage grows to exactly what a write needs and never shrinks.
#include "network/NXAsyncSocketPreBuffer.h"

NXAsyncSocketPreBuffer::NXAsyncSocketPreBuffer(size_t capacity)
    : storage_(capacity)
{
}

void NXAsyncSocketPreBuffer::ensureCapacityForWrite(size_t count)
{
    if (count > availableSpace())
        storage_.resize(writeOffset_ + count);
}

void NXAsyncSocketPreBuffer::didRead(size_t count)
{
    readOffset_ += count;
    if (readOffset_ >= writeOffset_)
        readOffset_ = writeOffset_ = 0;
}
