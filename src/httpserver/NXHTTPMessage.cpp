// Request heads go through http-parser, fed line by line and stopped at the end of the head; the
// bytes of the head are bounded by the connection (100 lines of at most 8190 bytes), so the
// parser's own limit is raised to that once per process.
#include "httpserver/NXHTTPMessage.h"

#include <http_parser.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <mutex>

namespace {

constexpr uint32_t kMaximumHeadBytes = 100 * 8190;

bool isHeaderText(const QByteArray& text)
{
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

// A field name must be a token: no blanks, separators or controls ("Transfer-Encoding :" is not
// "Transfer-Encoding", and must not pass as a different field).
bool isToken(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c))
            return false;
    }
    return true;
}

QByteArray versionText(unsigned short major, unsigned short minor)
{
    if (major == 1 && minor == 1)
        return QByteArrayLiteral("HTTP/1.1");
    if (major == 1 && minor == 0)
        return QByteArrayLiteral("HTTP/1.0");
    return "HTTP/" + QByteArray::number(major) + '.' + QByteArray::number(minor);
}

// The methods and versions nearly every head carries, made once: a head's accessors hand out
// these shared texts instead of making a string per call.
QString sharedText(const QByteArray& bytes)
{
    static const QString common[] = {
        QStringLiteral("GET"),    QStringLiteral("HEAD"),     QStringLiteral("POST"),
        QStringLiteral("PUT"),    QStringLiteral("DELETE"),   QStringLiteral("OPTIONS"),
        QStringLiteral("PATCH"),  QStringLiteral("HTTP/1.1"), QStringLiteral("HTTP/1.0"),
    };
    const QLatin1StringView text(bytes.constData(), bytes.size());
    for (const QString& candidate : common) {
        if (candidate.size() == text.size() && candidate == text)
            return candidate;
    }
    return QString::fromLatin1(bytes);
}

// Decimal digits of a status code, for the status line.
void appendNumber(QByteArray& data, int number)
{
    char digits[16];
    int at = sizeof digits;
    unsigned value = number < 0 ? 0u - unsigned(number) : unsigned(number);
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (number < 0)
        digits[--at] = '-';
    data.append(digits + at, qsizetype(sizeof digits) - at);
}

} // namespace

struct NXHTTPMessage::Parser {
    http_parser parser;
    bool lastWasValue = false;
};



const QString& NXHTTPMessage::version1_1()
{
    static const QString version = QStringLiteral("HTTP/1.1");
    return version;
}

const QString& NXHTTPMessage::version1_0()
{
    static const QString version = QStringLiteral("HTTP/1.0");
    return version;
}

std::unique_ptr<NXHTTPMessage> NXHTTPMessage::emptyRequest()
{
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { http_parser_set_max_header_size(kMaximumHeadBytes); });
    std::unique_ptr<NXHTTPMessage> message(new NXHTTPMessage);
    static_assert(sizeof(Parser) <= kParserStorage && alignof(Parser) <= 8
                  && std::is_trivially_destructible_v<Parser>);
    message->parser_ = ::new (static_cast<void*>(message->parserStorage_)) Parser();
    Parser& p = *message->parser_;
    http_parser_init(&p.parser, HTTP_REQUEST);
    p.parser.data = message.get();
    return message;
}

const http_parser_settings& NXHTTPMessage::requestSettings()
{
    static const http_parser_settings settings = [] {
        http_parser_settings p;
        http_parser_settings_init(&p);
        p.on_url = [](http_parser* parser, const char* at, size_t length) {
            static_cast<NXHTTPMessage*>(parser->data)->url_.append(at, qsizetype(length));
            return 0;
        };
        p.on_header_field = [](http_parser* parser, const char* at, size_t length) {
            auto* self = static_cast<NXHTTPMessage*>(parser->data);
            if (self->fields_.isEmpty())
                self->fields_.reserve(8);
            if (self->parser_->lastWasValue || self->fields_.isEmpty())
                self->fields_.append({QByteArray(), QByteArray()});
            self->parser_->lastWasValue = false;
            self->fields_.last().first.append(at, qsizetype(length));
            return 0;
        };
        p.on_header_value = [](http_parser* parser, const char* at, size_t length) {
            auto* self = static_cast<NXHTTPMessage*>(parser->data);
            self->parser_->lastWasValue = true;
            self->fields_.last().second.append(at, qsizetype(length));
            return 0;
        };
        p.on_headers_complete = [](http_parser* parser) {
            auto* self = static_cast<NXHTTPMessage*>(parser->data);
            for (const auto& field : self->fields_) {
                if (!isToken(field.first))
                    return -1;
            }
            self->headerComplete_ = true;
            // The method names are the parser's own constant texts: viewed, not copied.
            const char* method = http_method_str(http_method(parser->method));
            self->method_ = QByteArray::fromRawData(method, qsizetype(std::strlen(method)));
            self->version_ = versionText(parser->http_major, parser->http_minor);
            self->urlText_ = QString::fromUtf8(self->url_);
            // The connection reads the body itself; stop here.
            http_parser_pause(parser, 1);
            return 0;
        };
        return p;
    }();
    return settings;
}

std::unique_ptr<NXHTTPMessage> NXHTTPMessage::request(const QString& method, const QString& url,
                                                      const QString& version)
{
    std::unique_ptr<NXHTTPMessage> message(new NXHTTPMessage);
    message->method_ = method.toUtf8();
    message->url_ = url.toUtf8();
    message->urlText_ = QString::fromUtf8(message->url_);
    message->version_ = version.toUtf8();
    return message;
}

std::unique_ptr<NXHTTPMessage> NXHTTPMessage::response(int statusCode, const QString& description,
                                                       const QString& version)
{
    std::unique_ptr<NXHTTPMessage> message(new NXHTTPMessage);
    message->isRequest_ = false;
    message->statusCode_ = statusCode;
    message->description_ = description.isNull() ? reasonPhrase(statusCode)
                                                  : description.toUtf8();
    message->version_ = version == version1_1() ? QByteArrayLiteral("HTTP/1.1")
                                                : version.toUtf8();
    // A reply head carries a handful of fields: room for them at once.
    message->fields_.reserve(8);
    return message;
}

NXHTTPMessage::~NXHTTPMessage() = default;

bool NXHTTPMessage::appendData(const QByteArray& data)
{
    if (failed_ || !parser_)
        return false;
    if (headerComplete_ || data.isEmpty())
        return true;
    Parser& p = *parser_;
    const size_t parsed = http_parser_execute(&p.parser, &requestSettings(), data.constData(),
                                              size_t(data.size()));
    const auto error = HTTP_PARSER_ERRNO(&p.parser);
    if (headerComplete_)
        return true;
    if (error != HPE_OK || parsed != size_t(data.size())) {
        failed_ = true;
        return false;
    }
    return true;
}

QString NXHTTPMessage::version() const
{
    return version_.isNull() ? QString() : sharedText(version_);
}

QString NXHTTPMessage::method() const
{
    return method_.isNull() ? QString() : sharedText(method_);
}

QString NXHTTPMessage::url() const
{
    if (isRequest_ && !headerComplete_ && parser_)
        return QString();
    // Decoded once when the head was made or completed.
    return urlText_.isNull() ? QString::fromUtf8(url_) : urlText_;
}

QList<QPair<QString, QString>> NXHTTPMessage::allHeaderFields() const
{
    QList<QPair<QString, QString>> fields;
    fields.reserve(fields_.size());
    for (const auto& field : fields_)
        fields.append({QString::fromLatin1(field.first), QString::fromUtf8(field.second)});
    return fields;
}

QString NXHTTPMessage::headerField(const QString& name) const
{
    for (const auto& field : fields_) {
        if (QLatin1StringView(field.first.constData(), field.first.size())
                .compare(name, Qt::CaseInsensitive)
            == 0)
            return QString::fromUtf8(field.second.isNull() ? QByteArray("") : field.second);
    }
    return QString();
}

QList<QByteArray> NXHTTPMessage::headerFieldValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& field : fields_) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(field.second.isNull() ? QByteArray("") : field.second);
    }
    return values;
}

bool NXHTTPMessage::setHeaderField(const QString& name, const QString& value)
{
    return setHeaderField(name.toUtf8(), value.toUtf8());
}

bool NXHTTPMessage::setHeaderField(const QByteArray& name, const QByteArray& value)
{
    if (name.isEmpty() || !isHeaderText(name) || !isHeaderText(value) || name.contains(':'))
        return false;
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (it->first.compare(name, Qt::CaseInsensitive) == 0) {
            it->second = value;
            // Later duplicates go, so the field is there once.
            for (auto later = it + 1; later != fields_.end();) {
                if (later->first.compare(name, Qt::CaseInsensitive) == 0)
                    later = fields_.erase(later);
                else
                    ++later;
            }
            return true;
        }
    }
    fields_.append({name, value});
    return true;
}

QByteArray NXHTTPMessage::messageData() const
{
    // One allocation, with room left for a small body the caller may append to the head.
    qsizetype size = 16 + method_.size() + url_.size() + version_.size() + description_.size()
        + body_.size();
    for (const auto& field : fields_)
        size += field.first.size() + field.second.size() + 4;
    QByteArray data;
    data.reserve(size + 256);
    if (isRequest_) {
        data += method_;
        data += ' ';
        data += url_;
        data += ' ';
        data += version_;
        data += "\r\n";
    } else {
        data += version_;
        data += ' ';
        appendNumber(data, statusCode_);
        data += ' ';
        data += description_;
        data += "\r\n";
    }
    for (const auto& field : fields_) {
        data += field.first;
        data += ": ";
        data += field.second;
        data += "\r\n";
    }
    data += "\r\n";
    data += body_;
    return data;
}

QByteArray NXHTTPMessage::reasonPhrase(int statusCode)
{
    switch (statusCode) {
#define NX_HTTP_REASON(number, name, text)                                                         \
    case number:                                                                                   \
        return QByteArrayLiteral(#text);
        HTTP_STATUS_MAP(NX_HTTP_REASON)
#undef NX_HTTP_REASON
    default:
        return QByteArray();
    }
}
