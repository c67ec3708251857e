/*
 * Turns one message into a length-prefixed frame and back. encoded() writes the magic, a payload
 * length and the payload: working folder, activation token, argument count, arguments. On the
 * other side feed() collects bytes in buffer_ in pieces of whatever size, checks the header as
 * early as it can, and calls parsePayload() once exactly one frame is there. Complete and Invalid
 * are final, so a reader serves a single frame.
 */
#include "app/BVInstanceMessage.h"

#include <QStringDecoder>
#include <QtEndian>

namespace {

constexpr char Magic[] = "BRVI";
// Four bytes of magic and four of payload length, which does not count the header itself.
constexpr qsizetype HeaderLength = 8;

void appendLength(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendText(QByteArray& out, const QByteArray& text)
{
    appendLength(out, quint32(text.size()));
    out.append(text);
}

// Walks the payload; every read fails once the bytes run out.
class PayloadCursor {
public:
    explicit PayloadCursor(QByteArrayView bytes) : bytes_(bytes) { }

    std::optional<quint32> length()
    {
        if (bytes_.size() - offset_ < 4)
            return std::nullopt;
        const quint32 value = qFromBigEndian<quint32>(bytes_.data() + offset_);
        offset_ += 4;
        return value;
    }

    std::optional<QByteArray> bytes()
    {
        // A failed read may already have moved past the length, so the cursor is of no use after a
        // failure.
        const auto size = length();
        if (!size || qsizetype(*size) > bytes_.size() - offset_)
            return std::nullopt;
        QByteArray value(bytes_.data() + offset_, qsizetype(*size));
        offset_ += qsizetype(*size);
        return value;
    }

    std::optional<QString> text()
    {
        const auto raw = bytes();
        if (!raw)
            return std::nullopt;
        // A leading byte-order mark is part of the text, so texts travel unchanged.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless
                                   | QStringDecoder::Flag::ConvertInitialBom);
        // decode() converts only when its result is assigned to the string, so hasError() has to
        // be asked afterwards. Malformed UTF-8 fails the read instead of arriving altered.
        QString value = decoder.decode(*raw);
        if (decoder.hasError())
            return std::nullopt;
        return value;
    }

    bool atEnd() const { return offset_ == bytes_.size(); }

private:
    QByteArrayView bytes_;
    qsizetype offset_ = 0;
};

} // namespace

std::optional<QByteArray> BVInstanceMessage::encoded() const
{
    // Folder "/a", an empty token and the argument "-x" give 6 + 4 + 4 + 6 = 20 payload bytes, a
    // frame of 28.
    QByteArray payload;
    appendText(payload, workingFolder.toUtf8());
    // The token travels as raw bytes, and parsePayload() reads it with bytes(), so it need not be
    // valid UTF-8.
    appendText(payload, activationToken);
    appendLength(payload, quint32(arguments.size()));
    for (const QString& argument : arguments) {
        appendText(payload, argument.toUtf8());
        // Stops a long argument list early; the check after the loop adds the header and also
        // covers a message without arguments.
        if (payload.size() > MaximumFrameLength)
            return std::nullopt;
    }
    if (payload.size() + HeaderLength > MaximumFrameLength)
        return std::nullopt;
    QByteArray frame(Magic, 4);
    appendLength(frame, quint32(payload.size()));
    frame.append(payload);
    return frame;
}

BVInstanceMessageReader::State BVInstanceMessageReader::feed(const char* bytes, size_t length)
{
    // Bytes after a complete frame make the reader Invalid; an empty feed changes nothing.
    if (state_ != State::NeedMore)
        return state_ = length == 0 ? state_ : State::Invalid;
    // Never hold more than one frame's worth, whatever the peer sends.
    if (length > size_t(BVInstanceMessage::MaximumFrameLength - buffer_.size()))
        return state_ = State::Invalid;
    buffer_.append(bytes, qsizetype(length));
    if (buffer_.size() < HeaderLength) {
        // Compares as much of the magic as has come: "BR" waits for more, "BX" fails at once.
        if (!QByteArrayView(Magic, 4).startsWith(
                QByteArrayView(buffer_).first(std::min<qsizetype>(buffer_.size(), 4))))
            return state_ = State::Invalid;
        return state_;
    }
    if (!buffer_.startsWith(Magic))
        return state_ = State::Invalid;
    const quint32 payloadLength = qFromBigEndian<quint32>(buffer_.constData() + 4);
    // Refuses a length that could never fit before waiting for its bytes.
    if (payloadLength > quint32(BVInstanceMessage::MaximumFrameLength - HeaderLength))
        return state_ = State::Invalid;
    const qsizetype frameLength = HeaderLength + qsizetype(payloadLength);
    if (buffer_.size() < frameLength)
        return state_;
    // With a payload length of 20, 27 bytes wait, 28 are parsed and 29 are refused.
    if (buffer_.size() > frameLength)
        return state_ = State::Invalid;
    return state_ = parsePayload();
}

BVInstanceMessageReader::State BVInstanceMessageReader::parsePayload()
{
    PayloadCursor cursor(QByteArrayView(buffer_).sliced(HeaderLength));
    const auto folder = cursor.text();
    const auto token = cursor.bytes();
    const auto count = cursor.length();
    // Checked together: after a failed read the later values may be nonsense, but none is used.
    if (!folder || !token || !count)
        return State::Invalid;
    BVInstanceMessage message {{}, *folder, *token};
    // Each argument takes at least its 4-byte length, so a count past that is a lie.
    if (*count > quint32(buffer_.size() / 4))
        return State::Invalid;
    message.arguments.reserve(qsizetype(*count));
    for (quint32 index = 0; index < *count; ++index) {
        const auto argument = cursor.text();
        if (!argument)
            return State::Invalid;
        message.arguments.append(*argument);
    }
    if (!cursor.atEnd())
        return State::Invalid;
    // Set only once the whole payload has passed, so a refused frame leaves message_ as it was.
    // Its values are copies and outlast buffer_.
    message_ = std::move(message);
    buffer_.clear();
    return State::Complete;
}
