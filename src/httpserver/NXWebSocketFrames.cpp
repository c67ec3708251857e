/*
 * Computes the handshake answers, frames outgoing text and reads the peer's frames as a state
 * machine. The reader keeps its state, a partial buffer and the number of bytes it waits for
 * between calls, so a frame may be split at any byte. Each completed step picks the next state and
 * its byte count, and a finished message returns the reader to the start of a frame. Input it does
 * not accept leads to one close event and a final state that consumes nothing more.
 */
#include "httpserver/NXWebSocketFrames.h"

#include "httpserver/NXData.h"

#include <QStringDecoder>
#include <QtEndian>

namespace {

constexpr char Guid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr char PreStandardEnd = '\xff';

std::optional<QString> utf8Text(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless
                               | QStringDecoder::Flag::ConvertInitialBom);
    // Assigning to a QString runs the conversion, which decode() itself puts off, so the error
    // check must come after it. Being stateless, the decoder counts a sequence cut off at the end
    // as an error, and a leading byte order mark stays in the text.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QByteArray NXWebSocketFrames::acceptValue(const QString& key)
{
    return NXData::base64Encoded(NXData::sha1Digest(key.toUtf8() + Guid));
}

// Characters other than digits and spaces are skipped: "1x2 3 4" reads as 1234 with 2 spaces and
// gives 617.
std::optional<uint32_t> NXWebSocketFrames::keyNumber(QByteArrayView field)
{
    int64_t number = 0;
    int64_t spaces = 0;
    for (const char c : field) {
        if (c == ' ') {
            ++spaces;
        } else if (c >= '0' && c <= '9') {
            // Tested before multiplying, because signed overflow would be undefined.
            if (number > (INT64_MAX - (c - '0')) / 10)
                return std::nullopt;
            number = number * 10 + (c - '0');
        }
    }
    // The test for no spaces comes first, so the division never has a zero divisor.
    if (spaces == 0 || number / spaces > int64_t(UINT32_MAX))
        return std::nullopt;
    return uint32_t(number / spaces);
}

std::optional<QByteArray>
NXWebSocketFrames::version76Answer(QByteArrayView key1, QByteArrayView key2, QByteArrayView body)
{
    const auto number1 = keyNumber(key1);
    const auto number2 = keyNumber(key2);
    if (!number1 || !number2 || body.size() != 8)
        return std::nullopt;
    // Bytes 0 to 3 hold the first number and 4 to 7 the second; with the body appended, 16 bytes
    // are hashed.
    QByteArray challenge(8, Qt::Uninitialized);
    qToBigEndian(*number1, challenge.data());
    qToBigEndian(*number2, challenge.data() + 4);
    return NXData::md5Digest(challenge + body.toByteArray());
}

QByteArray NXWebSocketFrames::frame(QByteArrayView payload, Framing framing)
{
    QByteArray out;
    if (framing == Framing::PreStandard) {
        out.reserve(payload.size() + 2);
        // Valid UTF-8 never contains 0xFF, so the end byte cannot occur within text.
        out.append('\0').append(payload).append(PreStandardEnd);
        return out;
    }
    // The longest header takes 10 bytes: two plus an 8-byte length.
    out.reserve(payload.size() + 10);
    out.append('\x81');
    const uint64_t length = uint64_t(payload.size());
    // The shortest form that fits is used: 5 bytes give the length byte 5, 300 bytes give 126
    // followed by 0x01 0x2C, and 70000 bytes give 127 followed by eight bytes.
    if (length <= 125) {
        out.append(char(length));
    } else if (length <= 0xFFFF) {
        out.append(char(126));
        char bytes[2];
        qToBigEndian(uint16_t(length), bytes);
        out.append(bytes, 2);
    } else {
        out.append(char(127));
        char bytes[8];
        qToBigEndian(length, bytes);
        out.append(bytes, 8);
    }
    return out.append(payload);
}

NXWebSocketFrames::Reader::Reader(Framing framing)
    : state_(framing == Framing::PreStandard ? State::PreStandardStart : State::FirstByte),
      needed_(1)
{
}

void NXWebSocketFrames::Reader::close(std::vector<Event>& events)
{
    // Events appended earlier stay ahead of the close. The nullopt text has no meaning here; the
    // kind tells it from an undecodable message.
    state_ = State::Closed;
    buffer_.clear();
    events.push_back({Event::Kind::Close, std::nullopt});
}

void NXWebSocketFrames::Reader::feed(QByteArrayView bytes, std::vector<Event>& events)
{
    qsizetype at = 0;
    while (at < bytes.size() && state_ != State::Closed) {
        if (state_ == State::PreStandardText) {
            const qsizetype end = bytes.indexOf(PreStandardEnd, at);
            const qsizetype take = (end < 0 ? bytes.size() : end) - at;
            // Checked before copying, so the buffer stays within the limit even without an end
            // byte: 65536 bytes of text pass, one more closes.
            if (buffer_.size() + take > MaximumPreStandardFrame) {
                close(events);
                return;
            }
            buffer_.append(bytes.sliced(at, take));
            at += take;
            if (end < 0)
                return;
            // Steps over the end byte, which would otherwise be taken as the start of the next
            // frame.
            ++at;
            events.push_back({Event::Kind::Message, utf8Text(buffer_)});
            buffer_.clear();
            state_ = State::PreStandardStart;
            continue;
        }
        // The other states wait for a fixed number of bytes.
        const qsizetype take = std::min(needed_ - buffer_.size(), bytes.size() - at);
        buffer_.append(bytes.sliced(at, take));
        at += take;
        if (buffer_.size() < needed_)
            return;
        // Emptying the buffer lets the next state count from zero. At least one byte is present
        // here, since no state is entered with a need of 0.
        const QByteArray got = std::exchange(buffer_, QByteArray());
        const uint8_t byte = uint8_t(got.at(0));
        switch (state_) {
        case State::PreStandardStart:
            if (byte & 0x80) {
                close(events);
                return;
            }
            state_ = State::PreStandardText;
            break;
        // The three tests together let exactly one value through, 0x81.
        case State::FirstByte:
            // Only finished text frames without reserved bits carry what this side reads.
            if ((byte & 0x70) != 0 || !(byte & 0x80) || (byte & 0x0F) != 1) {
                close(events);
                return;
            }
            state_ = State::SecondByte;
            needed_ = 1;
            break;
        case State::SecondByte:
            // A client masks every frame it sends.
            if (!(byte & 0x80) || (byte & 0x7F) == 127) {
                close(events);
                return;
            }
            // 0x85 announces 5 masked bytes directly, while 0xFE says that a 16-bit length
            // follows.
            if ((byte & 0x7F) == 126) {
                state_ = State::ExtendedLength16;
                needed_ = 2;
            } else {
                payloadKnown(byte & 0x7F);
            }
            break;
        case State::ExtendedLength16:
            payloadKnown(qFromBigEndian<uint16_t>(got.constData()));
            break;
        case State::MaskingKey:
            std::copy_n(got.constData(), 4, mask_);
            state_ = State::Payload;
            needed_ = payloadLength_;
            // An empty payload is finished here, because the loop would otherwise wait for another
            // byte and then read from an empty buffer.
            if (needed_ == 0)
                finishPayload(events);
            break;
        case State::Payload: {
            // Unmasked in a copy, with the key repeating every 4 bytes: key 01 02 03 04 turns 49
            // 6B into 48 69, "Hi".
            QByteArray payload = got;
            for (qsizetype index = 0; index < payload.size(); ++index)
                payload[index] = char(payload[index] ^ mask_[index % 4]);
            events.push_back({Event::Kind::Message, utf8Text(payload)});
            state_ = State::FirstByte;
            needed_ = 1;
            break;
        }
        // Not reached: text is handled above the switch and the loop ends once closed.
        case State::PreStandardText:
        case State::Closed:
            break;
        }
    }
}

void NXWebSocketFrames::Reader::payloadKnown(uint64_t length)
{
    // The length comes from 7 or 16 bits, so it is at most 65535 and bounds the buffer.
    payloadLength_ = qsizetype(length);
    state_ = State::MaskingKey;
    needed_ = 4;
}

void NXWebSocketFrames::Reader::finishPayload(std::vector<Event>& events)
{
    // An empty QString, not nullopt, which would report text that failed to decode.
    events.push_back({Event::Kind::Message, QString()});
    state_ = State::FirstByte;
    needed_ = 1;
}
