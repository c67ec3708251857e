// NXAsyncSocketDelegate: what an NXAsyncSocket reports to its owner. Every operation is optional
// (the default body is the neutral answer) and runs on the delegate queue the owner chose.
#pragma once

#include "core/Error.h"
#include "core/Queue.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class NXAsyncSocket;

class NXAsyncSocketDelegate {
public:
    virtual ~NXAsyncSocketDelegate() = default;

    // Before an accepted socket is made: its socket queue, or null for a new one. `address` (the
    // peer's sockaddr) holds for this call only: a receiver that keeps it keeps a deep copy.
    virtual std::shared_ptr<platform::Queue> newSocketQueueForConnectionFromAddress(
        const QByteArray& address, NXAsyncSocket* socket)
    {
        (void)address;
        (void)socket;
        return nullptr;
    }
    // An accepted socket is ready; the receiver must keep `newSocket`.
    virtual void didAcceptNewSocket(NXAsyncSocket* socket, std::shared_ptr<NXAsyncSocket> newSocket)
    {
        (void)socket;
        (void)newSocket;
    }
    virtual void didConnectToHost(NXAsyncSocket* socket, const QString& host, uint16_t port)
    {
        (void)socket;
        (void)host;
        (void)port;
    }
    // A read completed. For a read into the caller's buffer `data` views that buffer (no copy).
    virtual void didReadData(NXAsyncSocket* socket, const QByteArray& data, long tag)
    {
        (void)socket;
        (void)data;
        (void)tag;
    }
    virtual void didReadPartialDataOfLength(NXAsyncSocket* socket, uint64_t partialLength, long tag)
    {
        (void)socket;
        (void)partialLength;
        (void)tag;
    }
    // A read time-out fired: the seconds to extend it by; 0 or less times the read out.
    virtual double shouldTimeoutReadWithTag(NXAsyncSocket* socket, long tag, double elapsed,
                                            uint64_t bytesDone)
    {
        (void)socket;
        (void)tag;
        (void)elapsed;
        (void)bytesDone;
        return 0;
    }
    virtual void didWriteDataWithTag(NXAsyncSocket* socket, long tag)
    {
        (void)socket;
        (void)tag;
    }
    virtual void didWritePartialDataOfLength(NXAsyncSocket* socket, uint64_t partialLength,
                                             long tag)
    {
        (void)socket;
        (void)partialLength;
        (void)tag;
    }
    virtual double shouldTimeoutWriteWithTag(NXAsyncSocket* socket, long tag, double elapsed,
                                             uint64_t bytesDone)
    {
        (void)socket;
        (void)tag;
        (void)elapsed;
        (void)bytesDone;
        return 0;
    }
    virtual void socketDidSecure(NXAsyncSocket* socket) { (void)socket; }
    // The peer ended its sending while the socket stays writable (half-duplex).
    virtual void socketDidCloseReadStream(NXAsyncSocket* socket) { (void)socket; }
    // A started socket closed; `error` is null when it closed on request.
    virtual void socketDidDisconnect(NXAsyncSocket* socket, const platform::Error& error)
    {
        (void)socket;
        (void)error;
    }
};
