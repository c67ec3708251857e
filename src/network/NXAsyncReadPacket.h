// NXAsyncReadPacket: one queued read of an NXAsyncSocket (a length read, a terminator read or a
// read of what is available) and the arithmetic that decides how much to read and where the
// terminator lies. Used on the socket's queue only.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

class NXAsyncSocketPreBuffer;

class NXAsyncReadPacket {
public:
    // `buffer` (may be null): the caller's buffer, written from `startOffset`; without one the
    // packet owns a new buffer, grown as bytes arrive. `terminator` may be empty.
    NXAsyncReadPacket(std::shared_ptr<QByteArray> buffer, uint64_t startOffset, uint64_t maxLength,
                      double timeout, uint64_t readLength, const QByteArray& terminator, long tag);

    // A packet as the constructor makes it, in the storage of one this thread gave back (recycle,
    // a few kept) when nothing holds that one any more: a read per request, or the first reads of
    // a batch of new connections, then allocate nothing.
    static std::shared_ptr<NXAsyncReadPacket> make(std::shared_ptr<QByteArray> buffer,
                                                   uint64_t startOffset, uint64_t maxLength,
                                                   double timeout, uint64_t readLength,
                                                   const QByteArray& terminator, long tag);
    // Gives a completed packet back for reuse on this thread (packets with a caller's buffer are
    // let go); the bytes it read stay with their reader.
    static void recycle(std::shared_ptr<NXAsyncReadPacket> packet);

    // Grows the buffer so that `length` more bytes fit after startOffset + bytesDone.
    void ensureCapacityForAdditionalDataOfLength(uint64_t length);

    // Length and read-available packets: how many of `bytesAvailable` (> 0) bytes to read.
    uint64_t readLengthForNonTermWithHint(uint64_t bytesAvailable) const;
    // For a path without a readable count: the read size from `defaultValue`.
    uint64_t optimalReadLengthWithDefault(uint64_t defaultValue, bool* shouldPreBuffer) const;
    // Terminator packets: how many of `bytesAvailable` (> 0) to read, and whether into the
    // pre-buffer (when they do not fit the packet's buffer without growing it).
    uint64_t readLengthForTermWithHint(uint64_t bytesAvailable, bool* shouldPreBuffer) const;
    // Terminator packets: how many pre-buffered bytes to move into the packet; `found` becomes
    // true when the terminator ends within them (it is left unchanged when too few bytes exist).
    uint64_t readLengthForTermWithPreBuffer(const NXAsyncSocketPreBuffer& preBuffer,
                                            bool* found) const;
    // Terminator packets, after `bytesRead` bytes landed in the buffer past bytesDone: the number
    // of those bytes past the terminator's end, or -1 when the terminator is not in the data.
    int64_t searchForTermAfterPreBuffering(int64_t bytesRead) const;

    bool isTermRead() const { return !term.isEmpty(); }
    // Free room in the buffer after startOffset + bytesDone.
    uint64_t bufferSpace() const;
    uint8_t* writePosition();

    std::shared_ptr<QByteArray> buffer;
    uint64_t startOffset;
    uint64_t bytesDone = 0;
    uint64_t maxLength;
    double timeout;
    uint64_t readLength;
    QByteArray term;
    bool bufferOwner = false;
    // A terminator read that reaches maxLength completes with what it has instead of failing.
    bool completesAtMaxLength = false;
    // An owned buffer takes a whole read at its start, without the pre-buffer in between.
    bool readsStraightIn = false;
    uint64_t originalBufferLength = 0;
    long tag;

private:
    void assign(std::shared_ptr<QByteArray> callerBuffer, uint64_t offset, uint64_t maxLen,
                double timeoutSeconds, uint64_t length, const QByteArray& terminator,
                long readTag);
};
