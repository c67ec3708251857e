// The WebSocket's wire side: handshake arithmetic with the published examples, outgoing frames,
// and the reader's answer to every kind of frame a peer may send, however it is cut.
#include "httpserver/NXWebSocketFrames.h"

#include <QList>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace NXWebSocketFrames;

namespace {

using Kind = Reader::Event::Kind;

// A client's frame: FIN and opcode in `first`, masked with a fixed key unless `masked` is false.
QByteArray clientFrame(QByteArrayView payload, uint8_t first = 0x81, bool masked = true)
{
    // The default 0x81 is FIN (0x80) plus the text opcode (1). Tests pass other values to build
    // pings, closes, binary data or fragments.
    QByteArray out(1, char(first));
    const char maskBit = masked ? char(0x80) : char(0);
    // Up to 125 the length fits beside the mask bit. Above that, 126 announces a two-byte
    // big-endian length: 200 masked gives 0xFE 0x00 0xC8. The payload must stay within 65535
    // bytes, as the cast would cut a larger size.
    if (payload.size() <= 125) {
        out.append(char(maskBit | char(payload.size())));
    } else {
        out.append(char(maskBit | 126));
        char length[2];
        qToBigEndian(uint16_t(payload.size()), length);
        out.append(length, 2);
    }
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked)
        out.append(key, 4);
    // Payload byte n is XORed with key byte n % 4. The same operation undoes it, so the reader
    // recovers the text with the key sent in the frame.
    for (qsizetype index = 0; index < payload.size(); ++index)
        out.append(masked ? char(payload[index] ^ key[index % 4]) : payload[index]);
    return out;
}

// What the reader makes of `bytes`, as a text: "m:<text>" per message ("m:<invalid>" for bad
// UTF-8), "close" at the end.
QString read(Framing framing, const QList<QByteArrayView>& pieces)
{
    // One reader takes all the pieces, so a frame cut between two of them has to be completed from
    // the state it keeps.
    Reader reader(framing);
    std::vector<Reader::Event> events;
    for (const QByteArrayView piece : pieces)
        reader.feed(piece, events);
    QStringList out;
    for (const auto& event : events)
        out.append(event.kind == Kind::Close
                       ? QStringLiteral("close")
                       : QStringLiteral("m:") + event.text.value_or(QStringLiteral("<invalid>")));
    return out.join(u' ');
}

// Feeds the same bytes once in one piece and once a byte at a time, and expects the same events.
// This puts a cut at every possible place, including inside the length and the mask key.
QString readWholeAndByteByByte(Framing framing, const QByteArray& bytes)
{
    const QString whole = read(framing, {bytes});
    QList<QByteArrayView> single;
    // The views point into `bytes`, which outlives the call that reads them.
    for (qsizetype index = 0; index < bytes.size(); ++index)
        single.append(QByteArrayView(bytes).sliced(index, 1));
    EXPECT_EQ(read(framing, single), whole);
    return whole;
}

} // namespace

TEST(WebSocketFrames, HandshakesMatchThePublishedExamples)
{
    EXPECT_EQ(acceptValue(QStringLiteral("dGhlIHNhbXBsZSBub25jZQ==")),
              QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    EXPECT_EQ(version76Answer("18x 6]8vM;54 *(5:  {   U1]8  z [  8",
                              "1_ tx7X d  <  nw  334J702) 7]o}` 0", "Tm[K T2u"),
              QByteArray("fQJ,fN/4F4!~K~MH"));

    // A key's number is its digits read together, divided by its count of spaces: "1 2 3" is 123 /
    // 2 = 61. "429496729 5" gives 4294967295, the largest value that fits 32 bits, and the next
    // entry is one more.
    const struct {
        QByteArray field;
        std::optional<uint32_t> number;
    } keys[] = {
        {"1 2", 12},
        {"1 2 3", 61}, // integer division
        {"429496729 5", 4294967295u},
        {"4294967296 ", std::nullopt}, // quotient past 32 bits
        {"12345", std::nullopt}, // no space: no division by zero
        {"99999999999999999999 ", std::nullopt}, // digits past 64 bits
    };
    for (const auto& key : keys)
        EXPECT_EQ(keyNumber(key.field), key.number) << key.field.constData();
    // "12345" has no number, and one such key is enough to leave the handshake without an answer.
    EXPECT_EQ(version76Answer("12345", "1 2", "Tm[K T2u"), std::nullopt);
    // Both keys are good here, but the last argument has five bytes where the worked example has
    // eight.
    EXPECT_EQ(version76Answer("1 2", "1 2", "short"), std::nullopt);
}

TEST(WebSocketFrames, OutgoingFramesCarryTheirLength)
{
    // The sizes lie on both sides of each step: 125 and 126, then 65535 and 65536. Heads with zero
    // bytes pass their length explicitly, because a QByteArray made from a plain literal stops at
    // the first zero.
    const struct {
        qsizetype length;
        QByteArray head;
    } cases[] = {
        {0, QByteArray("\x81\x00", 2)},
        {125, QByteArray("\x81\x7d")},
        {126, QByteArray("\x81\x7e\x00\x7e", 4)},
        {200, QByteArray("\x81\x7e\x00\xc8", 4)},
        {65535, QByteArray("\x81\x7e\xff\xff")},
        {65536, QByteArray("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for (const auto& test : cases) {
        const QByteArray payload(test.length, 'p');
        const QByteArray framed = frame(payload, Framing::RFC6455);
        EXPECT_EQ(framed.first(test.head.size()), test.head) << test.length;
        EXPECT_EQ(framed.sliced(test.head.size()), payload) << test.length;
    }
    // This framing carries no length: the text stands between 0x00 and 0xFF.
    EXPECT_EQ(frame("hi", Framing::PreStandard), QByteArray("\x00hi\xff", 4));
}

TEST(WebSocketFrames, TheReaderTakesFinishedMaskedTextAndEndsOnAnythingElse)
{
    const QByteArray hello = clientFrame("hello");
    // 0xFF is the mask bit plus 127, the mark of an eight-byte length. The length itself is zero,
    // so the close comes from the form of the length and not from its size.
    QByteArray sixtyFourBit("\x81\xff", 2);
    sixtyFourBit.append(QByteArray(8, '\0'));
    // Events are joined by spaces, so the lone "m:" in the first case is the empty message. 0xC1
    // is the text frame's 0x81 with the reserved bit 0x40 added, and 0x01 is text without FIN.
    const struct {
        const char* name;
        QByteArray bytes;
        QString events;
    } cases[] = {
        {"text frames one after another",
         hello + clientFrame("") + clientFrame(QByteArray(200, 'x')),
         "m:hello m: m:" + QString(200, u'x')},
        {"invalid UTF-8", clientFrame("\xff\xfe"), "m:<invalid>"},
        {"unmasked frame", clientFrame("hi", 0x81, false), "close"},
        {"ping", hello + clientFrame("", 0x89), "m:hello close"},
        {"close frame", clientFrame("", 0x88), "close"},
        {"binary data", clientFrame("b", 0x82), "close"},
        {"reserved bits", clientFrame("hi", 0xC1), "close"},
        {"text without FIN", clientFrame("part", 0x01) + clientFrame("rest", 0x80), "close"},
        {"64-bit length", sixtyFourBit, "close"},
        {"nothing after the end", clientFrame("", 0x88) + hello, "close"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(readWholeAndByteByByte(Framing::RFC6455, test.bytes), test.events) << test.name;
}

TEST(WebSocketFrames, PreStandardFramesAreBounded)
{
    EXPECT_EQ(
        readWholeAndByteByByte(Framing::PreStandard, QByteArray("\x00one\xff\x00two\xff", 10)),
        "m:one m:two");
    // A frame that starts with 0x80 and not 0x00 ends the reading at its first byte.
    EXPECT_EQ(readWholeAndByteByByte(Framing::PreStandard, QByteArray("\x80", 1)), "close");

    // A text of exactly the maximum length must still arrive as a message, which pins the limit
    // from below.
    const QByteArray largest = '\0' + QByteArray(Reader::MaximumPreStandardFrame, 'a') + '\xff';
    EXPECT_EQ(read(Framing::PreStandard, {largest}),
              "m:" + QString(Reader::MaximumPreStandardFrame, u'a'));
    // A peer that never ends its frame is cut off at the limit, not buffered without end.
    Reader reader(Framing::PreStandard);
    std::vector<Reader::Event> events;
    reader.feed(QByteArray(1, '\0'), events);
    // The bound of 20 pieces, 81920 bytes in all, keeps the loop finite if the reader fails to
    // close. The limit must therefore stay below that size.
    for (int piece = 0; piece < 20 && !reader.isClosed(); ++piece)
        reader.feed(QByteArray(4096, 'a'), events);
    EXPECT_TRUE(reader.isClosed());
    // The close is reported once, and the unfinished text is not delivered as a message.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().kind, Kind::Close);
}
