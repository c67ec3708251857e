/*
 * Turns the bytes of one HTTP/1.x response, in pieces of arbitrary size, into a parsed head and an
 * unframed body. feed() loops over its input and hands each stretch to the code for the current
 * state, so one call can cross from the head into the body and stop partway at the response's end.
 * http-parser sees only the head; beginBody() then picks the framing from the status and headers,
 * and the later steps depend on that choice. Partial input is held in members between calls. At
 * the connection's end finishAtClose() settles the outcome, since a body without a stated length
 * has no other end.
 */
#include "httpclient/NXHTTPResponseReader.h"

#include <QRegularExpression>

#include <http_parser.h>

#include <cstdlib>
#include <utility>

namespace {

const QString TransferEncoding = QStringLiteral("Transfer-Encoding");
const QString ContentLength = QStringLiteral("Content-Length");

// Digits only, as HTTP writes lengths; nullopt for anything else or an overflow.
std::optional<uint64_t> parseDecimal(QStringView text)
{
    // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so the loop below
    // cannot overflow. Leading zeros count towards the limit.
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + uint64_t(c.unicode() - u'0');
    }
    return value;
}

// A chunk size: hexadecimal digits before any extension; nullopt when malformed or too large.
std::optional<uint64_t> parseChunkSize(const QByteArray& line)
{
    // For "1a;name=x" this stops at 2 and the result is 26. The cast matters because isxdigit is
    // undefined for negative char values.
    qsizetype end = 0;
    while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end])))
        ++end;
    // Fifteen hexadecimal digits are 60 bits, so the conversion below cannot overflow.
    if (end == 0 || end > 15)
        return std::nullopt;
    // Blanks may stand between the digits and the ';', and what follows the ';' is ignored. "0x10"
    // is refused here because of its 'x'.
    for (qsizetype i = end; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ';')
            break;
        if (c != ' ' && c != '\t')
            return std::nullopt;
    }
    return std::strtoull(line.left(end).constData(), nullptr, 16);
}

// Compares whole comma-separated entries, so "closed" does not match "close", while "Upgrade,
// Keep-Alive" does match "keep-alive".
bool hasToken(const QString& list, QLatin1String token)
{
    for (QStringView part : QStringView(list).split(u','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// The head parser: http-parser with the fields gathered as they come, paused at the end of the
// head so that the body's framing stays ours.
struct NXHTTPResponseReader::Parser {
    http_parser parser;
    http_parser_settings settings;
    QByteArray status;
    QByteArray field;
    QByteArray value;
    // Tells whether the last piece belonged to a value; a name piece arriving while it is set
    // therefore starts a new header line.
    bool inValue = false;
    int lines = 0;
    // Bytes of the current head parsed so far, summed over the feeds it is spread across.
    qsizetype bytes = 0;
    bool headComplete = false;
    QList<std::pair<QByteArray, QByteArray>> fields;

    Parser()
    {
        http_parser_settings_init(&settings);
        settings.on_status = [](http_parser* p, const char* at, size_t length) {
            self(p)->status.append(at, qsizetype(length));
            return 0;
        };
        // http-parser may deliver one name in several pieces when a feed ends inside it. Only the
        // first piece commits the previous pair and counts a line; later ones just append.
        // Returning 1 makes http-parser stop with HPE_CB_header_field, which feedHead()
        // recognises.
        settings.on_header_field = [](http_parser* p, const char* at, size_t length) {
            Parser* parser = self(p);
            if (parser->inValue || parser->lines == 0) {
                parser->commit();
                if (++parser->lines > MaximumHeaderLines)
                    return 1;
            }
            parser->field.append(at, qsizetype(length));
            return 0;
        };
        settings.on_header_value = [](http_parser* p, const char* at, size_t length) {
            Parser* parser = self(p);
            // Set even for a zero-length piece, so that a header with an empty value is still
            // closed when the next name comes.
            parser->inValue = true;
            parser->value.append(at, qsizetype(length));
            return 0;
        };
        // The body is read by the reader itself: http-parser skips it and stops right after the
        // head's last line end.
        settings.on_headers_complete = [](http_parser*) { return 1; };
        // No further name arrives to push out the last header, so it is committed here. The pause
        // makes http-parser return at once; otherwise it would go on to parse the body bytes as
        // another response.
        settings.on_message_complete = [](http_parser* p) {
            self(p)->commit();
            self(p)->headComplete = true;
            http_parser_pause(p, 1);
            return 0;
        };
        reset();
    }

    // The callbacks are plain C functions without captures and find their Parser through this
    // pointer, so the object must stay at one address while it is in use.
    static Parser* self(http_parser* p) { return static_cast<Parser*>(p->data); }

    void commit()
    {
        // Does nothing before the first header, when no name or value has been gathered. The
        // exchange leaves both buffers empty for the next pair.
        if (inValue || !field.isEmpty())
            fields.append({std::exchange(field, {}), std::exchange(value, {})});
        inValue = false;
    }

    // Makes the parser ready for a fresh head. Initialising http-parser again also clears its
    // paused state, and the line and byte counts restart for each head.
    void reset()
    {
        http_parser_init(&parser, HTTP_RESPONSE);
        parser.data = this;
        status.clear();
        field.clear();
        value.clear();
        inValue = false;
        lines = 0;
        bytes = 0;
        headComplete = false;
        fields.clear();
    }
};

NXHTTPResponseReader::NXHTTPResponseReader(bool headRequest)
    : headRequest_(headRequest), parser_(std::make_unique<Parser>())
{
}

// Defined here because unique_ptr needs the complete Parser type to delete it.
NXHTTPResponseReader::~NXHTTPResponseReader() = default;

void NXHTTPResponseReader::fail(const QString& text)
{
    state_ = State::Failed;
    errorText_ = text;
}

// Answers 0 without touching the input once the response is complete, and -1 again after a
// failure. A failing call may already have appended body bytes.
qsizetype NXHTTPResponseReader::feed(const char* data, qsizetype size, QByteArray* body)
{
    qsizetype used = 0;
    while (used < size && state_ != State::Complete && state_ != State::Failed) {
        qsizetype step = 0;
        if (state_ == State::Head) {
            step = feedHead(data + used, size - used);
        } else if (framing_ == Framing::Chunked) {
            step = feedChunked(data + used, size - used, body);
        } else {
            step = size - used;
            // With 5 bytes remaining and 8 at hand, 5 are taken and the response completes; the
            // other 3 are left to the caller. The minimum is taken in 64 bits, before narrowing to
            // qsizetype.
            if (framing_ == Framing::Length)
                step = qsizetype(std::min<uint64_t>(remaining_, uint64_t(step)));
            body->append(data + used, step);
            bodyRead_ += uint64_t(step);
            if (framing_ == Framing::Length) {
                remaining_ -= uint64_t(step);
                if (remaining_ == 0)
                    state_ = State::Complete;
            }
        }
        if (state_ == State::Failed)
            return -1;
        used += step;
    }
    return state_ == State::Failed ? -1 : used;
}

qsizetype NXHTTPResponseReader::feedHead(const char* data, qsizetype size)
{
    Parser& parser = *parser_;
    // At most one byte past the bound is parsed, enough to see that it is passed.
    const qsizetype room = MaximumHeadBytes + 1 - parser.bytes;
    // The room is at least 1, because an unfinished head over the bound fails below. A length of 0
    // would tell http-parser that the input has ended.
    const qsizetype length = std::min(size, room);
    const size_t parsed = http_parser_execute(&parser.parser, &parser.settings, data,
                                              size_t(length));
    parser.bytes += qsizetype(parsed);
    const http_errno error = HTTP_PARSER_ERRNO(&parser.parser);
    // HPE_PAUSED is the normal result of a finished head, set by on_message_complete.
    if (error != HPE_OK && error != HPE_PAUSED) {
        if (error == HPE_CB_header_field && parser.lines > MaximumHeaderLines)
            fail(QStringLiteral("The response has more than %1 header lines")
                     .arg(MaximumHeaderLines));
        else
            fail(QStringLiteral("Malformed response head: %1")
                     .arg(QString::fromLatin1(http_errno_description(error))));
        return -1;
    }
    if (!parser.headComplete) {
        if (parser.bytes > MaximumHeadBytes) {
            fail(QStringLiteral("The response head is longer than %1 bytes").arg(MaximumHeadBytes));
            return -1;
        }
        return qsizetype(parsed);
    }

    Head head;
    head.statusCode = int(parser.parser.status_code);
    head.versionMajor = int(parser.parser.http_major);
    head.versionMinor = int(parser.parser.http_minor);
    // The reason text is inserted last, so a "%1" inside it is not taken for a placeholder.
    head.statusLine = QStringLiteral("HTTP/%1.%2 %3 %4")
                          .arg(head.versionMajor)
                          .arg(head.versionMinor)
                          .arg(head.statusCode)
                          .arg(QString::fromLatin1(parser.status));
    for (const auto& [name, value] : parser.fields) {
        const QString fieldName = QString::fromLatin1(name);
        const QString fieldValue = QString::fromLatin1(value.trimmed());
        // Cookie dates can contain commas, so the joined header cannot be split back reliably.
        if (fieldName.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0)
            head.setCookieValues.append(value.trimmed());
        // Two "Content-Length: 5" lines become "5, 5", which beginBody() takes apart again.
        const QString earlier = head.headers.value(fieldName);
        head.headers.set(fieldName,
                         earlier.isNull() ? fieldValue : earlier + QStringLiteral(", ") + fieldValue);
    }
    // Must follow the copying above, since it clears the status, the versions and the fields. It
    // also readies the parser for the head that follows an informational reply.
    parser.reset();
    // Informational replies come before the real one (101 ends the exchange: nothing follows
    // that this reader could read).
    if (head.statusCode >= 100 && head.statusCode < 200 && head.statusCode != 101)
        return qsizetype(parsed);
    head_ = std::move(head);
    headDone_ = true;
    if (!beginBody())
        return -1;
    return qsizetype(parsed);
}

// Runs once, for the final head. The order of the tests is the rule: a response without a body
// ends here whatever its headers say, as the reply to HEAD may state the length of a body that is
// not sent.
bool NXHTTPResponseReader::beginBody()
{
    const int status = head_.statusCode;
    if (headRequest_ || status == 204 || status == 304 || (status >= 100 && status < 200)) {
        framing_ = Framing::None;
        state_ = State::Complete;
        return true;
    }
    const QString transfer = head_.headers.value(TransferEncoding);
    const QString length = head_.headers.value(ContentLength);
    if (!transfer.isNull()) {
        // Both framings at once is how responses are smuggled: refuse to guess.
        if (!length.isNull()) {
            fail(QStringLiteral("The response has both a length and a transfer encoding"));
            return false;
        }
        // Only the last coding decides the framing: "gzip, chunked" is read in chunks, "chunked,
        // gzip" to the close. The codings before it are not undone here.
        const QStringList codings = transfer.split(u',');
        framing_ = codings.last().trimmed().compare(QLatin1String("chunked"), Qt::CaseInsensitive)
                           == 0
                       ? Framing::Chunked
                       : Framing::ToClose;
        chunkState_ = ChunkState::Size;
        state_ = State::Body;
        return true;
    }
    if (!length.isNull()) {
        // Repeated fields were joined; they must all say the same.
        std::optional<uint64_t> value;
        // "5, 5" gives 5, while "5, 6" and "5," fail. Splitting yields at least one part, so a
        // value is set once the loop ends.
        for (QStringView part : QStringView(length).split(u',')) {
            const std::optional<uint64_t> parsed = parseDecimal(part.trimmed());
            if (!parsed || (value && *value != *parsed)) {
                fail(QStringLiteral("Malformed or conflicting Content-Length: %1").arg(length));
                return false;
            }
            value = parsed;
        }
        framing_ = Framing::Length;
        remaining_ = *value;
        // A zero length must complete here, as no body byte may follow to make feed() notice it.
        state_ = remaining_ == 0 ? State::Complete : State::Body;
        return true;
    }
    framing_ = Framing::ToClose;
    state_ = State::Body;
    return true;
}

// For "5\r\nhello\r\n0\r\n\r\n" the states run Size, Data, DataEnd, Size, Trailers, and all 15
// bytes are consumed. The input may break at any byte, because the state, remaining_ and line_
// persist between calls.
qsizetype NXHTTPResponseReader::feedChunked(const char* data, qsizetype size, QByteArray* body)
{
    qsizetype i = 0;
    while (i < size && state_ == State::Body) {
        if (chunkState_ == ChunkState::Data) {
            const qsizetype take = qsizetype(std::min<uint64_t>(remaining_, uint64_t(size - i)));
            body->append(data + i, take);
            bodyRead_ += uint64_t(take);
            remaining_ -= uint64_t(take);
            i += take;
            if (remaining_ == 0)
                chunkState_ = ChunkState::DataEnd;
            continue;
        }
        // The other states read one line.
        const char c = data[i++];
        // Counts every trailer byte, line ends included; the other states do not reach the
        // increment.
        if (chunkState_ == ChunkState::Trailers && ++trailerBytes_ > MaximumHeadBytes) {
            fail(QStringLiteral("The trailers are longer than %1 bytes").arg(MaximumHeadBytes));
            return -1;
        }
        if (c != '\n') {
            // Applies to each line read here, trailers included, and keeps line_ from growing
            // without a line end.
            if (line_.size() >= MaximumChunkLineBytes) {
                fail(QStringLiteral("A chunk line is longer than %1 bytes")
                         .arg(MaximumChunkLineBytes));
                return -1;
            }
            line_.append(c);
            continue;
        }
        // Both "\r\n" and a bare "\n" end a line.
        if (line_.endsWith('\r'))
            line_.chop(1);
        const QByteArray line = std::exchange(line_, {});
        switch (chunkState_) {
        case ChunkState::Size: {
            const std::optional<uint64_t> chunk = parseChunkSize(line);
            if (!chunk) {
                fail(QStringLiteral("Malformed chunk size"));
                return -1;
            }
            // The zero-sized chunk is the last one; the response still runs on to the empty line
            // after the trailers.
            if (*chunk == 0) {
                chunkState_ = ChunkState::Trailers;
                trailerBytes_ = 0;
            } else {
                remaining_ = *chunk;
                chunkState_ = ChunkState::Data;
            }
            break;
        }
        case ChunkState::DataEnd:
            // Only the line end may follow the data: with "3\r\nabcd\r\n" the line read here is
            // "d", which fails.
            if (!line.isEmpty()) {
                fail(QStringLiteral("A chunk is longer than its size"));
                return -1;
            }
            chunkState_ = ChunkState::Size;
            break;
        case ChunkState::Trailers:
            // Trailer lines that are not empty are read and dropped.
            if (line.isEmpty())
                state_ = State::Complete;
            break;
        // Not reached, as Data is handled before the switch.
        case ChunkState::Data:
            break;
        }
    }
    return i;
}

// Closing inside the head, a counted body or a chunked body is a failure. An earlier failure keeps
// its own text, and a response already complete stays so.
bool NXHTTPResponseReader::finishAtClose()
{
    if (state_ == State::Body && framing_ == Framing::ToClose)
        state_ = State::Complete;
    if (state_ == State::Complete)
        return true;
    if (state_ != State::Failed)
        fail(QStringLiteral("The connection closed before the response ended"));
    return false;
}

NXHTTPResponseReader::Reuse NXHTTPResponseReader::connectionReuse(const Head& head)
{
    Reuse reuse;
    const QString connection = head.headers.value(QStringLiteral("Connection"));
    const bool keepAlive = hasToken(connection, QLatin1String("keep-alive"));
    if (head.versionMajor == 1 && head.versionMinor == 0 && !keepAlive)
        return reuse;
    // Tested after "keep-alive", so "close" wins when both are present.
    if (hasToken(connection, QLatin1String("close")))
        return reuse;
    const QString parameters = head.headers.value(QStringLiteral("Keep-Alive"));
    // Without the header the timeout stays -1, meaning that the server named none.
    if (parameters.isNull()) {
        reuse.reusable = true;
        return reuse;
    }
    // "timeout=T" and then "max=M"; a missing number reads as 0.
    static const QRegularExpression timeoutPattern(QStringLiteral("timeout=\\s*(\\d{1,9})"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression maxPattern(QStringLiteral("max=\\s*(\\d{1,9})"),
                                               QRegularExpression::CaseInsensitiveOption);
    // "max=" is searched only after the timeout match. "timeout=5, max=100" is reusable for 5
    // seconds; "max=100, timeout=5" finds no maximum, reads it as 0 and is not reusable. Nine
    // digits at most keep toInt() within range.
    const QRegularExpressionMatch timeout = timeoutPattern.match(parameters);
    const QRegularExpressionMatch max = maxPattern.match(parameters,
                                                         timeout.hasMatch() ? timeout.capturedEnd()
                                                                            : 0);
    const int maximum = max.hasMatch() ? max.captured(1).toInt() : 0;
    if (maximum >= 6) {
        reuse.reusable = true;
        reuse.timeoutSeconds = timeout.hasMatch() ? timeout.captured(1).toDouble() : 0;
    }
    return reuse;
}

uint64_t NXHTTPResponseReader::contentLengthForProgress(const QString& value)
{
    const QByteArray text = value.trimmed().toLatin1();
    // strtoull would accept a minus sign and wrap "-1" to the largest value.
    if (text.isEmpty() || text.startsWith('-'))
        return 0;
    // Base 0 also reads a leading zero as octal, so "010" is 8. Reading stops at the first unfit
    // character, so "12abc" is 12.
    return std::strtoull(text.constData(), nullptr, 0);
}

void NXHTTPResponseReader::parseMimeType(QString* mimeType, QByteArray* charset,
                                         const QString& contentType)
{
    *charset = QByteArray();
    const qsizetype semicolon = contentType.indexOf(u';');
    // With no semicolon, or one at the very start, the whole trimmed text becomes the type and the
    // charset stays null.
    if (semicolon <= 0) {
        *mimeType = contentType.trimmed();
        return;
    }
    *mimeType = contentType.left(semicolon).trimmed();
    const qsizetype at = contentType.indexOf(QLatin1String("charset="), semicolon,
                                             Qt::CaseInsensitive);
    if (at < 0)
        return;
    // Skips the 8 characters of "charset=". In text/html; charset="utf-8" the name is found at 11,
    // the value runs from 19 to 26, and the quotes are then removed.
    const qsizetype start = at + 8;
    qsizetype end = contentType.indexOf(u';', start);
    if (end < 0)
        end = contentType.size();
    QString name = contentType.mid(start, end - start).trimmed();
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    if (!name.isEmpty())
        *charset = name.toLatin1();
}
