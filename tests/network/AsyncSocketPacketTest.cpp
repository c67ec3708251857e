// The read packet's arithmetic and the pre-buffer, as tables of cases.
#include "network/NXAsyncReadPacket.h"
#include "network/NXAsyncSocketPreBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <thread>

namespace {

void fill(NXAsyncSocketPreBuffer& preBuffer, const QByteArray& bytes)
{
    preBuffer.ensureCapacityForWrite(uint64_t(bytes.size()));
    std::memcpy(preBuffer.writeBuffer(), bytes.constData(), size_t(bytes.size()));
    preBuffer.didWrite(uint64_t(bytes.size()));
}

// A terminator packet whose buffer already holds `done` bytes.
NXAsyncReadPacket termPacket(const QByteArray& done, const QByteArray& term, uint64_t maxLength)
{
    NXAsyncReadPacket packet(nullptr, 0, maxLength, -1, 0, term, 0);
    *packet.buffer = done;
    packet.bytesDone = uint64_t(done.size());
    return packet;
}

} // namespace

TEST(AsyncReadPacketTest, FindsTheTerminatorAcrossPacketAndPreBuffer)
{
    struct Case {
        const char* name;
        QByteArray done;
        QByteArray pre;
        QByteArray term;
        uint64_t maxLength;
        uint64_t answer;
        int found; // -1: left unchanged
    };
    const Case cases[] = {
        {"CR in packet, LF pre-buffered", "GET /\r", "\nHost", "\r\n", 0, 1, 1},
        {"whole terminator in pre-buffer", "", "ab\r\ncd", "\r\n", 0, 4, 1},
        {"no terminator, maxLength caps", "", QByteArray(50, 'x'), "\r\n", 10, 10, 0},
        {"no terminator", "ab", "cdef", "\r\n", 0, 4, 0},
        {"too few bytes to hold it", "", "\r", "\r\n\r\n", 0, 1, -1},
        {"long terminator straddling", "ab\r\n\r", "\nc", "\r\n\r\n", 0, 1, 1},
        {"maxLength already reached", "abcdefghij", "\r\n", "\r\n", 10, 0, 0},
        {"first of two terminators", "", "a\r\nb\r\n", "\r\n", 0, 3, 1},
        {"false start in the tail, match later in pre-buffer", "GET\r\n\r", "x\r\n\r\n", "\r\n\r\n",
         0, 5, 1},
        {"match straddling wins over one in pre-buffer", "a\r\n", "\r\n\r\n", "\r\n\r\n", 0, 2,
         1},
        {"maxLength cuts a terminator in pre-buffer", "", "ab\r\n", "\r\n", 3, 3, 0},
        {"maxLength just holds it", "", "ab\r\ncd", "\r\n", 4, 4, 1},
        {"terminator ends the pre-buffer", "", "abcdef\r\n\r\n", "\r\n\r\n", 0, 10, 1},
        {"partial terminator ends the pre-buffer", "", "abc\r\n\r", "\r\n\r\n", 0, 6, 0},
        {"pre-buffer exactly the terminator", "xyz", "\r\n\r\n", "\r\n\r\n", 0, 4, 1},
        {"false starts in the pre-buffer before the match", "", "a\r\n\rb\r\r\n\r\nz",
         "\r\n\r\n", 0, 10, 1},
        {"its first byte repeated just before it", "", "\r\r\r\n\r\n", "\r\n\r\n", 0, 6, 1},
        {"terminator at the last place maxLength leaves", "", "ab\r\n\r\nzz", "\r\n\r\n", 6,
         6, 1},
        {"terminator one byte past what maxLength leaves", "", "ab\r\n\r\nzz", "\r\n\r\n", 5,
         5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NXAsyncReadPacket packet = termPacket(c.done, c.term, c.maxLength);
        NXAsyncSocketPreBuffer preBuffer(16);
        fill(preBuffer, c.pre);
        bool found = false;
        bool* out = &found;
        bool sentinel = true;
        if (c.found == -1)
            out = &sentinel;
        EXPECT_EQ(packet.readLengthForTermWithPreBuffer(preBuffer, out), c.answer);
        if (c.found == -1)
            EXPECT_TRUE(sentinel);
        else
            EXPECT_EQ(found, c.found == 1);
    }
}

namespace {

// Bytes a terminator read holds already, bytes just added, and how many of them follow the
// terminator's end (-1: not found).
struct SearchCase {
    QByteArray done;
    QByteArray added;
    int64_t answer;
};

void expectSearches(const QByteArray& term, std::initializer_list<SearchCase> cases)
{
    for (const SearchCase& c : cases) {
        NXAsyncReadPacket packet = termPacket(c.done + c.added, term, 0);
        packet.bytesDone = uint64_t(c.done.size());
        EXPECT_EQ(packet.searchForTermAfterPreBuffering(c.added.size()), c.answer)
            << c.done.toStdString() << "|" << c.added.toStdString();
    }
}

} // namespace

TEST(AsyncReadPacketTest, SearchesNewBytesIncludingATerminatorStraddlingOldOnes)
{
    expectSearches("\r\n", {
        {"", "ab\r\ncd", 2},
        {"", "ab\r\n", 0},
        {"ab\r", "\ncd", 2},
        {"ab", "cd", -1},
        {"\r\n", "xy", -1}, // a terminator wholly before the new bytes was seen already
    });
}

TEST(AsyncReadPacketTest, FindsTheFirstLongTerminatorAmongItsLikenesses)
{
    // A head's end among line ends that begin like it, at the start, split over old and new
    // bytes, and twice (the first one counts).
    expectSearches("\r\n\r\n", {
        {"", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 0},
        {"", "GET / HTTP/1.1\r\nHost: a\r\n\r\nGET /", 5},
        {"", "\r\n\r\nx", 1},
        {"", "a\r\n\rb\r\r\n\r\n\r\n", 2},
        {"", "a\r\nb\r\n\r", -1},
        {"a\r\n", "\r\nb", 1},
        {"a\r", "\n\r\n", 0},
        {"a\r\n\r", "\n", 0},
        {"a\r\n\r", "x\r\n", -1},
        {"\r\n\r\n", "ab", -1}, // before the new bytes: seen already
        {"", "\r\n\r", -1},
    });
}

TEST(AsyncReadPacketTest, ReadLengthsNeverWrapAndFollowTheLimits)
{
    NXAsyncReadPacket length(nullptr, 0, 0, -1, 100, QByteArray(), 0);
    EXPECT_EQ(length.readLengthForNonTermWithHint(4096), 100u);
    length.bytesDone = 60;
    EXPECT_EQ(length.readLengthForNonTermWithHint(4096), 40u);
    EXPECT_EQ(length.readLengthForNonTermWithHint(7), 7u);

    NXAsyncReadPacket available(nullptr, 0, 10, -1, 0, QByteArray(), 0);
    EXPECT_EQ(available.readLengthForNonTermWithHint(50), 10u);
    available.bytesDone = 12; // past the limit: nothing more, not a wrapped huge count
    EXPECT_EQ(available.readLengthForNonTermWithHint(50), 0u);

    NXAsyncReadPacket term(nullptr, 0, 8190, -1, 0, "\r\n", 0);
    bool preBuffer = false;
    EXPECT_EQ(term.readLengthForTermWithHint(100000, &preBuffer), 8190u);
    EXPECT_TRUE(preBuffer); // an owned empty buffer has no room
    *term.buffer = QByteArray(200, '\0');
    EXPECT_EQ(term.readLengthForTermWithHint(100, &preBuffer), 100u);
    EXPECT_FALSE(preBuffer);

    bool optimalPreBuffer = true;
    EXPECT_EQ(length.optimalReadLengthWithDefault(32768, &optimalPreBuffer), 40u);
    EXPECT_FALSE(optimalPreBuffer);
}

TEST(AsyncReadPacketTest, CallerBufferIsHeldAndGrownFromTheOffset)
{
    auto buffer = std::make_shared<QByteArray>("head");
    NXAsyncReadPacket packet(buffer, 4, 0, -1, 0, QByteArray(), 9);
    EXPECT_FALSE(packet.bufferOwner);
    EXPECT_EQ(packet.originalBufferLength, 4u);
    packet.ensureCapacityForAdditionalDataOfLength(6);
    EXPECT_EQ(buffer->size(), 10);
    EXPECT_EQ(packet.buffer.get(), buffer.get());

    // An own buffer holds nothing before bytes arrive, however long the read announced.
    NXAsyncReadPacket owned(nullptr, 0, 0, -1, 512 * 1024, QByteArray(), 1);
    EXPECT_TRUE(owned.bufferOwner);
    EXPECT_EQ(owned.buffer->size(), 0);
    owned.ensureCapacityForAdditionalDataOfLength(5);
    EXPECT_EQ(owned.buffer->size(), 5);
    owned.ensureCapacityForAdditionalDataOfLength(5); // fits already
    EXPECT_EQ(owned.buffer->size(), 5);
}

TEST(AsyncSocketPreBufferTest, ReusesItsStorageAfterAFullDrain)
{
    NXAsyncSocketPreBuffer preBuffer(8);
    fill(preBuffer, "abcdef");
    EXPECT_EQ(preBuffer.availableBytes(), 6u);
    EXPECT_EQ(preBuffer.availableSpace(), 2u);
    preBuffer.ensureCapacityForWrite(2); // fits: nothing changes
    EXPECT_EQ(preBuffer.capacity(), 8u);
    preBuffer.didRead(4);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(preBuffer.readBuffer()), 2), "ef");
    preBuffer.ensureCapacityForWrite(5); // grows to the write offset plus the count
    EXPECT_EQ(preBuffer.capacity(), 11u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(preBuffer.readBuffer()), 2), "ef");
    preBuffer.didRead(2);
    EXPECT_EQ(preBuffer.availableBytes(), 0u);
    EXPECT_EQ(preBuffer.availableSpace(), 11u);
}

TEST(AsyncSocketPreBufferTest, StorageGivenBackServesTheNextOneOnTheThreadOnlyWhenItFits)
{
    // On a thread of its own, so that no storage given back earlier is waiting there.
    std::thread([] {
        NXAsyncSocketPreBuffer first(8);
        fill(first, "abc");
        first.release(); // holds bytes: keeps them
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(first.readBuffer()), 3), "abc");
        first.didRead(3);
        first.release();
        EXPECT_EQ(first.capacity(), 0u);

        NXAsyncSocketPreBuffer second(8);
        fill(second, "xy"); // takes the storage given back
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(second.readBuffer()), 2), "xy");
        EXPECT_EQ(second.availableSpace(), 6u);
        second.didRead(2);
        second.release();

        NXAsyncSocketPreBuffer third(8);
        third.ensureCapacityForWrite(20); // the 8 bytes given back are too few
        EXPECT_GE(third.availableSpace(), 20u);
        fill(first, "z"); // the first one in use again: takes the storage given back
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(first.readBuffer()), 1), "z");
        EXPECT_GE(first.availableSpace(), 7u);
    }).join();
}
