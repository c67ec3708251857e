// Read sizes never wrap: every difference is taken only after its operands are compared.
#include "network/NXAsyncReadPacket.h"

#include "network/NXAsyncSocketPreBuffer.h"

#include "core/SpareBytes.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

uint64_t remaining(uint64_t limit, uint64_t done) { return limit > done ? limit - done : 0; }

// This thread's last completed packets (their owned buffers emptied), for the next ones: a few,
// since new connections start their first reads in a batch before any of them completes. The
// bytes they read are not kept: their reader may let go of them on another thread, through a
// count that orders nothing for this one.
struct Spares {
    static constexpr size_t kCapacity = 16;
    std::array<std::shared_ptr<NXAsyncReadPacket>, kCapacity> packets;
    size_t count = 0;
};
thread_local Spares spares;

// The first place of a terminator in bytes: each of its first byte, then the rest compared
// (memmem prepares a search that costs more than the few candidates a request head holds).
const uint8_t* findTerm(const uint8_t* bytes, size_t length, const uint8_t* term, size_t termLength)
{
    if (termLength == 0 || length < termLength)
        return nullptr;
    const uint8_t* const last = bytes + (length - termLength); // the last place it may begin
    for (const uint8_t* at = bytes; at <= last;) {
        const auto* first = static_cast<const uint8_t*>(
            std::memchr(at, term[0], size_t(last - at) + 1));
        if (!first)
            return nullptr;
        // The rest compared in place: a call per candidate costs more than its few bytes.
        size_t same = 1;
        while (same < termLength && first[same] == term[same])
            ++same;
        if (same == termLength)
            return first;
        at = first + 1;
    }
    return nullptr;
}

} // namespace

NXAsyncReadPacket::NXAsyncReadPacket(std::shared_ptr<QByteArray> callerBuffer,
                                     uint64_t offset, uint64_t maxLen, double timeoutSeconds,
                                     uint64_t length, const QByteArray& terminator, long readTag)
{
    assign(std::move(callerBuffer), offset, maxLen, timeoutSeconds, length, terminator, readTag);
}

void NXAsyncReadPacket::assign(std::shared_ptr<QByteArray> callerBuffer, uint64_t offset,
                               uint64_t maxLen, double timeoutSeconds, uint64_t length,
                               const QByteArray& terminator, long readTag)
{
    startOffset = offset;
    bytesDone = 0;
    maxLength = maxLen;
    timeout = timeoutSeconds;
    readLength = length;
    term = QByteArray(terminator); // counted inline, not copied out of line
    completesAtMaxLength = false;
    readsStraightIn = false;
    tag = readTag;
    if (callerBuffer) {
        buffer = std::move(callerBuffer);
        bufferOwner = false;
        originalBufferLength = uint64_t(buffer->size());
    } else {
        // Grown as bytes arrive: a peer announcing a long read holds only what it sent.
        if (buffer && bufferOwner && buffer.use_count() == 1)
            buffer->clear();
        else
            buffer = std::make_shared<QByteArray>();
        startOffset = 0;
        bufferOwner = true;
        originalBufferLength = 0;
    }
}

std::shared_ptr<NXAsyncReadPacket> NXAsyncReadPacket::make(std::shared_ptr<QByteArray> buffer,
                                                           uint64_t startOffset,
                                                           uint64_t maxLength, double timeout,
                                                           uint64_t readLength,
                                                           const QByteArray& terminator, long tag)
{
    while (spares.count > 0) {
        std::shared_ptr<NXAsyncReadPacket> packet = std::move(spares.packets[--spares.count]);
        if (packet.use_count() == 1) {
            packet->assign(std::move(buffer), startOffset, maxLength, timeout, readLength,
                           terminator, tag);
            return packet;
        }
    }
    return std::make_shared<NXAsyncReadPacket>(std::move(buffer), startOffset, maxLength,
                                               timeout, readLength, terminator, tag);
}

void NXAsyncReadPacket::recycle(std::shared_ptr<NXAsyncReadPacket> packet)
{
    if (!packet || !packet->bufferOwner)
        return;
    if (spares.count == Spares::kCapacity)
        return;
    *packet->buffer = QByteArray();
    packet->term = QByteArray();
    spares.packets[spares.count++] = std::move(packet);
}

uint64_t NXAsyncReadPacket::bufferSpace() const
{
    return remaining(uint64_t(buffer->size()), startOffset + bytesDone);
}

uint8_t* NXAsyncReadPacket::writePosition()
{
    return reinterpret_cast<uint8_t*>(buffer->data()) + startOffset + bytesDone;
}

void NXAsyncReadPacket::ensureCapacityForAdditionalDataOfLength(uint64_t length)
{
    const uint64_t space = bufferSpace();
    if (space >= length)
        return;
    const auto size = qsizetype(uint64_t(buffer->size()) + (length - space));
    // An owned buffer not allocated yet takes the storage a reader on this thread gave back.
    if (bufferOwner && buffer->isEmpty())
        platform::SpareBytes::takeInto(*buffer, size);
    platform::SpareBytes::resizeWithinRoom(*buffer, size);
}

uint64_t NXAsyncReadPacket::readLengthForNonTermWithHint(uint64_t bytesAvailable) const
{
    Q_ASSERT_X(term.isEmpty(), "NXAsyncReadPacket", "This method does not apply to term reads");
    Q_ASSERT_X(bytesAvailable > 0, "NXAsyncReadPacket", "Invalid parameter: bytesAvailable");
    if (readLength > 0)
        return std::min(bytesAvailable, remaining(readLength, bytesDone));
    if (maxLength > 0)
        return std::min(bytesAvailable, remaining(maxLength, bytesDone));
    return bytesAvailable;
}

uint64_t NXAsyncReadPacket::optimalReadLengthWithDefault(uint64_t defaultValue,
                                                         bool* shouldPreBuffer) const
{
    if (readLength > 0) {
        if (shouldPreBuffer)
            *shouldPreBuffer = false;
        return std::min(defaultValue, remaining(readLength, bytesDone));
    }
    uint64_t result = defaultValue;
    if (maxLength > 0)
        result = std::min(result, remaining(maxLength, bytesDone));
    if (shouldPreBuffer)
        *shouldPreBuffer = bufferSpace() < result;
    return result;
}

uint64_t NXAsyncReadPacket::readLengthForTermWithHint(uint64_t bytesAvailable,
                                                      bool* shouldPreBuffer) const
{
    Q_ASSERT_X(!term.isEmpty(), "NXAsyncReadPacket", "This method does not apply to non-term reads");
    Q_ASSERT_X(bytesAvailable > 0, "NXAsyncReadPacket", "Invalid parameter: bytesAvailable");
    uint64_t result = bytesAvailable;
    if (maxLength > 0)
        result = std::min(result, remaining(maxLength, bytesDone));
    if (shouldPreBuffer)
        *shouldPreBuffer = bufferSpace() < result;
    return result;
}

uint64_t NXAsyncReadPacket::readLengthForTermWithPreBuffer(const NXAsyncSocketPreBuffer& preBuffer,
                                                           bool* found) const
{
    Q_ASSERT_X(!term.isEmpty(), "NXAsyncReadPacket", "This method does not apply to non-term reads");
    Q_ASSERT_X(preBuffer.availableBytes() > 0, "NXAsyncReadPacket", "Invoked with empty pre buffer!");
    const uint64_t termLength = uint64_t(term.size());
    const uint64_t preLength = preBuffer.availableBytes();
    if (bytesDone + preLength < termLength)
        return preLength;

    uint64_t maxPre = preLength;
    if (maxLength > 0)
        maxPre = std::min(maxPre, remaining(maxLength, bytesDone));

    const uint64_t bufLen = std::min(bytesDone, termLength - 1);
    const uint8_t* packetTail =
        reinterpret_cast<const uint8_t*>(buffer->constData()) + startOffset + bytesDone - bufLen;
    const uint8_t* pre = preBuffer.readBuffer();
    const uint8_t* termBytes = reinterpret_cast<const uint8_t*>(term.constData());

    // Candidate i covers bufLen + maxPre joined bytes from position i; it needs termLength of them.
    if (bufLen + maxPre >= termLength) {
        const uint64_t candidates = bufLen + maxPre - termLength + 1;
        // Those that begin in the packet's tail, byte by byte (fewer than termLength)...
        const uint64_t straddling = std::min(candidates, bufLen);
        for (uint64_t i = 0; i < straddling; ++i) {
            bool match = true;
            for (uint64_t j = 0; j < termLength && match; ++j) {
                const uint64_t position = i + j;
                const uint8_t byte =
                    position < bufLen ? packetTail[position] : pre[position - bufLen];
                match = byte == termBytes[j];
            }
            if (match) {
                if (found)
                    *found = true;
                return i + termLength - bufLen;
            }
        }
        // ...then those wholly within the pre-buffer's first maxPre bytes, in one search.
        if (candidates > bufLen) {
            if (const uint8_t* hit = findTerm(pre, size_t(maxPre), termBytes, size_t(termLength))) {
                if (found)
                    *found = true;
                return uint64_t(hit - pre) + termLength;
            }
        }
    }
    if (found)
        *found = false;
    return maxPre;
}

int64_t NXAsyncReadPacket::searchForTermAfterPreBuffering(int64_t bytesRead) const
{
    Q_ASSERT_X(!term.isEmpty(), "NXAsyncReadPacket", "This method does not apply to non-term reads");
    const uint8_t* data = reinterpret_cast<const uint8_t*>(buffer->constData()) + startOffset;
    const uint64_t total = bytesDone + uint64_t(bytesRead);
    const uint64_t termLength = uint64_t(term.size());
    // The first place it may end is among the new bytes.
    const uint64_t from = bytesDone >= termLength ? bytesDone - termLength + 1 : 0;
    if (from + termLength > total)
        return -1;
    const uint8_t* hit = findTerm(data + from, size_t(total - from),
                                  reinterpret_cast<const uint8_t*>(term.constData()),
                                  size_t(termLength));
    return hit ? int64_t(total - (uint64_t(hit - data) + termLength)) : -1;
}
