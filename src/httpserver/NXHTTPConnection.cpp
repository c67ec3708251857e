// One connection's request cycle. Every step runs on the connection queue; the socket reports to
// it there. Peers are bounded everywhere: line lengths, line counts, the time a head may take, the
// silence a body may keep, the body length and the bytes queued for writing.
#include "httpserver/NXHTTPConnection.h"

#include "httpserver/NXData.h"
#include "httpserver/NXHTTPAuthenticationRequest.h"
#include "httpserver/NXHTTPDigest.h"
#include "httpserver/NXHTTPFileResponse.h"
#include "httpserver/NXHTTPNonces.h"
#include "httpserver/NXHTTPRanges.h"
#include "httpserver/NXHTTPServer.h"
#include "httpserver/NXWebSocket.h"

#include "log/NXLogReport.h"

#include "core/SerialQueue.h"
#include "core/TimerSource.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr int kNXLogSourceLevel = NXLogLevelWarning;
const QString kThisClass = QStringLiteral("NXHTTPConnection");

enum class PathKind { None, Folder, Other };

// What is at a path, links followed.
PathKind kindOfPath(const QString& path)
{
    struct stat attributes;
    if (::stat(QFile::encodeName(path).constData(), &attributes) != 0)
        return PathKind::None;
    return S_ISDIR(attributes.st_mode) ? PathKind::Folder : PathKind::Other;
}

constexpr uint64_t kChunkedLength = std::numeric_limits<uint64_t>::max();
constexpr double kWriteTimeout = 30;
// Replies up to this size are written with their head at once.
constexpr uint64_t kSmallReply = 65536;
// After a closing error reply, what the peer still sends is read and dropped up to this much, or
// for this long (seconds, and at most this long without a byte), before the socket closes.
constexpr uint64_t kMaximumDiscardedBytes = 1024 * 1024;
constexpr double kDrainingTime = 5;
constexpr double kDrainingIdleTimeout = 2;
constexpr uint64_t kDiscardPiece = 16384;

const QByteArray& crlf()
{
    static const QByteArray data = QByteArrayLiteral("\r\n");
    return data;
}

// Whether a method or version text is the given ASCII text, compared in place: each request asks
// this several times, and Qt's comparison is a call into the library each time.
bool isText(const QString& text, std::string_view expected)
{
    if (size_t(text.size()) != expected.size())
        return false;
    const QChar* chars = text.constData();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (chars[i].unicode() != char16_t(static_cast<unsigned char>(expected[i])))
            return false;
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decodes `text`; false for a "%" without two hexadecimal digits or bytes that are not
// UTF-8.
bool percentDecode(const QByteArray& text, QString* decoded, QByteArray* bytes = nullptr)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += char(high * 16 + low);
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(out);
    if (decoder.hasError())
        return false;
    if (bytes)
        *bytes = out;
    *decoded = std::move(result);
    return true;
}

// The date of the current second as a reply's field says it, made once per second per thread
// (no lock on the way of every reply).
struct CurrentDate {
    std::time_t second = -1;
    QByteArray text;
};

const CurrentDate& currentDate()
{
    thread_local CurrentDate date;
    // The kernel's coarse clock (no clock read of its own): it lags by at most a tick, which a
    // text of whole seconds does not show beyond a few milliseconds at each second's turn.
    const std::time_t second = std::time(nullptr);
    if (second != date.second || date.text.isEmpty()) {
        date.text = NXHTTPConnection::dateAsString(std::chrono::system_clock::from_time_t(second));
        date.second = second;
    }
    return date;
}

// What a reply head says about the connection after it.
enum class Persistence : uint8_t { Unsaid, Close, KeepAlive };

// A reply head a thread made, with what it was made from: the status, the body's framing, the
// connection's persistence and the second of its date. A server's replies mostly repeat one of
// its last few heads, which is then copied whole instead of built field by field.
struct MadeHead {
    static constexpr size_t kFramingBytes = 64;
    NXHTTPMessage::Snapshot head;
    std::time_t second = -1;
    int status = 0;
    Persistence persistence = Persistence::Unsaid;
    uint8_t nameSize = 0;
    uint8_t valueSize = 0;
    char framing[kFramingBytes]; // the framing field's name, then its value
    const char* name = nullptr; // where the name's text was when kept

    bool matches(int madeStatus, NXHTTPMessage::ServerField madeFraming,
                 Persistence madePersistence, std::time_t madeSecond) const
    {
        return second == madeSecond && status == madeStatus && persistence == madePersistence
            && nameSize == madeFraming.name.size() && valueSize == madeFraming.value.size()
            && !head.isEmpty()
            // A name is mostly the same text as the last time (the same literal): only another
            // one is compared byte by byte. A value (a length) is a few digits, compared in place.
            && (madeFraming.name.data() == name
                || std::memcmp(framing, madeFraming.name.data(), nameSize) == 0)
            && sameDigits(framing + nameSize, madeFraming.value);
    }
    static bool sameDigits(const char* kept, QByteArrayView bytes)
    {
        const char* const given = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (kept[i] != given[i])
                return false;
        }
        return true;
    }
    // False, and nothing kept, for a framing too long to keep.
    bool keep(int madeStatus, NXHTTPMessage::ServerField madeFraming,
              Persistence madePersistence, std::time_t madeSecond, const NXHTTPMessage& made)
    {
        const qsizetype bytes = madeFraming.name.size() + madeFraming.value.size();
        if (bytes > qsizetype(kFramingBytes) || !made.saveTo(head))
            return false;
        second = madeSecond;
        status = madeStatus;
        persistence = madePersistence;
        name = madeFraming.name.data();
        nameSize = uint8_t(madeFraming.name.size());
        valueSize = uint8_t(madeFraming.value.size());
        std::memcpy(framing, madeFraming.name.data(), nameSize);
        if (valueSize > 0)
            std::memcpy(framing + nameSize, madeFraming.value.data(), valueSize);
        return true;
    }
};

struct MadeHeads {
    std::array<MadeHead, 4> heads;
    size_t next = 0; // the one replaced next
};

MadeHeads& madeHeads()
{
    thread_local MadeHeads made;
    return made;
}

} // namespace

NXHTTPConnection::NXHTTPConnection(std::shared_ptr<NXAsyncSocket> socket,
                                   std::shared_ptr<NXHTTPConfig> config)
    : connectionQueue_(config && config->queue()
                           ? config->queue()
                           : platform::SerialQueue::create(QStringLiteral("NXHTTPConnection")))
    , asyncSocket_(std::move(socket))
    , config_(std::move(config))
{
}

NXHTTPConnection::~NXHTTPConnection()
{
    if (rare_ && rare_->handshakeTimer_)
        rare_->handshakeTimer_->cancel();
    if (httpResponse_)
        httpResponse_->connectionDidClose();
    if (asyncSocket_) {
        // Not waited for (the socket queue may no longer run when the process ends); the response
        // stays until then, since queued writes may still view its data.
        auto socket = asyncSocket_;
        socket->socketQueue()->async([socket, response = httpResponse_] { socket->disconnect(); });
    }
}

void NXHTTPConnection::start()
{
    auto self = shared_from_this();
    // Called last in the server's accept: an idle connection queue starts at once on this thread.
    // (A continuation would end the server queue's turn and hand the accepts still queued there
    // to another thread, waking it for each batch of new connections.)
    connectionQueue_->asyncOrRunIdle([self] {
        if (self->started_)
            return;
        self->started_ = true;
        self->startConnection();
    });
}

void NXHTTPConnection::stop()
{
    auto self = shared_from_this();
    connectionQueue_->async([self] { self->disconnectSocket(); });
}

void NXHTTPConnection::startConnection()
{
    if (!asyncSocket_)
        return;
    // Replies are whole when written; waiting to fill a segment only adds latency. (A socket
    // accepted by the server has it from the listener already.) Both in one turn of the socket
    // queue: each call would otherwise wait for a turn of its own.
    asyncSocket_->setDelegateEnablingNoDelay(weak_from_this(), connectionQueue_);
    if (isSecureServer()) {
        // The map is declared first so that it is let go last: the certificates' own reference
        // here is then dropped before the map's, whose release orders it before the socket
        // thread frees them.
        QVariantMap settings;
        const QVariantList certificates = sslIdentityAndCertificates();
        if (!certificates.isEmpty()) {
            settings.insert(QStringLiteral("kCFStreamSSLIsServer"), true);
            settings.insert(QStringLiteral("kCFStreamSSLCertificates"), certificates);
            settings.insert(QStringLiteral("kCFStreamSSLLevel"),
                            QStringLiteral("kCFStreamSocketSecurityLevelNegotiatedSSL"));
            asyncSocket_->startTLS(settings);
            // A peer that connects and never finishes the handshake is not waited for: the
            // head's own time-out starts only once the handshake is done.
            rare().handshakeTimer_ = platform::TimerSource::create(connectionQueue_);
            std::weak_ptr<NXHTTPConnection> weak = weak_from_this();
            rare().handshakeTimer_->setEventHandler([weak] {
                const auto self = weak.lock();
                if (!self || !self->rare_ || !self->rare_->handshakeTimer_)
                    return;
                NX_LOG_WARN("%@[%p]: TLS handshake timed out", kThisClass, self.get());
                self->rare().handshakeTimer_->cancel();
                self->rare().handshakeTimer_.reset();
                self->disconnectSocket();
            });
            rare().handshakeTimer_->schedule(tlsHandshakeTimeout());
            rare().handshakeTimer_->resume();
        }
    }
    startReadingRequest();
}

void NXHTTPConnection::disconnectSocket()
{
    if (asyncSocket_)
        asyncSocket_->disconnect();
}

// ----- Reading a request ------------------------------------------------------------------------

void NXHTTPConnection::startReadingRequest()
{
    // The whole head in one read, bounded by the line limits; one time-out covers all its lines,
    // so a peer cannot keep the connection by sending a line now and then.
    if (asyncSocket_)
        asyncSocket_->readDataToDataOrMaximum(QByteArrayLiteral("\r\n\r\n"), headerTimeout(),
                                              kMaximumHeadLength, kReadHeaderLine);
}

void NXHTTPConnection::didReadData(NXAsyncSocket*, const QByteArray& data, long tag)
{
    switch (tag) {
    case kReadHeaderLine:
        headerLinesArrived(data);
        break;
    case kReadChunkSize:
        chunkSizeArrived(data);
        break;
    case kReadChunkData:
        chunkDataArrived(data);
        break;
    case kReadChunkEnd:
        chunkEndArrived(data);
        break;
    case kReadTrailerLine:
        trailerLineArrived(data);
        break;
    case kReadDiscarded:
        discardedDataArrived(data);
        break;
    default:
        bodyPieceArrived(data);
        break;
    }
}

qsizetype NXHTTPConnection::indexOfCRLF(const QByteArray& data, qsizetype from)
{
    // Each line feed that a carriage return precedes (QByteArray::indexOf of a two-byte text
    // costs several times more per line).
    const char* const bytes = data.constData();
    const qsizetype size = data.size();
    for (qsizetype at = std::max<qsizetype>(from, 0) + 1; at < size;) {
        const auto* lineFeed =
            static_cast<const char*>(std::memchr(bytes + at, '\n', size_t(size - at)));
        if (!lineFeed)
            return -1;
        const qsizetype found = lineFeed - bytes;
        if (bytes[found - 1] == '\r')
            return found - 1;
        at = found + 1;
    }
    return -1;
}

NXHTTPConnection::HeadLines NXHTTPConnection::splitHeadLines(const QByteArray& data,
                                                             uint32_t linesSoFar)
{
    HeadLines lines;
    bool seenRequestLine = false; // empty lines may come first
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype found = indexOfCRLF(data, start);
        const qsizetype end = found < 0 ? data.size() : found + 2;
        if (uint64_t(end - start) > kMaximumHeaderLineLength || found < 0) {
            lines.limit = HeadLines::LineTooLong;
            lines.requestLineTooLong = !seenRequestLine;
            break;
        }
        if (end - start != 2)
            seenRequestLine = true;
        lines.ends[lines.count++] = end;
        start = end;
        // The line that passes the count is parsed still: it may be the one that ends the head.
        if (++linesSoFar > kMaximumHeaderLines) {
            lines.limit = HeadLines::TooManyLines;
            break;
        }
    }
    lines.seenRequestLine = seenRequestLine;
    return lines;
}

size_t NXHTTPConnection::HeadLines::lineAt(qsizetype at) const
{
    size_t index = 0;
    while (index + 1 < count && ends[index] <= at)
        ++index;
    return index;
}

void NXHTTPConnection::headerLinesArrived(const QByteArray& data)
{
    // A complete read ends in an empty line, so the data splits into whole lines; one that
    // stopped at the head's limit has no such end.
    // The request is made when its first bytes arrive: an idle connection holds none.
    if (!request_)
        request_ = NXHTTPMessage::emptyRequest();
    // (Compared in place: Qt's endsWith is a call out for four bytes.)
    const qsizetype size = data.size();
    const char* const bytes = data.constData();
    const bool complete = size >= 4 && bytes[size - 4] == '\r' && bytes[size - 3] == '\n'
        && bytes[size - 2] == '\r' && bytes[size - 1] == '\n';
    // A complete head no longer than one line may be, too short to hold more lines than the
    // count allows (a line takes two bytes at least), breaks no limit: the parser takes it whole
    // and its lines are found only where they are still needed. Otherwise the lines are held to
    // the limits first, and the parser takes every line before the first that breaks one in a
    // single call (a call per line costs more than a short line).
    const bool withinLimits = complete && uint64_t(data.size()) <= kMaximumHeaderLineLength
        && numHeaderLines_ + uint64_t(data.size()) / 2 <= kMaximumHeaderLines;
    HeadLines lines;
    if (!withinLimits)
        lines = splitHeadLines(data, numHeaderLines_);
    const qsizetype parsedEnd = withinLimits ? data.size()
        : lines.count > 0                    ? lines.ends[lines.count - 1]
                                             : 0;
    if (parsedEnd > 0) {
        qsizetype stoppedAt = 0;
        // The bytes are handed over as a slice of the read, which the request keeps.
        if (!request_->appendData(data, 0, parsedEnd, &stoppedAt)) {
            if (withinLimits)
                lines = splitHeadLines(data, numHeaderLines_);
            const size_t bad = lines.lineAt(stoppedAt);
            const qsizetype lineStart = bad == 0 ? 0 : lines.ends[bad - 1];
            NX_LOG_WARN("%@[%p]: Malformed request", kThisClass, this);
            handleInvalidRequest(QByteArray(data.constData() + lineStart,
                                            lines.ends[bad] - lineStart));
            return;
        }
        if (request_->isHeaderComplete()) {
            // The lines before the one that ended the head count against the limit of head
            // and trailer lines together. Only a body in chunks has trailers, and only a
            // request with a Transfer-Encoding field has one: other requests need no count.
            const bool mayHaveTrailers =
                !request_->headerFieldView(QByteArrayLiteral("Transfer-Encoding")).isNull();
            if (withinLimits && mayHaveTrailers)
                lines = splitHeadLines(data, numHeaderLines_);
            if (!withinLimits || mayHaveTrailers)
                numHeaderLines_ += uint32_t(lines.lineAt(stoppedAt));
            headComplete();
            return;
        }
        if (withinLimits)
            lines = splitHeadLines(data, numHeaderLines_);
        numHeaderLines_ += uint32_t(lines.count);
    }
    if (lines.limit == HeadLines::TooManyLines) {
        handleRequestHeadTooLarge(false);
        return;
    }
    if (lines.limit == HeadLines::LineTooLong || !complete) {
        handleRequestHeadTooLarge(lines.limit == HeadLines::LineTooLong ? lines.requestLineTooLong
                                                                        : !lines.seenRequestLine);
        return;
    }
    // Only empty lines before the request line so far.
    startReadingRequest();
}

NXHTTPConnection::BodyFraming NXHTTPConnection::bodyFraming(
    const QList<QByteArray>& contentLengths, const QList<QByteArray>& transferEncodings,
    bool expectsBody, uint64_t maximumBodyLength)
{
    BodyFraming framing;
    auto invalid = [&framing](const char* warning) {
        framing.kind = BodyFraming::Invalid;
        framing.warning = warning;
        return framing;
    };
    const char* unparsable = "%@[%p]: Unable to parse Content-Length header into a valid number";
    uint64_t length = 0;
    if (contentLengths.size() > 1)
        return invalid("%@[%p]: Request had more than one Content-Length");
    if (contentLengths.size() == 1 && !parseContentLength(contentLengths.first(), &length))
        return invalid(unparsable);
    if (!expectsBody) {
        if (length != 0)
            return invalid("%@[%p]: Method not expecting request body had non-zero "
                           "Content-Length");
        // A body announced any other way would be read as the next request.
        if (!transferEncodings.isEmpty())
            return invalid("%@[%p]: Method not expecting request body had a Transfer-Encoding");
        return framing;
    }
    if (!transferEncodings.isEmpty()) {
        if (transferEncodings.size() > 1
            || transferEncodings.first().trimmed().compare("chunked", Qt::CaseInsensitive) != 0)
            return invalid("%@[%p]: Unsupported Transfer-Encoding");
        if (!contentLengths.isEmpty())
            return invalid("%@[%p]: Request had both Content-Length and chunked coding");
        framing.kind = BodyFraming::Chunked;
        return framing;
    }
    if (contentLengths.isEmpty())
        return invalid("%@[%p]: Method expects request body, but had no specified "
                       "Content-Length");
    if (length > maximumBodyLength) {
        framing.kind = BodyFraming::TooLarge;
        return framing;
    }
    framing.kind = BodyFraming::Length;
    framing.length = length;
    return framing;
}

bool NXHTTPConnection::parseContentLength(const QByteArray& text, uint64_t* length)
{
    const QByteArray digits = text.trimmed();
    if (digits.isEmpty())
        return false;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = uint64_t(c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *length = value;
    return true;
}

bool NXHTTPConnection::parseChunkSize(const QByteArray& line, uint64_t* size)
{
    qsizetype i = 0;
    uint64_t value = 0;
    for (; i < line.size(); ++i) {
        const int digit = hexDigit(line[i]);
        if (digit < 0)
            break;
        if (value > (std::numeric_limits<uint64_t>::max() >> 4))
            return false;
        value = (value << 4) | uint64_t(digit);
    }
    if (i == 0)
        return false;
    // What follows the digits: blanks, an extension, then the line end.
    const QByteArray rest = line.mid(i);
    const QByteArray trimmed = rest.trimmed();
    if (!trimmed.isEmpty() && !trimmed.startsWith(';'))
        return false;
    *size = value;
    return true;
}

void NXHTTPConnection::headComplete()
{
    const QString method = request_->method();
    const QString uri = requestURI();
    const bool expectsBody = expectsRequestBodyFromMethod(method, uri);
    const BodyFraming framing = bodyFraming(
        request_->headerFieldValues(QByteArrayLiteral("Content-Length")),
        request_->headerFieldValues(QByteArrayLiteral("Transfer-Encoding")),
        expectsBody, maximumRequestBodyLength());
    if (framing.kind == BodyFraming::Invalid) {
        NX_LOG_WARN(framing.warning, kThisClass, this);
        handleInvalidRequest(QByteArray());
        return;
    }
    if (framing.kind == BodyFraming::TooLarge) {
        handleRequestBodyTooLarge();
        return;
    }
    if (!supportsMethod(method, uri)) {
        handleUnknownMethod(method);
        return;
    }
    requestContentLengthReceived_ = 0;
    if (framing.kind == BodyFraming::None) {
        requestContentLength_ = 0;
        requestChunked_ = false;
        replyToHTTPRequest();
        return;
    }
    requestChunked_ = framing.kind == BodyFraming::Chunked;
    requestContentLength_ = requestChunked_ ? kChunkedLength : framing.length;
    prepareForBodyWithSize(requestContentLength_);
    if (requestContentLength_ == 0) {
        finishBody();
        replyToHTTPRequest();
    } else if (requestChunked_) {
        bodyBytesAtLastTimeoutCheck_ = 0;
        asyncSocket_->readDataToData(crlf(), bodyIdleTimeout(), kMaximumChunkSizeLineLength,
                                     kReadChunkSize);
    } else {
        readNextBodyPiece();
    }
}

void NXHTTPConnection::readNextBodyPiece()
{
    if (!asyncSocket_)
        return;
    bodyBytesAtLastTimeoutCheck_ = requestContentLengthReceived_;
    const uint64_t left = requestContentLength_ - requestContentLengthReceived_;
    asyncSocket_->readDataToLength(std::min(left, kMaximumBodyPiece), bodyIdleTimeout(),
                                   kReadBodyPiece);
}

bool NXHTTPConnection::addBodyBytes(uint64_t count)
{
    requestContentLengthReceived_ += count;
    return true;
}

void NXHTTPConnection::bodyPieceArrived(const QByteArray& data)
{
    addBodyBytes(uint64_t(data.size()));
    processBodyData(data);
    if (requestContentLengthReceived_ < requestContentLength_) {
        readNextBodyPiece();
        return;
    }
    finishBody();
    replyToHTTPRequest();
}

void NXHTTPConnection::chunkSizeArrived(const QByteArray& data)
{
    uint64_t size = 0;
    if (!parseChunkSize(data, &size)) {
        NX_LOG_WARN("%@[%p]: Method expects chunk size, but received something else",
                    kThisClass, this);
        handleInvalidRequest(QByteArray());
        return;
    }
    if (size > maximumRequestBodyLength()
        || requestContentLengthReceived_ > maximumRequestBodyLength() - size) {
        handleRequestBodyTooLarge();
        return;
    }
    requestChunkSize_ = size;
    requestChunkSizeReceived_ = 0;
    bodyBytesAtLastTimeoutCheck_ = requestContentLengthReceived_;
    if (size > 0)
        asyncSocket_->readDataToLength(std::min(size, kMaximumBodyPiece), bodyIdleTimeout(),
                                       kReadChunkData);
    else
        asyncSocket_->readDataToData(crlf(), bodyIdleTimeout(), kMaximumHeaderLineLength,
                                     kReadTrailerLine);
}

void NXHTTPConnection::chunkDataArrived(const QByteArray& data)
{
    addBodyBytes(uint64_t(data.size()));
    requestChunkSizeReceived_ += uint64_t(data.size());
    processBodyData(data);
    bodyBytesAtLastTimeoutCheck_ = requestContentLengthReceived_;
    if (!asyncSocket_)
        return;
    if (requestChunkSizeReceived_ < requestChunkSize_)
        asyncSocket_->readDataToLength(
            std::min(requestChunkSize_ - requestChunkSizeReceived_, kMaximumBodyPiece),
            bodyIdleTimeout(), kReadChunkData);
    else
        asyncSocket_->readDataToLength(2, bodyIdleTimeout(), kReadChunkEnd);
}

void NXHTTPConnection::chunkEndArrived(const QByteArray& data)
{
    if (data != crlf()) {
        NX_LOG_WARN("%@[%p]: Method expects chunk trailer, but is missing", kThisClass, this);
        handleInvalidRequest(QByteArray());
        return;
    }
    bodyBytesAtLastTimeoutCheck_ = requestContentLengthReceived_;
    asyncSocket_->readDataToData(crlf(), bodyIdleTimeout(), kMaximumChunkSizeLineLength,
                                 kReadChunkSize);
}

void NXHTTPConnection::trailerLineArrived(const QByteArray& data)
{
    ++numHeaderLines_;
    if (numHeaderLines_ > kMaximumHeaderLines) {
        handleRequestHeadTooLarge(false);
        return;
    }
    if (data.size() < 3) {
        finishBody();
        replyToHTTPRequest();
        return;
    }
    asyncSocket_->readDataToData(crlf(), bodyIdleTimeout(), kMaximumHeaderLineLength,
                                 kReadTrailerLine);
}

double NXHTTPConnection::shouldTimeoutWriteWithTag(NXAsyncSocket*, long tag, double,
                                                   uint64_t bytesDone)
{
    // A write goes on while the peer keeps taking bytes; one that takes none for the send
    // time-out ends the connection, so a peer that stops reading cannot hold it.
    if (tag != writeTagAtLastTimeoutCheck_) {
        writeTagAtLastTimeoutCheck_ = tag;
        writeBytesAtLastTimeoutCheck_ = 0;
    }
    if (bytesDone <= writeBytesAtLastTimeoutCheck_)
        return 0;
    writeBytesAtLastTimeoutCheck_ = bytesDone;
    return sendTimeout();
}

void NXHTTPConnection::socketDidSecure(NXAsyncSocket*)
{
    if (rare_ && rare_->handshakeTimer_) {
        rare_->handshakeTimer_->cancel();
        rare_->handshakeTimer_.reset();
    }
}

double NXHTTPConnection::shouldTimeoutReadWithTag(NXAsyncSocket*, long tag, double, uint64_t done)
{
    if (tag < kReadBodyPiece || tag > kReadTrailerLine)
        return 0;
    // A body read goes on while bytes keep coming.
    const uint64_t progress = requestContentLengthReceived_ + done;
    if (progress == bodyBytesAtLastTimeoutCheck_)
        return 0;
    bodyBytesAtLastTimeoutCheck_ = progress;
    return bodyIdleTimeout();
}

// ----- Replying ---------------------------------------------------------------------------------

void NXHTTPConnection::replyToHTTPRequest()
{
    const QString& version = request_->version();
    if (!isText(version, "HTTP/1.1") && !isText(version, "HTTP/1.0")) {
        handleVersionNotSupported(version);
        return;
    }
    const QString uri = requestURI();
    if (NXWebSocket::isWebSocketRequest(*request_)) {
        handOverToWebSocket(uri);
        return;
    }
    if (isPasswordProtected(uri) && !isAuthenticated()) {
        handleAuthenticationFailed();
        return;
    }
    httpResponse_ = httpResponseForMethod(request_->method(), uri);
    if (!httpResponse_) {
        handleResourceNotFound();
        return;
    }
    sendResponseHeadersAndBody();
}

void NXHTTPConnection::handOverToWebSocket(const QString& uri)
{
    std::shared_ptr<NXWebSocket> webSocket = webSocketForURI(uri);
    if (!webSocket) {
        handleResourceNotFound();
        return;
    }
    webSocket->start();
    if (const std::shared_ptr<NXHTTPServer> server = config_->server())
        server->addWebSocket(webSocket, this);
    if (asyncSocket_->delegate().get() == this) {
        NX_LOG_WARN("%@[%p]: WebSocket forgot to set itself as socket delegate", kThisClass,
                    this);
        asyncSocket_->disconnect();
        return;
    }
    // The WebSocket owns the socket now.
    asyncSocket_.reset();
    die();
}

std::shared_ptr<NXWebSocket> NXHTTPConnection::webSocketForURI(const QString&)
{
    return nullptr;
}

void NXHTTPConnection::sendResponseHeadersAndBody()
{
    if (httpResponse_->delayResponseHeaders())
        return;
    const bool chunked = httpResponse_->isChunked();
    const uint64_t contentLength = chunked ? 0 : httpResponse_->contentLength();
    if (rare_)
        rare_->ranges_.clear();
    if (!chunked) {
        const QByteArrayView field = request_->headerFieldView("Range");
        if (!field.isNull()) {
            if (auto parsed = NXHTTPRanges::parse(QString::fromUtf8(field), contentLength))
                rare().ranges_ = std::move(*parsed);
        }
    }
    const bool headOnly = isText(request_->method(), "HEAD")
        || (contentLength == 0 && !chunked);
    // A small body follows its head in the same buffer: room for it from the start.
    const uint64_t smallBody = rangeCount() == 1 ? rare().ranges_[0].length : contentLength;
    const qsizetype bodyRoom = !headOnly && !chunked && rangeCount() <= 1
            && smallBody <= kSmallReply
        ? qsizetype(smallBody)
        : 0;
    // The body's framing goes first among the server's fields.
    char digits[24];
    const auto lengthField = [&digits](uint64_t length) {
        const auto end = std::to_chars(digits, digits + sizeof digits, length).ptr;
        return NXHTTPMessage::ServerField{"Content-Length", QByteArrayView(digits, end)};
    };
    NXHTTPMessage::ServerField framing;
    NXHTTPRanges::MultiRangeBody multiRange;
    if (rangeCount() == 1) {
        framing = lengthField(rare().ranges_[0].length);
    } else if (rangeCount() > 1) {
        multiRange = NXHTTPRanges::multiRangeBody(rare().ranges_, contentLength);
        framing = lengthField(multiRange.contentLength);
    } else if (chunked) {
        framing = {"Transfer-Encoding", "chunked"};
    } else {
        framing = lengthField(contentLength);
    }
    NXHTTPMessage head = replyHead(rangeCount() > 0 ? 206 : httpResponse_->status(), bodyRoom,
                                   framing, false);
    if (rangeCount() == 1) {
        head.setHeaderField(QStringLiteral("Content-Range"),
                            NXHTTPRanges::contentRange(rare().ranges_[0], contentLength));
    } else if (rangeCount() > 1) {
        rare().rangesHeaders_ = std::move(multiRange.partHeads);
        rare().rangesClosing_ = std::move(multiRange.closing);
        rare().rangeIndex_ = 0;
        head.setHeaderField(QStringLiteral("Content-Type"),
                            QStringLiteral("multipart/byteranges; boundary=") + multiRange.boundary);
    }
    if (!asyncSocket_)
        return;
    QByteArray headData = preprocessResponse(head);
    sentResponseHeaders_ = true;
    // The head's buffer goes to the socket with the last write of it (kept for the next reply).
    if (headOnly) {
        asyncSocket_->writeData(std::move(headData), kWriteTimeout, kWriteFinal);
        return;
    }
    // The head and a body small enough to follow it in the same write, as the reply's last
    // (appended in place: the head leaves room for a small body). Nothing of the reply is left
    // to queue behind it, so the queued size needs no entry for it.
    const auto writeHeadWithWholeBody = [&](const QByteArray& body) {
        // Copied in place (Qt's append takes a general way that costs several times more).
        if (!body.isEmpty())
            std::memcpy(NXHTTPMessage::growWithinRoom(headData, body.size()), body.constData(),
                        size_t(body.size()));
        asyncSocket_->writeData(std::move(headData), kWriteTimeout, kWriteFinal);
    };
    if (rangeCount() == 1) {
        httpResponse_->setOffset(rare().ranges_[0].location);
        if (rare().ranges_[0].length <= kSmallReply) {
            // A small range goes out with its head in one write, like a small whole reply.
            const QByteArray data = httpResponse_->readDataOfLength(rare().ranges_[0].length);
            if (uint64_t(data.size()) == rare().ranges_[0].length) {
                writeHeadWithWholeBody(data);
                return;
            }
            // A short read: the rest goes piece by piece, as for a large range.
            asyncSocket_->writeData(headData + data, kWriteTimeout, kWriteHead);
            continueSendingSingleRangeResponseBody();
            return;
        }
        asyncSocket_->writeData(headData, kWriteTimeout, kWriteHead);
        continueSendingSingleRangeResponseBody();
        return;
    }
    if (rangeCount() > 1) {
        asyncSocket_->writeData(headData, kWriteTimeout, kWriteHead);
        asyncSocket_->writeData(rare().rangesHeaders_[0], kWriteTimeout, kWriteHead);
        httpResponse_->setOffset(rare().ranges_[0].location);
        continueSendingMultiRangeResponseBody();
        return;
    }
    const QByteArray data = httpResponse_->readDataOfLength(kMaximumResponsePiece);
    if (!chunked && !data.isEmpty() && httpResponse_->isDone()
        && uint64_t(data.size()) <= kSmallReply) {
        // A small whole reply goes out in one write.
        writeHeadWithWholeBody(data);
        return;
    }
    asyncSocket_->writeData(headData, kWriteTimeout, kWriteHead);
    if (!data.isEmpty())
        writeBodyPiece(data);
}

void NXHTTPConnection::continueSendingSingleRangeResponseBody()
{
    const uint64_t queued = writeQueueSize();
    if (queued >= kMaximumResponsePiece || !httpResponse_ || !asyncSocket_)
        return;
    const uint64_t end = rare().ranges_[0].location + rare().ranges_[0].length;
    const uint64_t offset = httpResponse_->offset();
    const uint64_t left = end > offset ? end - offset : 0;
    if (left == 0)
        return;
    const QByteArray data
        = httpResponse_->readDataOfLength(std::min(left, kMaximumResponsePiece - queued));
    if (data.isEmpty())
        return;
    responseDataSizes_.push_back(uint64_t(data.size()));
    asyncSocket_->writeData(data, sendTimeout(),
                            uint64_t(data.size()) >= left ? kWriteFinal : kWriteSingleRangePiece);
}

void NXHTTPConnection::continueSendingMultiRangeResponseBody()
{
    const uint64_t queued = writeQueueSize();
    if (queued >= kMaximumResponsePiece || !httpResponse_ || !asyncSocket_)
        return;
    const uint64_t room = kMaximumResponsePiece - queued;
    const NXRange& range = rare().ranges_[size_t(rare().rangeIndex_)];
    const uint64_t end = range.location + range.length;
    const uint64_t offset = httpResponse_->offset();
    const uint64_t left = end > offset ? end - offset : 0;
    if (left == 0) {
        ++rare().rangeIndex_;
        if (size_t(rare().rangeIndex_) >= rangeCount()) {
            asyncSocket_->writeData(rare().rangesClosing_, kWriteTimeout, kWriteFinal);
            return;
        }
        asyncSocket_->writeData(rare().rangesHeaders_[size_t(rare().rangeIndex_)], kWriteTimeout,
                                kWriteHead);
        httpResponse_->setOffset(rare().ranges_[size_t(rare().rangeIndex_)].location);
        continueSendingMultiRangeResponseBody();
        return;
    }
    const QByteArray data = httpResponse_->readDataOfLength(std::min(left, room));
    if (data.isEmpty())
        return;
    responseDataSizes_.push_back(uint64_t(data.size()));
    asyncSocket_->writeData(data, sendTimeout(), kWriteMultiRangePiece);
}

void NXHTTPConnection::writeBodyPiece(const QByteArray& data)
{
    if (!asyncSocket_)
        return;
    responseDataSizes_.push_back(uint64_t(data.size()));
    const bool done = httpResponse_->isDone();
    if (httpResponse_->isChunked()) {
        asyncSocket_->writeData(QByteArray::number(qulonglong(data.size()), 16) + crlf(),
                                kWriteTimeout, kWriteChunkSize);
        asyncSocket_->writeData(data, sendTimeout(), kWriteChunkData);
        if (done)
            asyncSocket_->writeData(QByteArrayLiteral("\r\n0\r\n\r\n"), kWriteTimeout,
                                    kWriteFinal);
        else
            asyncSocket_->writeData(crlf(), kWriteTimeout, kWriteChunkEnd);
    } else {
        asyncSocket_->writeData(data, sendTimeout(), done ? kWriteFinal : kWriteBodyPiece);
    }
}

uint64_t NXHTTPConnection::writeQueueSize() const
{
    uint64_t size = 0;
    for (uint64_t piece : responseDataSizes_)
        size += piece;
    return size;
}

void NXHTTPConnection::continueSendingStandardResponseBody()
{
    const uint64_t queued = writeQueueSize();
    if (queued >= kMaximumResponsePiece || !httpResponse_)
        return;
    const QByteArray data = httpResponse_->readDataOfLength(kMaximumResponsePiece - queued);
    if (!data.isEmpty())
        writeBodyPiece(data);
}

void NXHTTPConnection::didWriteDataWithTag(NXAsyncSocket*, long tag)
{
    switch (tag) {
    case kWriteBodyPiece:
        if (!responseDataSizes_.empty())
            responseDataSizes_.erase(responseDataSizes_.begin());
        continueSendingStandardResponseBody();
        break;
    case kWriteChunkData:
        if (!responseDataSizes_.empty())
            responseDataSizes_.erase(responseDataSizes_.begin());
        break;
    case kWriteChunkEnd:
        continueSendingStandardResponseBody();
        break;
    case kWriteSingleRangePiece:
    case kWriteMultiRangePiece:
        if (!responseDataSizes_.empty())
            responseDataSizes_.erase(responseDataSizes_.begin());
        continueSendingRangeBody();
        break;
    case kWriteFinal:
    case kWriteFinalAndClose: {
        if (!responseDataSizes_.empty())
            responseDataSizes_.erase(responseDataSizes_.begin());
        if (httpResponse_)
            httpResponse_->connectionDidClose();
        if (tag == kWriteFinalAndClose) {
            finishResponse();
            drainBeforeClosing();
            break;
        }
        const bool die = shouldDie();
        finishResponse();
        if (die) {
            disconnectSocket();
            break;
        }
        numHeaderLines_ = 0;
        sentResponseHeaders_ = false;
        startReadingRequest();
        break;
    }
    default:
        break;
    }
}

void NXHTTPConnection::continueSendingRangeBody()
{
    if (rangeCount() == 1)
        continueSendingSingleRangeResponseBody();
    else if (rangeCount() > 1)
        continueSendingMultiRangeResponseBody();
}

void NXHTTPConnection::finishResponse()
{
    NXHTTPMessage::recycle(std::move(request_));
    httpResponse_.reset();
    std::vector<uint64_t>().swap(responseDataSizes_);
    if (rare_) {
        rare_->ranges_.clear();
        rare_->rangesHeaders_.clear();
        rare_->rangesClosing_.clear();
        rare_->rangeIndex_ = 0;
    }
}

NXHTTPConnection::Rare& NXHTTPConnection::rare()
{
    if (!rare_)
        rare_ = std::make_unique<Rare>();
    return *rare_;
}

bool NXHTTPConnection::shouldDie()
{
    if (!request_)
        return true;
    const QString& version = request_->version();
    const NXHTTPMessage::ConnectionAsk asked = request_->connectionAsk();
    if (isText(version, "HTTP/1.1"))
        return asked == NXHTTPMessage::ConnectionAsk::Close;
    if (isText(version, "HTTP/1.0"))
        return asked != NXHTTPMessage::ConnectionAsk::KeepAlive;
    return false;
}

void NXHTTPConnection::responseHasAvailableData(NXHTTPResponse* sender)
{
    auto self = shared_from_this();
    connectionQueue_->async([self, sender] {
        if (sender != self->httpResponse_.get()) {
            NX_LOG_WARN("%@[%p]: %@ - Sender is not current httpResponse", kThisClass,
                        self.get(), QStringLiteral("responseHasAvailableData:"));
            return;
        }
        if (!self->sentResponseHeaders_)
            self->sendResponseHeadersAndBody();
        else if (self->rangeCount() == 0)
            self->continueSendingStandardResponseBody();
        else
            self->continueSendingRangeBody();
    });
}

void NXHTTPConnection::responseDidAbort(NXHTTPResponse* sender)
{
    auto self = shared_from_this();
    connectionQueue_->async([self, sender] {
        if (sender != self->httpResponse_.get()) {
            NX_LOG_WARN("%@[%p]: %@ - Sender is not current httpResponse", kThisClass,
                        self.get(), QStringLiteral("responseDidAbort:"));
            return;
        }
        if (self->asyncSocket_)
            self->asyncSocket_->disconnectAfterWriting();
    });
}

// ----- Error replies ----------------------------------------------------------------------------

NXHTTPMessage NXHTTPConnection::replyHead(int status, qsizetype bodyRoom,
                                          NXHTTPMessage::ServerField framing, bool close)
{
    // The last reply on a connection says so, or a client would take the close for a failure;
    // an HTTP/1.0 client that asked to keep the connection hears that it stays.
    const auto persistence = close || shouldDie()                               ? Persistence::Close
        : request_ && isText(request_->version(), "HTTP/1.0") ? Persistence::KeepAlive
                                                              : Persistence::Unsaid;
    const CurrentDate& date = currentDate();
    MadeHeads& made = madeHeads();
    for (MadeHead& head : made.heads) {
        if (head.matches(status, framing, persistence, date.second))
            return NXHTTPMessage::responseHead(head.head, bodyRoom);
    }
    NXHTTPMessage::ServerField fields[4];
    size_t count = 0;
    fields[count++] = framing;
    if (persistence == Persistence::Close)
        fields[count++] = {"Connection", "close"};
    else if (persistence == Persistence::KeepAlive)
        fields[count++] = {"Connection", "keep-alive"};
    fields[count++] = {"Date", date.text};
    fields[count++] = {"Accept-Ranges", "bytes"};
    // A head of an earlier second goes first (none of them is of use any more), else the one
    // kept longest: the heads of this second stay in front, where they are looked for first.
    MadeHead* kept = nullptr;
    for (MadeHead& head : made.heads) {
        if (head.second != date.second) {
            kept = &head;
            break;
        }
    }
    if (!kept) {
        kept = &made.heads[made.next];
        made.next = (made.next + 1) % made.heads.size();
    }
    if (!kept->keep(status, framing, persistence, date.second,
                    NXHTTPMessage::responseHead(status, 0, std::span(fields, count))))
        return NXHTTPMessage::responseHead(status, bodyRoom, std::span(fields, count));
    return NXHTTPMessage::responseHead(kept->head, bodyRoom);
}

void NXHTTPConnection::drainBeforeClosing()
{
    if (!asyncSocket_)
        return;
    // The peer hears the end of the reply at once; what it still sends is dropped.
    asyncSocket_->closeWriteStream();
    rare().discardedBytes_ = 0;
    rare().drainingSince_ = std::chrono::steady_clock::now();
    asyncSocket_->readDataWithTimeout(kDrainingIdleTimeout, nullptr, 0, kDiscardPiece,
                                      kReadDiscarded);
}

void NXHTTPConnection::discardedDataArrived(const QByteArray& data)
{
    rare().discardedBytes_ += uint64_t(data.size());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now()
                                                         - rare().drainingSince_)
                               .count();
    if (rare().discardedBytes_ > kMaximumDiscardedBytes || elapsed > kDrainingTime
        || !asyncSocket_) {
        disconnectSocket();
        return;
    }
    asyncSocket_->readDataWithTimeout(kDrainingIdleTimeout, nullptr, 0, kDiscardPiece,
                                      kReadDiscarded);
}

void NXHTTPConnection::writeErrorResponse(int status, long tag, bool close)
{
    NXHTTPMessage head = replyHead(status, 0, {"Content-Length", "0"}, close);
    if (asyncSocket_)
        asyncSocket_->writeData(preprocessErrorResponse(head), kWriteTimeout, tag);
}

void NXHTTPConnection::handleVersionNotSupported(const QString& version)
{
    NX_LOG_WARN("HTTP Server: Error 505 - Version Not Supported: %@ (%@)", version, requestURI());
    writeErrorResponse(505, kWriteFinal, false);
}

void NXHTTPConnection::handleAuthenticationFailed()
{
    NXHTTPMessage head = replyHead(401, 0, {"Content-Length", "0"}, false);
    if (useDigestAccessAuthentication())
        head.setHeaderField(QStringLiteral("WWW-Authenticate"),
                             QStringLiteral("Digest realm=\"%1\", qop=\"auth\", nonce=\"%2\"")
                                 .arg(realm(), NXHTTPNonces::generateNonce()));
    else
        head.setHeaderField(QStringLiteral("WWW-Authenticate"),
                            QStringLiteral("Basic realm=\"%1\"").arg(realm()));
    if (asyncSocket_)
        asyncSocket_->writeData(preprocessErrorResponse(head), kWriteTimeout, kWriteFinal);
}

bool NXHTTPConnection::isAuthenticated()
{
    const QString field = request_->headerField(QStringLiteral("Authorization"));
    if (field.isNull())
        return false;
    const auto auth = NXHTTPAuthenticationRequest::fromAuthorizationField(field);
    if (!useDigestAccessAuthentication()) {
        if (!auth.isBasic())
            return false;
        const QString credentials
            = QString::fromUtf8(NXData::base64Decoded(auth.base64Credentials().toUtf8()));
        const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        const QString password = passwordForUser(credentials.left(colon));
        return !password.isNull() && NXHTTPDigest::secretsEqual(password, credentials.mid(colon + 1));
    }
    if (!auth.isDigest() || !auth.username() || !auth.nonce() || !auth.uri() || !auth.response())
        return false;
    const QString password = passwordForUser(*auth.username());
    if (password.isNull() || *auth.uri() != requestURI())
        return false;
    // Checked on every request, also for the nonce this connection accepted last.
    if (!NXHTTPNonces::hasRecentNonce(*auth.nonce()))
        return false;
    if (*auth.nonce() != rare().nonce_) {
        rare().nonce_ = *auth.nonce();
        rare().lastNC_ = 0;
    }
    const QString ncText = auth.nc().value_or(QString());
    const int64_t nc = NXHTTPDigest::nonceCount(ncText);
    if (nc <= rare().lastNC_)
        return false;
    // Each count of a nonce is accepted once in the process, on whichever connection.
    if (!NXHTTPNonces::acceptNonceCount(*auth.nonce(), nc))
        return false;
    rare().lastNC_ = nc;
    const QString expected = NXHTTPDigest::expectedResponse(
        *auth.username(), auth.realm().value_or(QString()), password, request_->method(),
        *auth.uri(), *auth.nonce(), ncText, auth.cnonce().value_or(QString()),
        auth.qop().value_or(QString()));
    return NXHTTPDigest::secretsEqual(expected, *auth.response());
}

void NXHTTPConnection::handleInvalidRequest(const QByteArray&)
{
    NX_LOG_WARN("HTTP Server: Error 400 - Bad Request (%@)", requestURI());
    writeErrorResponse(400, kWriteFinalAndClose, true);
}

void NXHTTPConnection::handleUnknownMethod(const QString& method)
{
    NX_LOG_WARN("HTTP Server: Error 405 - Method Not Allowed: %@ (%@)", method, requestURI());
    writeErrorResponse(405, kWriteFinalAndClose, true);
}

void NXHTTPConnection::handleResourceNotFound()
{
    writeErrorResponse(404, kWriteFinal, false);
}

void NXHTTPConnection::handleRequestHeadTooLarge(bool requestLine)
{
    if (requestLine) {
        NX_LOG_WARN("HTTP Server: Error 414 - URI Too Long");
        writeErrorResponse(414, kWriteFinalAndClose, true);
    } else {
        NX_LOG_WARN("HTTP Server: Error 431 - Request Header Fields Too Large");
        writeErrorResponse(431, kWriteFinalAndClose, true);
    }
}

void NXHTTPConnection::handleRequestBodyTooLarge()
{
    NX_LOG_WARN("HTTP Server: Error 413 - Request Entity Too Large (%@)", requestURI());
    writeErrorResponse(413, kWriteFinalAndClose, true);
}

QByteArray NXHTTPConnection::preprocessResponse(NXHTTPMessage& response)
{
    if (httpResponse_) {
        const QMap<QString, QString> fields = httpResponse_->httpHeaders();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (!response.setHeaderField(it.key(), it.value()))
                NX_LOG_WARN("%@[%p]: Refused header field %@", kThisClass, this, it.key());
        }
    }
    // The head is made in the buffer that goes to the socket.
    return response.takeMessageData();
}

QByteArray NXHTTPConnection::preprocessErrorResponse(NXHTTPMessage& response)
{
    return NXHTTPConnection::preprocessResponse(response);
}

// ----- Life -------------------------------------------------------------------------------------

void NXHTTPConnection::socketDidDisconnect(NXAsyncSocket*, const platform::Error&)
{
    asyncSocket_.reset();
    die();
}

void NXHTTPConnection::die()
{
    if (httpResponse_) {
        httpResponse_->connectionDidClose();
        httpResponse_.reset();
    }
    // The server it was made for holds it, unless a custom factory chose otherwise.
    const std::shared_ptr<NXHTTPServer> server = config_ ? config_->server() : nullptr;
    NXHTTPServer::connectionDidDie(this, server.get());
}

// ----- Hooks and utilities ----------------------------------------------------------------------

bool NXHTTPConnection::supportsMethod(const QString& method, const QString&)
{
    return isText(method, "GET") || isText(method, "HEAD");
}

bool NXHTTPConnection::expectsRequestBodyFromMethod(const QString& method, const QString&)
{
    return isText(method, "POST") || isText(method, "PUT");
}

bool NXHTTPConnection::isPasswordProtected(const QString&)
{
    return false;
}

QString NXHTTPConnection::realm()
{
    return QStringLiteral("server@brivanta.local");
}

QString NXHTTPConnection::passwordForUser(const QString&)
{
    return QString();
}

std::shared_ptr<NXHTTPResponse> NXHTTPConnection::httpResponseForMethod(const QString&,
                                                                        const QString& path)
{
    // A file is opened at once, without a look at its path first; only a folder is looked into
    // for its index file.
    const QString fullPath = filePathForURI(path, true);
    if (fullPath.isNull())
        return nullptr;
    NXHTTPFileResponse::Found found = NXHTTPFileResponse::Found::Nothing;
    if (auto response = NXHTTPFileResponse::createIfFile(fullPath, weak_from_this(), &found))
        return response;
    if (found != NXHTTPFileResponse::Found::Folder)
        return nullptr;
    const QString index = filePathForURI(path, false);
    if (index.isNull())
        return nullptr;
    return NXHTTPFileResponse::createIfFile(index, weak_from_this(), &found);
}

QString NXHTTPConnection::requestURI() const
{
    return request_ ? request_->url() : QString();
}

QMap<QString, QVariant> NXHTTPConnection::parseParams(const QString& query)
{
    QMap<QString, QVariant> result;
    const QStringList components = query.split(QLatin1Char('&'));
    for (const QString& component : components) {
        const qsizetype equals = component.indexOf(QLatin1Char('='));
        if (component.isEmpty() || equals < 0)
            continue;
        QString key;
        if (equals == 0 || !percentDecode(component.left(equals).toUtf8(), &key))
            continue;
        QString value;
        if (percentDecode(component.mid(equals + 1).toUtf8(), &value))
            result.insert(key, value);
        else
            result.insert(key, QVariant());
    }
    return result;
}

QMap<QString, QVariant> NXHTTPConnection::parseGetParams() const
{
    if (!request_ || !request_->isHeaderComplete())
        return {};
    const QString url = request_->url();
    const qsizetype question = url.indexOf(QLatin1Char('?'));
    if (question < 0)
        return {};
    QString query = url.mid(question + 1);
    const qsizetype fragment = query.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        query.truncate(fragment);
    return parseParams(query);
}

QString NXHTTPConnection::filePathForURI(const QString& path) const
{
    return filePathForURI(path, false);
}

QString NXHTTPConnection::filePathForURI(const QString& path, bool allowDirectory) const
{
    const QString root = config_ ? config_->documentRoot() : QString();
    if (root.isNull()) {
        NX_LOG_WARN("%@[%p]: No configured document root", kThisClass, this);
        return QString();
    }
    if (root.isEmpty() || !QDir::isAbsolutePath(root)) {
        NX_LOG_WARN("%@[%p]: Document root is invalid file path", kThisClass, this);
        return QString();
    }
    const QString rootWithSeparator = root.endsWith(QLatin1Char('/')) ? root
                                                                      : root + QLatin1Char('/');
    // The path part of the URI, without query or fragment; an absolute URI's authority goes.
    QByteArray target = path.toUtf8();
    for (char mark : {'?', '#'}) {
        const qsizetype end = target.indexOf(mark);
        if (end >= 0)
            target.truncate(end);
    }
    const qsizetype scheme = target.indexOf("://");
    if (scheme > 0 && !target.left(scheme).contains('/')) {
        const qsizetype slash = target.indexOf('/', scheme + 3);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    // Escapes are decoded before ".." is resolved, so "%2e%2e" climbs no higher than "..".
    QString relative;
    QByteArray bytes;
    if (!percentDecode(target, &relative, &bytes) || bytes.contains('\0')) {
        NX_LOG_WARN("%@[%p]: Request for file outside document root", kThisClass, this);
        return QString();
    }
    QString fullPath = QDir::cleanPath(rootWithSeparator + relative);
    if (relative.isEmpty() || relative == QLatin1String("/"))
        fullPath = rootWithSeparator;
    const QString comparable = fullPath.endsWith(QLatin1Char('/')) ? fullPath
                                                                   : fullPath + QLatin1Char('/');
    if (!comparable.startsWith(rootWithSeparator)) {
        NX_LOG_WARN("%@[%p]: Request for file outside document root", kThisClass, this);
        return QString();
    }
    if (allowDirectory)
        return fullPath;
    // One stat per path looked at (Qt's exists and isDir would make two).
    const PathKind kind = kindOfPath(fullPath);
    if (kind == PathKind::Folder) {
        const QDir folder(fullPath);
        for (const QString& name : directoryIndexFileNames()) {
            const QString index = folder.filePath(name);
            if (kindOfPath(index) == PathKind::Other)
                return index;
        }
        return QString();
    }
    return fullPath;
}

QStringList NXHTTPConnection::directoryIndexFileNames() const
{
    return {QStringLiteral("index.html"), QStringLiteral("index.htm")};
}

QByteArray NXHTTPConnection::dateAsString(std::chrono::system_clock::time_point time)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d GMT", days[parts.tm_wday],
                  parts.tm_mday, months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return QByteArray(text);
}

const QByteArray& NXHTTPConnection::currentDateString()
{
    return currentDate().text;
}
