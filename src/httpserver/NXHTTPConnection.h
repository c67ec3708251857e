// NXHTTPConnection: serves one accepted socket of the embedded server. It reads requests within
// strict limits, asks an overridable hook for a response, streams the response back with flow
// control and keeps the connection alive between requests. Subclasses specialise the hooks.
#pragma once

#include "network/NXAsyncSocket.h"
#include "httpserver/NXHTTPConfig.h"
#include "httpserver/NXHTTPMessage.h"
#include "httpserver/NXHTTPResponse.h"
#include "httpserver/NXRange.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class NXWebSocket;

namespace platform {
class TimerSource;
}

class NXHTTPConnection : public NXAsyncSocketDelegate,
                         public NXHTTPResponseConnection,
                         public std::enable_shared_from_this<NXHTTPConnection> {
public:
    // How a request says its body is framed.
    struct BodyFraming {
        enum Kind { None, Length, Chunked, Invalid, TooLarge };
        Kind kind = None;
        uint64_t length = 0; // for Length
        const char* warning = nullptr; // for Invalid: the report's format
    };

    // Limits of what a peer may send.
    static constexpr uint64_t kMaximumHeaderLineLength = 8190; // CRLF included
    static constexpr uint32_t kMaximumHeaderLines = 100; // head and trailer lines together
    // Where the first CRLF at or after `from` begins in `data`, or -1: head lines end there.
    static qsizetype indexOfCRLF(const QByteArray& data, qsizetype from);
    // The lines of a head read (or of its first part), held to the limits: where each ends,
    // up to and including the first that breaks one.
    struct HeadLines {
        enum Limit { None, LineTooLong, TooManyLines };
        std::array<qsizetype, kMaximumHeaderLines + 1> ends;
        size_t count = 0;
        Limit limit = None;
        bool seenRequestLine = false;
        bool requestLineTooLong = false;
        // The line holding a place in the data (one of those found).
        size_t lineAt(qsizetype at) const;
    };
    static HeadLines splitHeadLines(const QByteArray& data, uint32_t linesSoFar);
    // A head past this is answered 431 as soon as it is (414 when the request line alone is).
    static constexpr uint64_t kMaximumHeadLength = 65536;
    static constexpr uint64_t kMaximumChunkSizeLineLength = 200;
    static constexpr uint64_t kMaximumBodyPiece = 524288;
    static constexpr uint64_t kMaximumResponsePiece = 524288; // and the write-queue ceiling
    static constexpr uint64_t kDefaultMaximumRequestBodyLength = 32ull * 1024 * 1024;

    // Socket operation tags.
    enum Tag : long {
        kReadHeaderLine = 10, // the lines of a request head
        kReadBodyPiece = 11,
        kReadChunkSize = 12,
        kReadChunkData = 13,
        kReadChunkEnd = 14,
        kReadTrailerLine = 15,
        kReadDiscarded = 16, // what a peer still sends after a closing error reply
        kWriteHead = 21,
        kWriteBodyPiece = 22,
        kWriteChunkSize = 30,
        kWriteChunkData = 31,
        kWriteChunkEnd = 32,
        kWriteSingleRangePiece = 40,
        kWriteMultiRangePiece = 50,
        kWriteFinal = 90,
        kWriteFinalAndClose = 91, // then the input is drained briefly and the socket closed
    };

    // Takes the socket (the connection becomes its delegate on the connection queue at start).
    NXHTTPConnection(std::shared_ptr<NXAsyncSocket> socket, std::shared_ptr<NXHTTPConfig> config);
    // Detaches from the socket, closes it and tells the response.
    ~NXHTTPConnection() override;
    NXHTTPConnection(const NXHTTPConnection&) = delete;
    NXHTTPConnection& operator=(const NXHTTPConnection&) = delete;

    // Both hop onto the connection queue; start runs once. An idle connection queue runs the
    // start at once on the caller's thread.
    void start();
    void stop();

    // The request being read or answered; null until the first bytes of one arrive.
    NXHTTPMessage* request() const { return request_.get(); }
    const std::shared_ptr<NXHTTPConfig>& config() const { return config_; }
    const std::shared_ptr<platform::Queue>& connectionQueue() const { return connectionQueue_; }

    // Calls of responses, from any thread.
    void responseHasAvailableData(NXHTTPResponse* sender) override;
    void responseDidAbort(NXHTTPResponse* sender) override;

    // Utilities.
    QString requestURI() const; // null when there is no request
    // Splits a query at "&" into percent-decoded keys and values; a value that cannot be
    // decoded is stored as a null QVariant, a key that cannot be decoded is skipped.
    static QMap<QString, QVariant> parseParams(const QString& query);
    QMap<QString, QVariant> parseGetParams() const; // empty without a complete head or query
    QString filePathForURI(const QString& path) const;
    QString filePathForURI(const QString& path, bool allowDirectory) const;
    virtual QStringList directoryIndexFileNames() const;
    // "Sat, 12 Dec 2026 17:40:00 GMT"; the text for the current second is made once per thread
    // (the reference is the calling thread's, valid until its call in a later second).
    static QByteArray dateAsString(std::chrono::system_clock::time_point time);
    static const QByteArray& currentDateString();

    // How a request's fields frame its body: parsed strictly (decimal digits only for a length,
    // "chunked" as the only coding, never with a length) and bounded by `maximumBodyLength`.
    static BodyFraming bodyFraming(const QList<QByteArray>& contentLengths,
                                   const QList<QByteArray>& transferEncodings,
                                   bool expectsBody, uint64_t maximumBodyLength);
    // A chunk-size line: its leading hexadecimal digits. False without digits, on overflow or
    // when something other than an extension or the line end follows.
    static bool parseChunkSize(const QByteArray& line, uint64_t* size);
    // A length field of decimal digits only, without overflow.
    static bool parseContentLength(const QByteArray& text, uint64_t* length);

protected:
    // Hooks, with their defaults.
    virtual bool supportsMethod(const QString& method, const QString& path); // GET, HEAD
    virtual bool expectsRequestBodyFromMethod(const QString& method,
                                              const QString& path); // POST, PUT
    virtual bool isSecureServer() { return false; }
    virtual QVariantList sslIdentityAndCertificates() { return {}; }
    virtual bool isPasswordProtected(const QString& path);
    virtual bool useDigestAccessAuthentication() { return true; }
    virtual QString realm(); // a fixed constant
    // Null: no such user.
    virtual QString passwordForUser(const QString& username);
    // The default: the file under the document root, or null.
    virtual std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString& method,
                                                                  const QString& path);
    // The WebSocket that takes over a request asking for one, or null (answered 404). The
    // default has none. One is made with `NXWebSocket::create(takeRequest(), asyncSocket())`.
    virtual std::shared_ptr<NXWebSocket> webSocketForURI(const QString& path);
    virtual void prepareForBodyWithSize(uint64_t contentLength) { (void)contentLength; }
    virtual void processBodyData(const QByteArray& postDataChunk) { (void)postDataChunk; }
    virtual void finishBody() { }
    // Larger bodies get 413 (default 32 MiB).
    virtual uint64_t maximumRequestBodyLength() const { return kDefaultMaximumRequestBodyLength; }
    // Seconds a request head may take (from the first byte asked for), and a body read may go
    // without a byte (30 each).
    virtual double headerTimeout() const { return 30; }
    virtual double bodyIdleTimeout() const { return 30; }
    // Seconds a reply's write may go without the peer taking a byte before the connection
    // closes (60), and seconds a TLS handshake may take from the start (10).
    virtual double sendTimeout() const { return 60; }
    virtual double tlsHandshakeTimeout() const { return 10; }

    virtual void handleVersionNotSupported(const QString& version);
    virtual void handleAuthenticationFailed();
    virtual void handleInvalidRequest(const QByteArray& data);
    virtual void handleUnknownMethod(const QString& method);
    virtual void handleResourceNotFound();
    virtual void handleRequestBodyTooLarge();
    // 414 when the request line passes its limit, else 431; the connection then closes.
    virtual void handleRequestHeadTooLarge(bool requestLine);
    // The head comes with the server's own fields ("Content-Length" or "Transfer-Encoding",
    // "Connection" when it has something to say, "Date", "Accept-Ranges"); add or replace fields,
    // then serialise. The default adds the response's own fields and takes the head's buffer
    // (the head is empty afterwards).
    virtual QByteArray preprocessResponse(NXHTTPMessage& response);
    virtual QByteArray preprocessErrorResponse(NXHTTPMessage& response);
    virtual bool shouldDie();
    virtual void die();

    const std::shared_ptr<NXHTTPResponse>& httpResponse() const { return httpResponse_; }
    // The connection's socket (null once it closed or was handed over) and its request, which
    // the caller then owns.
    const std::shared_ptr<NXAsyncSocket>& asyncSocket() const { return asyncSocket_; }
    std::unique_ptr<NXHTTPMessage> takeRequest() { return std::move(request_); }

    // Socket delegate calls, on the connection queue.
    void didReadData(NXAsyncSocket* socket, const QByteArray& data, long tag) override;
    void didWriteDataWithTag(NXAsyncSocket* socket, long tag) override;
    double shouldTimeoutReadWithTag(NXAsyncSocket* socket, long tag, double elapsed,
                                    uint64_t bytesDone) override;
    double shouldTimeoutWriteWithTag(NXAsyncSocket* socket, long tag, double elapsed,
                                     uint64_t bytesDone) override;
    void socketDidSecure(NXAsyncSocket* socket) override;
    void socketDidDisconnect(NXAsyncSocket* socket, const platform::Error& error) override;

private:
    void startConnection();
    void startReadingRequest();
    void headerLinesArrived(const QByteArray& data);
    void headComplete();
    void bodyPieceArrived(const QByteArray& data);
    void chunkSizeArrived(const QByteArray& data);
    void chunkDataArrived(const QByteArray& data);
    void chunkEndArrived(const QByteArray& data);
    void trailerLineArrived(const QByteArray& data);
    void readNextBodyPiece();
    bool addBodyBytes(uint64_t count);
    void replyToHTTPRequest();
    void handOverToWebSocket(const QString& uri);
    void writeErrorResponse(int status, long tag, bool close);
    void sendResponseHeadersAndBody();
    void writeBodyPiece(const QByteArray& data);
    void continueSendingStandardResponseBody();
    // Byte-range replies: one range, several ranges as "multipart/byteranges".
    void continueSendingSingleRangeResponseBody();
    void continueSendingMultiRangeResponseBody();
    void continueSendingRangeBody();
    // Whether the request's credentials are right for the protected path.
    bool isAuthenticated();
    uint64_t writeQueueSize() const;
    void finishResponse();
    void disconnectSocket();
    // A reply head with the server's own fields: `framing` (the body's length or coding),
    // "Connection" when the connection closes after it (always when `close`) or an HTTP/1.0
    // client keeps it, "Date" and "Accept-Ranges". The framing field's name is a literal, which
    // stays where it is: a head made before is found by that place.
    NXHTTPMessage replyHead(int status, qsizetype bodyRoom, NXHTTPMessage::ServerField framing,
                            bool close);
    // After a closing error reply: reads and drops what the peer still sends, for a short
    // while, so that closing with unread input does not reset the reply away.
    void drainBeforeClosing();
    void discardedDataArrived(const QByteArray& data);

    std::shared_ptr<platform::Queue> connectionQueue_;
    std::shared_ptr<NXAsyncSocket> asyncSocket_;
    std::shared_ptr<NXHTTPConfig> config_;
    bool started_ = false;
    std::unique_ptr<NXHTTPMessage> request_;
    // Lines of the head and trailers so far; a head that parsed whole is counted only when its
    // request may have trailers.
    uint32_t numHeaderLines_ = 0;
    bool sentResponseHeaders_ = false;
    std::shared_ptr<NXHTTPResponse> httpResponse_;
    uint64_t requestContentLength_ = 0;
    uint64_t requestContentLengthReceived_ = 0;
    bool requestChunked_ = false;
    uint64_t requestChunkSize_ = 0;
    uint64_t requestChunkSizeReceived_ = 0;
    // Oldest first; few at a time, and no storage while idle.
    std::vector<uint64_t> responseDataSizes_;
    // Body bytes counted when a body read's time-out last asked.
    uint64_t bodyBytesAtLastTimeoutCheck_ = 0;
    // Bytes of the current write when its time-out last asked.
    uint64_t writeBytesAtLastTimeoutCheck_ = 0;
    long writeTagAtLastTimeoutCheck_ = -1;
    // What only range replies, digest logins, secure connections and closing drains use, made on
    // first need: a connection waiting for its next plain request holds none of it.
    struct Rare {
        QString nonce_; // the last nonce this connection accepted
        int64_t lastNC_ = 0; // its highest count here
        std::vector<NXRange> ranges_; // empty: the plain reply
        std::vector<QByteArray> rangesHeaders_;
        QByteArray rangesClosing_;
        int32_t rangeIndex_ = 0;
        std::shared_ptr<platform::TimerSource> handshakeTimer_;
        uint64_t discardedBytes_ = 0;
        std::chrono::steady_clock::time_point drainingSince_;
    };
    Rare& rare();
    size_t rangeCount() const { return rare_ ? rare_->ranges_.size() : 0; }
    std::unique_ptr<Rare> rare_;
};
