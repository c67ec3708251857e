// NXAsyncSocketPreBuffer: bytes received ahead of need, between a read and a write position in a
// storage that grows as needed and is reused after every full drain. The storage is taken on
// first use and can be given back while empty, so that an idle socket holds none. Not
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NXAsyncSocketPreBuffer {
public:
    // `capacity`: the size of the storage once it is first needed.
    explicit NXAsyncSocketPreBuffer(size_t capacity);

    // Makes `count` bytes fit after the write position; positions keep their offsets.
    void ensureCapacityForWrite(size_t count);

    size_t availableBytes() const { return writeOffset_ - readOffset_; }
    const uint8_t* readBuffer() const { return storage_.data() + readOffset_; }
    // Consumes `count` stored bytes; a full drain returns both positions to the start.
    void didRead(size_t count);

    size_t availableSpace() const { return storage_.size() - writeOffset_; }
    uint8_t* writeBuffer() { return storage_.data() + writeOffset_; }
    void didWrite(size_t count) { writeOffset_ += count; }

    void reset() { readOffset_ = writeOffset_ = 0; }
    // Gives the storage back when no byte is stored (else does nothing). Without storage (a
    // read that went straight to its packet) nothing is done, without a call.
    void release()
    {
        if (storage_.capacity() != 0)
            releaseStorage();
    }
    size_t capacity() const { return storage_.size(); }

private:
    void releaseStorage();

    std::vector<uint8_t> storage_;
    size_t initialCapacity_;
    size_t readOffset_ = 0;
    size_t writeOffset_ = 0;
};
