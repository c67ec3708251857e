// The frame a later start hands over: round trips, reading in pieces, and what a hostile or
// broken peer may send.
#include "app/BVInstanceMessage.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using State = BVInstanceMessageReader::State;

// A frame that cannot be encoded is recorded as a failure, and the empty array returned instead
// lets the caller run on without reading a missing value.
QByteArray frameOf(const BVInstanceMessage& message)
{
    const auto frame = message.encoded();
    EXPECT_TRUE(frame.has_value());
    return frame.value_or(QByteArray());
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

State readAll(const QByteArray& bytes, BVInstanceMessageReader& reader)
{
    return reader.feed(bytes.constData(), size_t(bytes.size()));
}

// Holds what a round trip loses most easily: an argument outside ASCII, an empty one between
// others, and one that starts with a byte order mark, which a decoder might strip.
const BVInstanceMessage Sample {
    {QStringLiteral("--new"), QStringLiteral("Bücher ☃"), QString(), QStringLiteral("\uFEFFmark")},
    QStringLiteral("/home/ann/Documents"),
    "token-1"};

} // namespace

TEST(InstanceMessage, RoundTripsWholeAndByteByByte)
{
    for (const BVInstanceMessage& message : {Sample, BVInstanceMessage {}}) {
        const QByteArray frame = frameOf(message);
        BVInstanceMessageReader whole;
        ASSERT_EQ(readAll(frame, whole), State::Complete);
        EXPECT_EQ(whole.message(), message);

        BVInstanceMessageReader pieces;
        // Stops one byte short of the end, so that Complete has to come with the very last byte
        // and not before it.
        for (qsizetype index = 0; index + 1 < frame.size(); ++index)
            ASSERT_EQ(pieces.feed(frame.constData() + index, 1), State::NeedMore) << index;
        ASSERT_EQ(pieces.feed(frame.constData() + frame.size() - 1, 1), State::Complete);
        EXPECT_EQ(pieces.message(), message);
    }
}

TEST(InstanceMessage, MalformedFramesAreRefused)
{
    const QByteArray frame = frameOf(Sample);
    QByteArray badUtf8 = frameOf(BVInstanceMessage {{QStringLiteral("ab")}, QString(), {}});
    // Overwrites the final "b" of the argument: the lengths still agree, and only the text is
    // wrong.
    badUtf8[badUtf8.size() - 1] = '\xff';
    QByteArray countTooLarge = frameOf(BVInstanceMessage {});
    // An empty message ends with its argument count, so the last four bytes are that count.
    countTooLarge.replace(countTooLarge.size() - 4, 4, bigEndian(0xFFFFFFFF));
    QByteArray argumentPastEnd
        = frameOf(BVInstanceMessage {{QStringLiteral("abc")}, QString(), {}});
    // The frame ends with the argument's length and then "abc": 4 + 3 = 7 bytes from the end. The
    // length now claims 100 bytes where 3 follow.
    argumentPastEnd.replace(argumentPastEnd.size() - 7, 4, bigEndian(100));
    QByteArray innerSlack = frameOf(BVInstanceMessage {});
    innerSlack.append('x');
    // The outer length is raised to cover the added byte, so the header agrees with the frame: 21
    // bytes less the 8 of the header give 13, while the fields inside fill only 12.
    innerSlack.replace(4, 4, bigEndian(quint32(innerSlack.size() - 8)));

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"wrong magic", "HTTP/1.1 200 OK\r\n"},
        {"wrong first byte alone", "X"},
        {"length past the limit", QByteArray("BRVI") + bigEndian(1024 * 1024)},
        {"bytes after the frame", frame + "x"},
        {"bytes left inside the payload", innerSlack},
        {"invalid UTF-8", badUtf8},
        {"argument count larger than the payload", countTooLarge},
        {"argument longer than the payload", argumentPastEnd},
    };
    for (const auto& test : cases) {
        BVInstanceMessageReader reader;
        EXPECT_EQ(readAll(test.bytes, reader), State::Invalid) << test.name;
        // Nothing afterwards revives it.
        EXPECT_EQ(readAll(frame, reader), State::Invalid) << test.name;
    }
}

TEST(InstanceMessage, FramesStopAtTheLimitOnBothSides)
{
    // The largest argument that still fits: the frame's header and three lengths, the empty
    // folder and token, and the argument's own length take the rest.
    const qsizetype room = BVInstanceMessage::MaximumFrameLength - 8 - 4 * 4;
    BVInstanceMessage fits {{QString(room, u'a')}, QString(), {}};
    const QByteArray frame = frameOf(fits);
    EXPECT_EQ(frame.size(), BVInstanceMessage::MaximumFrameLength);
    BVInstanceMessageReader reader;
    EXPECT_EQ(readAll(frame, reader), State::Complete);

    fits.arguments.first().append(u'a');
    EXPECT_FALSE(fits.encoded().has_value());

    // A peer that keeps sending past one frame's worth is cut off, not buffered.
    BVInstanceMessageReader flooded;
    // Together with its 8 header bytes this length comes to exactly 1024 * 1024, so the header
    // alone is accepted. The bytes fed next run 8 past the announced frame.
    const QByteArray header = QByteArray("BRVI") + bigEndian(1024 * 1024 - 8);
    EXPECT_EQ(readAll(header, flooded), State::NeedMore);
    EXPECT_EQ(readAll(QByteArray(1024 * 1024, 'a'), flooded), State::Invalid);
}
