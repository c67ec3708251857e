// NXAsyncSocketPreBuffer: bytes received ahead of need, between a read and a write position in a
// storage that only grows and is reused after every full drain. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NXAsyncSocketPreBuffer {
public:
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
    size_t capacity() const { return storage_.size(); }

private:
    std::vector<uint8_t> storage_;
    size_t readOffset_ = 0;
    size_t writeOffset_ = 0;
};
