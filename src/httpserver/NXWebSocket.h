// NXWebSocket: takes over the socket of a request that asks for a WebSocket, answers its opening
// handshake (the pre-standard one without keys, the one with two numeric keys, or RFC 6455) and
// then exchanges text messages with the peer. All its work runs on its own "WebSocket" queue.
#pragma once

#include "network/NXAsyncSocket.h"
#include "httpserver/NXHTTPMessage.h"
#include "httpserver/NXWebSocketDelegate.h"
#include "httpserver/NXWebSocketFrames.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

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
    // Clears itself as the socket's delegate and disconnects it, without waiting for the socket's
    // queue (it may run on any thread, also while every pool thread is busy).
    ~NXWebSocket() override;

    void setDelegate(std::weak_ptr<NXWebSocketDelegate> delegate);
    // Called once, on the WebSocket's queue, after the close was reported: the server drops the
    // WebSocket from its list here.
    void setDidDieHandler(std::function<void(NXWebSocket*)> handler);

    // Answers the handshake (for the two-key handshake after its 8-byte body), then reads frames.
    // Runs once.
    void start();
    void stop();
    // One text message; from any thread. When the frames still waiting to go out would pass
    // maximumQueuedBytes(), the peer is not reading: the connection closes instead.
    void sendMessage(const QString& message);
    void sendData(const QByteArray& data);

    // Limits, set before start: seconds without a frame from the peer before the connection
    // closes (300; 0 or less: none), seconds a write may go without the peer taking a byte (60),
    // and the bytes of frames waiting to go out (16 MiB).
    void setIdleTimeout(double seconds) { idleTimeout_ = seconds; }
    double idleTimeout() const { return idleTimeout_; }
    void setSendTimeout(double seconds) { sendTimeout_ = seconds; }
    double sendTimeout() const { return sendTimeout_; }
    void setMaximumQueuedBytes(uint64_t bytes) { maximumQueuedBytes_ = bytes; }
    uint64_t maximumQueuedBytes() const { return maximumQueuedBytes_; }
    uint64_t queuedBytes() const { return queuedBytes_; }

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
    void didWriteDataWithTag(NXAsyncSocket* socket, long tag) override;
    double shouldTimeoutWriteWithTag(NXAsyncSocket* socket, long tag, double elapsed,
                                     uint64_t bytesDone) override;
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
    // Read once, when the socket is taken over, so that no later step hops onto its queue.
    uint16_t localPort_ = 0;
    bool isSecure_ = false;
    std::atomic<double> idleTimeout_{300};
    std::atomic<double> sendTimeout_{60};
    std::atomic<uint64_t> maximumQueuedBytes_{16ull * 1024 * 1024};
    std::atomic<uint64_t> queuedBytes_{0};
    std::mutex queuedLock_;
    std::deque<uint64_t> queuedFrames_; // sizes of the frames written and not yet reported
    bool overQueueBound_ = false; // then the connection closes and later frames are dropped
    uint64_t writeBytesAtLastTimeoutCheck_ = 0;
};
