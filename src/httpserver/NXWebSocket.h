// NXWebSocket: takes over the socket of a request that asks for a WebSocket, answers its opening
// handshake (the pre-standard one without keys, the one with two numeric keys, or RFC 6455) and
// then exchanges text messages with the peer. All its work runs on its own "WebSocket" queue.
#pragma once

#include "network/NXAsyncSocket.h"
#include "httpserver/NXHTTPMessage.h"
#include "httpserver/NXWebSocketDelegate.h"
#include "httpserver/NXWebSocketFrames.h"

#include <functional>
#include <memory>

class NXWebSocket : public NXAsyncSocketDelegate, public std::enable_shared_from_this<NXWebSocket> {
public:
    // Whether a request asks for a WebSocket ("Upgrade: WebSocket", "Connection" listing
    // "Upgrade", case-insensitive), and which handshake it speaks.
    static bool isWebSocketRequest(const NXHTTPMessage& request);
    static bool isVersion76Request(const NXHTTPMessage& request);
    static bool isRFC6455Request(const NXHTTPMessage& request);

    // Takes the request and the socket (becoming its delegate on the WebSocket's queue); null for
    // a null request or socket.
    static std::shared_ptr<NXWebSocket>
    create(std::unique_ptr<NXHTTPMessage> request, std::shared_ptr<NXAsyncSocket> socket);
    // Clears itself as the socket's delegate and disconnects it.
    ~NXWebSocket() override;

    void setDelegate(std::weak_ptr<NXWebSocketDelegate> delegate);
    // Called once, on the WebSocket's queue, after the close was reported: the server drops the
    // WebSocket from its list here.
    void setDidDieHandler(std::function<void(NXWebSocket*)> handler);

    // Answers the handshake (for the two-key handshake after its 8-byte body), then reads frames.
    // Runs once.
    void start();
    void stop();
    // One text message; from any thread.
    void sendMessage(const QString& message);
    void sendData(const QByteArray& data);

    const std::shared_ptr<platform::Queue>& queue() const { return queue_; }

    // The head answered before frames flow.
    QByteArray handshakeHead() const;

    enum Tag : long {
        kReadKeyBody = 100,
        kWriteHead = 200,
        kWriteVersion76Answer = 201,
        kReadFrames = 300,
        kWriteMessage = 0,
    };

protected:
    // Overridable notifications; each tells the delegate.
    virtual void didOpen();
    virtual void didReceiveMessage(const std::optional<QString>& message);
    virtual void didClose();

    void didReadData(NXAsyncSocket* socket, const QByteArray& data, long tag) override;
    void socketDidDisconnect(NXAsyncSocket* socket, const platform::Error& error) override;

private:
    NXWebSocket(std::unique_ptr<NXHTTPMessage> request, std::shared_ptr<NXAsyncSocket> socket);
    std::shared_ptr<NXWebSocketDelegate> delegate() const;
    void readFrames();

    std::shared_ptr<platform::Queue> queue_;
    std::unique_ptr<NXHTTPMessage> request_;
    std::shared_ptr<NXAsyncSocket> socket_;
    bool isVersion76_ = false;
    bool isRFC6455_ = false;
    bool started_ = false;
    bool closed_ = false;
    NXWebSocketFrames::Reader reader_;
    std::weak_ptr<NXWebSocketDelegate> delegate_;
    std::function<void(NXWebSocket*)> didDie_;
};
