// NXSocketHTTPStream: the stream of one request run over an NXAsyncSocket: it connects (with TLS
// for https; through an HTTP proxy, a CONNECT tunnel or a SOCKS5 proxy when one is set), sends the
// message in one write with TCP_NODELAY, and hands the reply's bytes to the request. An idle stream keeps its connection open so that the next request to the same server
// can take it over (the persistent-connection pool holds such streams).
#pragma once

#include "httpclient/NXHTTPStream.h"
#include "httpclient/NXInputStream.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class NXSocketHTTPStream : public NXHTTPStream {
public:
    struct Target {
        QString host;
        uint16_t port = 0;
        bool secure = false;
        QVariantMap tlsSettings; // for startTLS, client role
        // The proxy to go through; none when empty. An HTTP proxy forwards plain requests and
        // tunnels secure ones (CONNECT); a SOCKS5 one tunnels every request.
        QString proxyHost;
        uint16_t proxyPort = 0;
        bool socks = false;
        // For a SOCKS5 proxy that asks for them; null when none.
        QString proxyUsername;
        QString proxyPassword;
    };

    explicit NXSocketHTTPStream(Target target);
    // Closes the connection unless another stream took it over.
    ~NXSocketHTTPStream() override;
    NXSocketHTTPStream(const NXSocketHTTPStream&) = delete;
    NXSocketHTTPStream& operator=(const NXSocketHTTPStream&) = delete;

    // Before open(): takes over the open connection of `previous` (an idle stream to the same
    // server); does nothing when that connection has closed meanwhile.
    void takeConnectionOf(NXSocketHTTPStream& previous);
    // True when open() sends over a connection taken from another stream.
    bool reusesConnection() const;
    // True while an idle stream's connection is still open.
    bool isConnectionOpen() const;
    // Stops reporting while keeping the connection open for a later request.
    void keepIdle();
    // Before open(): connects now, with nothing to send yet, so that open() finds the connection
    // made (or on its way); it waits idle as a kept-alive one does. Only a plain connection
    // straight to the server; false, nothing opened, for any other. A connection the server
    // closes meanwhile is replaced by a new one at open(), as if none had been made ahead.
    bool connectAhead();
    // Whether another stream would connect the same way (server, proxy, TLS).
    bool goesLike(const NXSocketHTTPStream& other) const;
    // Before open(): the body is read from `body` in pieces as earlier pieces leave, in place
    // of the body given to open().
    void setBodyStream(std::unique_ptr<NXInputStream> body);

    bool open(const QByteArray& head, const QByteArray& body, Client client) override;
    qsizetype read(char* buffer, qsizetype maximum) override;
    bool hasBytesAvailable() const override;
    uint64_t requestBytesWritten() const override;
    NXHTTPErrorPtr streamError() const override;
    void close() override;
    void setPaused(bool paused) override;

    bool usesProxy() const { return !target_.proxyHost.isEmpty(); }
    // True when the connection is a tunnel through the proxy to the server.
    bool tunnels() const { return usesProxy() && (target_.socks || target_.secure); }
    // Before open(): the "Proxy-Authorization" value a CONNECT request carries; empty for none.
    void setProxyAuthorization(const QString& value);

    // Connections opened by streams so far in this process (tests, benchmarks).
    static uint64_t connectionsOpened();

private:
    struct Core;
    Target target_;
    std::shared_ptr<Core> core_;
};
