// NXHTTPResponseReader: reads one HTTP/1.x response from bytes as they arrive, without a socket:
// the status line and headers through http-parser within strict limits, then the body framing of
// its own (decimal "Content-Length", chunked with trailers, or read to the close).
#pragma once

#include "httpclient/NXHTTPHeaders.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class NXHTTPResponseReader {
public:
    // Bounds of what a server may send before the body.
    static constexpr qsizetype MaximumHeadBytes = 64 * 1024;
    static constexpr int MaximumHeaderLines = 100;
    // Bound of one chunk-size line (with its extensions) and of the trailer block.
    static constexpr qsizetype MaximumChunkLineBytes = 4096;

    enum class State {
        Head,     // reading the status line and headers
        Body,     // reading the body
        Complete, // the response has ended; bytes after it belong to the next one
        Failed,   // malformed or beyond a bound; see errorText()
    };

    // The head of the final response (informational 1xx heads are skipped).
    struct Head {
        int statusCode = 0;
        // The whole status line as received, without its line end.
        QString statusLine;
        int versionMajor = 1;
        int versionMinor = 1;
        // Repeated fields are joined with ", "; "Set-Cookie" values are also kept one by one.
        NXHTTPHeaders headers;
        QList<QByteArray> setCookieValues;
    };

    // `headRequest`: the request was a HEAD request, so the response has no body.
    explicit NXHTTPResponseReader(bool headRequest = false);
    ~NXHTTPResponseReader();
    NXHTTPResponseReader(const NXHTTPResponseReader&) = delete;
    NXHTTPResponseReader& operator=(const NXHTTPResponseReader&) = delete;

    // Reads from `data`; body bytes are appended to *body. Answers how many bytes belong to this
    // response (fewer than `size` once it is complete), or -1 when it failed.
    qsizetype feed(const char* data, qsizetype size, QByteArray* body);
    // The connection reached its end: completes a body read to the close; any other unfinished
    // response fails. Answers whether the response is complete.
    bool finishAtClose();

    State state() const { return state_; }
    bool isHeadComplete() const { return headDone_; }
    // Valid once isHeadComplete().
    const Head& head() const { return head_; }
    // Why the response failed; null otherwise.
    const QString& errorText() const { return errorText_; }
    // True when the body runs to the close, so the connection cannot serve another request.
    bool isReadToClose() const { return framing_ == Framing::ToClose; }
    // Body bytes read so far (after chunk framing).
    uint64_t bodyBytesRead() const { return bodyRead_; }

    // ---- Helpers of the response reading ----
    struct Reuse {
        bool reusable = false;
        // The server's "Keep-Alive" "timeout=", when it named a reusable connection; else -1.
        double timeoutSeconds = -1;
    };
    // Whether the connection may serve another request after `head`: not for HTTP/1.0 without
    // "Connection: keep-alive", not with "Connection: close"; with a "Keep-Alive" header only
    // when its "max=" is 6 or more.
    static Reuse connectionReuse(const Head& head);
    // The "Content-Length" as C's strtoull with base detection reads it ("0x10" is 16), for
    // progress only; 0 when absent or unreadable. Framing never uses it.
    static uint64_t contentLengthForProgress(const QString& value);
    // The MIME type and the charset name (null when none) of a "Content-Type" value.
    static void parseMimeType(QString* mimeType, QByteArray* charset, const QString& contentType);

private:
    enum class Framing { None, Length, Chunked, ToClose };
    enum class ChunkState { Size, Data, DataEnd, Trailers };
    struct Parser;

    void fail(const QString& text);
    // After the head: decides the framing; false when it is malformed.
    bool beginBody();
    qsizetype feedHead(const char* data, qsizetype size);
    qsizetype feedChunked(const char* data, qsizetype size, QByteArray* body);

    bool headRequest_;
    State state_ = State::Head;
    bool headDone_ = false;
    Head head_;
    QString errorText_;
    Framing framing_ = Framing::None;
    uint64_t remaining_ = 0;
    uint64_t bodyRead_ = 0;
    ChunkState chunkState_ = ChunkState::Size;
    QByteArray line_;
    qsizetype trailerBytes_ = 0;
    std::unique_ptr<Parser> parser_;
};
