// The TLS steps of NXAsyncSocket. Until the TLS layer exists, a queued TLS start ends the
// connection with an error instead of sending plain text the peer expects encrypted.
#include "httpserver/NXAsyncSocket.h"

void NXAsyncSocket::maybeStartTLS()
{
    if ((flags_ & kStartingReadTLS) && (flags_ & kStartingWriteTLS))
        closeWithError(otherError(QStringLiteral("TLS is not available")));
}

void NXAsyncSocket::continueSSLHandshake() { }

void NXAsyncSocket::flushSSLBuffers() { }

uint64_t NXAsyncSocket::sslBufferedBytes() const { return sslPreBuffer_.availableBytes(); }

int64_t NXAsyncSocket::sslRead(uint8_t*, uint64_t, bool* waiting, platform::Error*)
{
    *waiting = true;
    return 0;
}

int64_t NXAsyncSocket::sslWrite(const uint8_t*, uint64_t, bool* waiting, platform::Error*)
{
    *waiting = true;
    return 0;
}

void NXAsyncSocket::closeSSL() { sslContext_ = nullptr; }
