// NXWebSocketFrames: the wire side of a WebSocket without its socket: the handshake's key
// arithmetic, an incremental reader of the peer's frames (bytes in, messages and the end out),
// and the framing of outgoing messages.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace NXWebSocketFrames {

// The two framings: 0x00 text 0xFF of the pre-standard handshakes, and RFC 6455 frames.
enum class Framing { PreStandard, RFC6455 };

// "Sec-WebSocket-Accept" for a "Sec-WebSocket-Key": Base64 of the SHA-1 of the key and the
// protocol's fixed GUID.
QByteArray acceptValue(const QString& key);

// The number a version-76 key field stands for: its digits read as one decimal number, divided
// by its count of spaces. Nullopt for a field without spaces, digits past 64 bits or a quotient
// past 32 bits: such a handshake is refused.
std::optional<uint32_t> keyNumber(QByteArrayView field);

// The 16-byte version-76 answer: the MD5 of both key numbers (32-bit big-endian) and the 8-byte
// key body; nullopt when a key is refused or the body is not 8 bytes.
std::optional<QByteArray>
version76Answer(QByteArrayView key1, QByteArrayView key2, QByteArrayView body);

// One outgoing text frame holding `payload` (unmasked, as a server sends).
QByteArray frame(QByteArrayView payload, Framing framing);

// Reads the peer's frames as their bytes arrive, in pieces of any size. A text message comes
// out whole; anything else (binary data, continuations, close, ping and pong frames, reserved
// bits, unmasked or unfinished frames, 64-bit lengths, an oversized pre-standard frame) ends the
// WebSocket, and the reader takes nothing after that.
class Reader {
public:
    struct Event {
        enum class Kind { Message, Close };
        Kind kind;
        // The message's text; nullopt when its bytes are not UTF-8.
        std::optional<QString> text;
    };

    // The longest pre-standard frame, as long as the longest RFC 6455 frame read.
    static constexpr qsizetype MaximumPreStandardFrame = 65536;

    explicit Reader(Framing framing);

    // Consumes `bytes` and appends what they complete to `events`.
    void feed(QByteArrayView bytes, std::vector<Event>& events);
    bool isClosed() const { return state_ == State::Closed; }

private:
    enum class State {
        PreStandardStart,
        PreStandardText,
        FirstByte,
        SecondByte,
        ExtendedLength16,
        MaskingKey,
        Payload,
        Closed
    };

    void close(std::vector<Event>& events);
    void payloadKnown(uint64_t length);
    void finishPayload(std::vector<Event>& events);

    State state_;
    QByteArray buffer_;
    // Bytes the current state waits for, and the length of the payload after the masking key.
    qsizetype needed_ = 0;
    qsizetype payloadLength_ = 0;
    char mask_[4] = {};
};

} // namespace NXWebSocketFrames
