// NXHTTPStream: the connection one run of a request sends its message over and reads the reply
// from. It reports, through its client, that bytes are available, that it failed or that the
// peer closed; the request reads the bytes and frames the reply itself.
#pragma once

#include "httpclient/NXHTTPError.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

class NXHTTPStream {
public:
    // The event values of the platform's streams.
    enum Event : int {
        HasBytesAvailable = 2,
        ErrorOccurred = 8,
        EndEncountered = 16,
    };
    // Called on the stream's own thread, never inside open().
    using Client = std::function<void(Event event)>;

    virtual ~NXHTTPStream() = default;

    // Connects, sends `head` and then `body`, and reports events to `client`. False when the
    // stream cannot start.
    virtual bool open(const QByteArray& head, const QByteArray& body, Client client) = 0;
    // Moves up to `maximum` received bytes into `buffer`: the count, 0 when none wait, -1 on
    // failure.
    virtual qsizetype read(char* buffer, qsizetype maximum) = 0;
    virtual bool hasBytesAvailable() const = 0;
    // Bytes of the message sent so far.
    virtual uint64_t requestBytesWritten() const = 0;
    // Why the stream failed; null otherwise.
    virtual NXHTTPErrorPtr streamError() const = 0;
    // Stops reporting and closes the connection.
    virtual void close() = 0;
    // A paused stream takes no more bytes from the peer and reports nothing; what happened
    // meanwhile is reported once it resumes, on the stream's own thread. Bandwidth throttling
    // pauses a run's stream until its wake-up time.
    virtual void setPaused(bool paused) { (void)paused; }
};
