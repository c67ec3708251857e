// BVInstanceMessage: what a second start of Brivanta hands to the running one (its arguments,
// working folder and activation token), and the framed form it travels in over the local socket.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

struct BVInstanceMessage {
    QStringList arguments;
    QString workingFolder;
    // The desktop's startup-notification / activation token (XDG_ACTIVATION_TOKEN or
    // DESKTOP_STARTUP_ID), so the running instance may raise its window; empty when none.
    QByteArray activationToken;

    // The largest frame either side sends or accepts, header included.
    static constexpr qsizetype MaximumFrameLength = 1024 * 1024;

    // The frame: "BRVI", the payload's length (4 bytes, big-endian), then the payload: working
    // folder, token, the number of arguments and each argument, every text as a 4-byte length
    // and its UTF-8 bytes. Answers nullopt when the message would not fit in one frame.
    std::optional<QByteArray> encoded() const;

    bool operator==(const BVInstanceMessage&) const = default;
};

// Reads one frame as its bytes arrive, in pieces of any size. Anything malformed (a wrong
// header, a length past the limit, bad UTF-8, bytes left over inside or after the frame) ends in
// Invalid, and no later byte changes that.
class BVInstanceMessageReader {
public:
    enum class State { NeedMore, Complete, Invalid };

    State feed(const char* bytes, size_t length);
    State state() const { return state_; }
    // The message read; meaningful only in the Complete state.
    const BVInstanceMessage& message() const { return message_; }

private:
    State parsePayload();

    QByteArray buffer_;
    BVInstanceMessage message_;
    State state_ = State::NeedMore;
};
