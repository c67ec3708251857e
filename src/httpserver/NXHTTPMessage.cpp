// Request heads go through http-parser, fed whole lines (the server hands over a whole head at
// once) and stopped at the end of the head; the bytes of the head are bounded by the connection
// (100 lines of at most 8190 bytes), so the parser's own limit is raised to that once per process.
#include "httpserver/NXHTTPMessage.h"

#include "core/SpareBytes.h"

#include <http_parser.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <new>
#include <type_traits>
#include <mutex>

namespace {

constexpr uint32_t kMaximumHeadBytes = 100 * 8190;

// A head's texts hold no CR, LF or NUL, and a name no colon. Every byte is looked at, without a
// branch per byte.
bool isHeaderText(QByteArrayView text, bool isName = false)
{
    const char* bytes = text.data();
    const qsizetype size = text.size();
    unsigned char refused = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        refused |= static_cast<unsigned char>((c == '\r') | (c == '\n') | (c == '\0')
                                              | (isName & (c == ':')));
    }
    return refused == 0;
}

// A field name must be a token: no blanks, separators or controls ("Transfer-Encoding :" is not
// "Transfer-Encoding", and must not pass as a different field).
// The characters a token may hold, made once.
const std::array<bool, 256> tokenCharacters = [] {
    std::array<bool, 256> allowed {};
    for (int c = 33; c < 127; ++c)
        allowed[size_t(c)] = !std::strchr("()<>@,;:\\\"/[]?={}", c);
    return allowed;
}();

bool isToken(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (char c : name) {
        if (!tokenCharacters[static_cast<unsigned char>(c)])
            return false;
    }
    return true;
}

// A request target as text. Targets are nearly always ASCII (anything else travels
// percent-encoded): those are widened in place, without the UTF-8 decoder; the rest is decoded.
QString textOfTarget(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString::fromUtf8(bytes);
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80)
            return QString::fromUtf8(bytes);
        out[i] = byte;
    }
    return text;
}

// The text of a parsed target. A thread's requests mostly ask for the targets they asked for
// before (a client polls the same few paths): the text of the thread's last one is handed out
// again when the bytes are the same, instead of a new string per request.
QString parsedTargetText(QByteArrayView bytes)
{
    thread_local QString last;
    const qsizetype size = bytes.size();
    if (size > 0 && last.size() == size) {
        const char16_t* text = reinterpret_cast<const char16_t*>(last.constData());
        // The last text holds only ASCII, so a byte beyond ASCII never matches its character.
        qsizetype i = 0;
        while (i < size && text[i] == static_cast<unsigned char>(bytes[i]))
            ++i;
        if (i == size)
            return last;
    }
    QString text = textOfTarget(bytes);
    // Kept only when short and ASCII: a thread holds little, and each byte is its character.
    bool keep = size > 0 && size <= 256;
    for (qsizetype i = 0; keep && i < size; ++i)
        keep = static_cast<unsigned char>(bytes[i]) < 0x80;
    if (keep)
        last = text;
    return text;
}

QByteArray versionBytes(unsigned short major, unsigned short minor)
{
    if (major == 1 && minor == 1)
        return QByteArrayLiteral("HTTP/1.1");
    if (major == 1 && minor == 0)
        return QByteArrayLiteral("HTTP/1.0");
    return "HTTP/" + QByteArray::number(major) + '.' + QByteArray::number(minor);
}

// The methods and versions nearly every head carries, made once: a head's accessors hand out
// these shared texts instead of making a string per call.
struct CommonText {
    const char* bytes;
    QString text;
};

// The text of `bytes` when it is one of `common`, else one made from it. The bytes are compared
// as they are (these texts are ASCII): no string is made to compare.
template <size_t N>
QString sharedText(const CommonText (&common)[N], const QByteArray& bytes)
{
    for (const CommonText& candidate : common) {
        if (candidate.text.size() == bytes.size()
            && std::memcmp(candidate.bytes, bytes.constData(), size_t(bytes.size())) == 0)
            return candidate.text;
    }
    return QString::fromLatin1(bytes);
}

QString methodText(const QByteArray& bytes)
{
    static const CommonText common[] = {
        {"GET", QStringLiteral("GET")},       {"HEAD", QStringLiteral("HEAD")},
        {"POST", QStringLiteral("POST")},     {"PUT", QStringLiteral("PUT")},
        {"DELETE", QStringLiteral("DELETE")}, {"OPTIONS", QStringLiteral("OPTIONS")},
        {"PATCH", QStringLiteral("PATCH")},
    };
    return sharedText(common, bytes);
}

// A parsed method's bytes and text, shared by every request (the parser knows its methods by
// number).
struct MethodText {
    unsigned number;
    QByteArray bytes;
    QString text;
};

const MethodText& parsedMethod(unsigned number)
{
#define NX_HTTP_METHOD(number, name, text)                                                         \
    {number, QByteArrayLiteral(#text), QStringLiteral(#text)},
    static const MethodText methods[] = {HTTP_METHOD_MAP(NX_HTTP_METHOD)};
#undef NX_HTTP_METHOD
    static const MethodText unknown {~0u, QByteArray(), QString()};
    if (number < std::size(methods) && methods[number].number == number)
        return methods[number];
    for (const MethodText& method : methods) {
        if (method.number == number)
            return method;
    }
    return unknown;
}

QString versionText(const QByteArray& bytes)
{
    static const CommonText common[] = {
        {"HTTP/1.1", NXHTTPMessage::version1_1()},
        {"HTTP/1.0", NXHTTPMessage::version1_0()},
    };
    return sharedText(common, bytes);
}

// Decimal digits of a number, written backwards from the end of `digits`; returns the first.
char* writeNumber(char* end, uint64_t value, bool negative)
{
    char* at = end;
    do {
        *--at = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative)
        *--at = '-';
    return at;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    // ASCII letters fold here; a byte beyond ASCII goes to Qt's comparison, which folds Latin-1.
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        if ((x | y) >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        const unsigned lower = x | 0x20u;
        if (lower != (y | 0x20u) || lower < 'a' || lower > 'z')
            return false;
    }
    return true;
}

// What a "Connection" field's value (null when there is none) asks of the connection.
NXHTTPMessage::ConnectionAsk connectionAskOf(QByteArrayView value)
{
    using Ask = NXHTTPMessage::ConnectionAsk;
    if (value.isNull())
        return Ask::Nothing;
    for (char c : value) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Beyond ASCII, as text (case folding may map a letter to an ASCII one).
            const QString text = QString::fromUtf8(value);
            if (text.compare(QLatin1String("close"), Qt::CaseInsensitive) == 0)
                return Ask::Close;
            if (text.compare(QLatin1String("keep-alive"), Qt::CaseInsensitive) == 0)
                return Ask::KeepAlive;
            return Ask::Other;
        }
    }
    if (sameName(value, "close"))
        return Ask::Close;
    if (sameName(value, "keep-alive"))
        return Ask::KeepAlive;
    return Ask::Other;
}

// Room of a reply head for its status line and usual fields.
constexpr qsizetype kReplyHeadRoom = 320;

} // namespace

struct NXHTTPMessage::Parser {
    http_parser parser;
    bool lastWasValue = false;
    bool fed = false; // bytes were offered: the parser may hold some of a head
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

namespace {

// The request a thread keeps for its next emptyRequest, in its first state.
std::unique_ptr<NXHTTPMessage>& spareRequest()
{
    thread_local std::unique_ptr<NXHTTPMessage> spare;
    return spare;
}

} // namespace

void NXHTTPMessage::recycle(std::unique_ptr<NXHTTPMessage> request)
{
    if (!request)
        return;
    // The buffer of the received bytes goes to this thread's next read.
    platform::SpareBytes::giveBack(request->text_);
    std::unique_ptr<NXHTTPMessage>& spare = spareRequest();
    if (spare)
        return;
    // Emptied now: a kept request holds no received bytes or texts.
    NXHTTPMessage* const message = request.release();
    message->~NXHTTPMessage();
    spare.reset(::new (static_cast<void*>(message)) NXHTTPMessage);
}

std::unique_ptr<NXHTTPMessage> NXHTTPMessage::emptyRequest()
{
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { http_parser_set_max_header_size(kMaximumHeadBytes); });
    std::unique_ptr<NXHTTPMessage> message = std::move(spareRequest());
    if (!message)
        message.reset(new NXHTTPMessage);
    static_assert(sizeof(Parser) <= kParserStorage && alignof(Parser) <= 8
                  && std::is_trivially_destructible_v<Parser>);
    message->nameSizes_ = ~uint64_t(0);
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
            auto* self = static_cast<NXHTTPMessage*>(parser->data);
            self->addPiece(self->url_, at, length);
            return 0;
        };
        p.on_header_field = [](http_parser* parser, const char* at, size_t length) {
            auto* self = static_cast<NXHTTPMessage*>(parser->data);
            if (self->parser_->lastWasValue || self->fieldCount_ == 0)
                self->appendField(Field());
            self->parser_->lastWasValue = false;
            self->addPiece(self->field(self->fieldCount_ - 1).name, at, length);
            return 0;
        };
        p.on_header_value = [](http_parser* parser, const char* at, size_t length) {
            auto* self = static_cast<NXHTTPMessage*>(parser->data);
            self->parser_->lastWasValue = true;
            self->addPiece(self->field(self->fieldCount_ - 1).value, at, length);
            return 0;
        };
        p.on_headers_complete = [](http_parser* parser) {
            auto* self = static_cast<NXHTTPMessage*>(parser->data);
            if (!self->completeHead(parser->method, parser->http_major, parser->http_minor))
                return -1;
            // The connection reads the body itself; stop here.
            http_parser_pause(parser, 1);
            return 0;
        };
        return p;
    }();
    return settings;
}

bool NXHTTPMessage::completeHead(unsigned method, unsigned short major, unsigned short minor)
{
    uint64_t nameSizes = 0;
    QByteArrayView connection;
    for (uint32_t i = 0; i < fieldCount_; ++i) {
        const Span name = field(i).name;
        if (!isToken(view(name)))
            return false;
        nameSizes |= uint64_t(1) << std::min<uint32_t>(name.size, 63);
        if (name.size == 10 && connection.isNull() && sameName(view(name), "Connection")) {
            const QByteArrayView value = view(field(i).value);
            connection = value.isNull() ? QByteArrayView("", 0) : value;
        }
    }
    nameSizes_ = nameSizes;
    connectionAsk_ = connectionAskOf(connection);
    connectionAskNoted_ = true;
    headerComplete_ = true;
    // Shared texts for the method and the usual versions: none made per request.
    const MethodText& methodTexts = parsedMethod(method);
    // Moved in from copies: the shared texts are counted without a call out.
    method_ = QByteArray(methodTexts.bytes);
    methodText_ = QString(methodTexts.text);
    version_ = versionBytes(major, minor);
    const bool common = major == 1 && minor <= 1;
    versionText_ = !common ? versionText(version_)
        : minor == 1       ? QString(version1_1())
                           : QString(version1_0());
    urlText_ = parsedTargetText(view(url_));
    return true;
}

namespace {

// Bytes of a target in the plainest form: letters, digits and the marks an origin-form path
// and query hold ('#', blanks, quotes, brackets, controls and bytes beyond ASCII are not).
const std::array<bool, 256> plainTargetCharacters = [] {
    std::array<bool, 256> allowed {};
    for (int c = 0; c < 256; ++c)
        allowed[size_t(c)] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
            || (c >= 'a' && c <= 'z') || (c != 0 && std::strchr("-._~!$&'()*+,;=:@/?%", c));
    return allowed;
}();

// A plain field value's bytes: visible ASCII and the space (no tabs, controls or bytes beyond
// ASCII).
bool isPlainValueCharacter(char c) { return c >= 0x20 && c <= 0x7e; }

// The number of a method a plain head may carry, or -1.
int plainMethod(const char* bytes, size_t size)
{
    struct Method {
        const char* name;
        size_t size;
        int number;
    };
    static constexpr Method methods[] = {
        {"GET", 3, HTTP_GET},         {"POST", 4, HTTP_POST},       {"HEAD", 4, HTTP_HEAD},
        {"PUT", 3, HTTP_PUT},         {"DELETE", 6, HTTP_DELETE},   {"OPTIONS", 7, HTTP_OPTIONS},
        {"PATCH", 5, HTTP_PATCH},
    };
    for (const Method& method : methods) {
        if (method.size == size && std::memcmp(method.name, bytes, size) == 0)
            return method.number;
    }
    return -1;
}

// Names whose values the parser reads for itself (framing, upgrades): a head with one of them
// goes to the parser.
bool isParserMeaningfulName(QByteArrayView name)
{
    switch (name.size()) {
    case 7:
        return sameName(name, "Upgrade");
    case 14:
        return sameName(name, "Content-Length");
    case 16:
        return sameName(name, "Proxy-Connection");
    case 17:
        return sameName(name, "Transfer-Encoding");
    default:
        return false;
    }
}

// Plain heads longer than this go to the parser (its own limit is far above).
constexpr qsizetype kPlainHeadMaximum = 8192;
// Fields a plain head holds at most (read before they are kept).
constexpr uint32_t kPlainFieldsMaximum = 32;

} // namespace

// Nearly every client sends heads of one plain form: a known method, an origin-form target,
// HTTP/1.0 or 1.1, fields of token names with plain values after one optional run of spaces,
// no framing or upgrade field, CRLF line ends, and nothing before the request line.
// Those are read here, as the parser would read them, for a small part of its cost; anything
// else (or anything doubtful) goes to the parser.
bool NXHTTPMessage::readPlainHead(qsizetype from, qsizetype length, qsizetype* end)
{
    if (length > kPlainHeadMaximum)
        return false;
    const char* const base = text_.constData();
    const char* at = base + from;
    const char* const stop = at + length;
    const auto rest = [&] { return stop - at; };

    const char* const methodEnd =
        static_cast<const char*>(std::memchr(at, ' ', size_t(std::min<qsizetype>(rest(), 8))));
    if (!methodEnd)
        return false;
    const int method = plainMethod(at, size_t(methodEnd - at));
    if (method < 0)
        return false;
    at = methodEnd + 1;

    const char* const target = at;
    if (at == stop || *at != '/')
        return false;
    while (at < stop && plainTargetCharacters[static_cast<unsigned char>(*at)])
        ++at;
    // The space, then the version and its CRLF.
    if (rest() < 11 || *at != ' ')
        return false;
    const Span url{uint32_t(target - base), uint32_t(at - target)};
    ++at;
    if (std::memcmp(at, "HTTP/1.", 7) != 0 || (at[7] != '0' && at[7] != '1') || at[8] != '\r'
        || at[9] != '\n')
        return false;
    const auto minor = static_cast<unsigned short>(at[7] - '0');
    at += 10;

    Field fields[kPlainFieldsMaximum];
    uint32_t count = 0;
    for (;;) {
        if (rest() < 2)
            return false;
        if (at[0] == '\r') {
            if (at[1] != '\n')
                return false;
            at += 2;
            break;
        }
        if (count == kPlainFieldsMaximum)
            return false;
        const char* const name = at;
        while (at < stop && tokenCharacters[static_cast<unsigned char>(*at)])
            ++at;
        if (at == name || at == stop || *at != ':')
            return false;
        const Span nameSpan{uint32_t(name - base), uint32_t(at - name)};
        if (isParserMeaningfulName(view(nameSpan)))
            return false;
        ++at;
        while (at < stop && *at == ' ')
            ++at;
        const char* const value = at;
        while (at < stop && isPlainValueCharacter(*at))
            ++at;
        // An empty value or one ending in blanks: the parser's reading of those is its own.
        if (at == value || at[-1] == ' ' || rest() < 2 || at[0] != '\r' || at[1] != '\n')
            return false;
        fields[count++] = Field{nameSpan, Span{uint32_t(value - base), uint32_t(at - value)}};
        at += 2;
    }

    url_ = url;
    for (uint32_t i = 0; i < count; ++i)
        appendField(fields[i]);
    completeHead(unsigned(method), 1, minor);
    // Where the parser stops at the end of a head: on its last byte, the empty line's LF.
    *end = at - 1 - base;
    return true;
}

NXHTTPMessage::NXHTTPMessage(int statusCode, const QByteArray& description,
                             const QByteArray& version, const QString& versionText,
                             qsizetype room, std::span<const ServerField> fields)
    : isRequest_(false)
    , serialised_(true)
    , statusCode_(statusCode)
    , versionText_(versionText)
    , version_(version)
    , description_(description)
{
    // The status line and the first fields written at once into room for the whole head.
    char digits[24];
    const uint64_t value = statusCode < 0 ? 0u - unsigned(statusCode) : unsigned(statusCode);
    const char* number = writeNumber(digits + sizeof digits, value, statusCode < 0);
    const auto numberSize = qsizetype(digits + sizeof digits - number);
    const qsizetype lineSize = version.size() + 1 + numberSize + 1 + description.size() + 2;
    qsizetype fieldsSize = 0;
    for (const ServerField& field : fields)
        fieldsSize += field.name.size() + 2 + field.value.size() + 2;
    const qsizetype capacity = kReplyHeadRoom + lineSize + fieldsSize + room;
    platform::SpareBytes::takeInto(text_, capacity);
    text_.reserve(capacity);
    platform::SpareBytes::resizeWithinRoom(text_, lineSize + fieldsSize);
    char* const start = text_.data_ptr().data();
    char* at = start;
    const auto put = [&at](const char* bytes, qsizetype size) {
        if (size > 0)
            std::memcpy(at, bytes, size_t(size));
        at += size;
    };
    put(version.constData(), version.size());
    *at++ = ' ';
    put(number, numberSize);
    *at++ = ' ';
    put(description.constData(), description.size());
    *at++ = '\r';
    *at++ = '\n';
    for (const ServerField& field : fields) {
        assert(!field.name.isEmpty() && isHeaderText(field.name, true)
               && isHeaderText(field.value));
        assert(headerFieldView(field.name).isNull());
        Field added;
        added.name = Span{uint32_t(at - start), uint32_t(field.name.size())};
        put(field.name.data(), field.name.size());
        *at++ = ':';
        *at++ = ' ';
        added.value = Span{uint32_t(at - start), uint32_t(field.value.size())};
        put(field.value.data(), field.value.size());
        *at++ = '\r';
        *at++ = '\n';
        appendField(added);
    }
}

std::unique_ptr<NXHTTPMessage> NXHTTPMessage::request(const QString& method, const QString& url,
                                                      const QString& version)
{
    std::unique_ptr<NXHTTPMessage> message(new NXHTTPMessage);
    message->serialised_ = true;
    message->method_ = method.toUtf8();
    message->version_ = version.toUtf8();
    const QByteArray target = url.toUtf8();
    QByteArray& text = message->text_;
    text.reserve(kReplyHeadRoom + message->method_.size() + target.size()
                 + message->version_.size());
    text += message->method_;
    text += ' ';
    message->url_ = message->appendText(target);
    text += ' ';
    text += message->version_;
    text += "\r\n";
    message->urlText_ = QString::fromUtf8(target);
    message->setTexts();
    return message;
}

std::unique_ptr<NXHTTPMessage> NXHTTPMessage::response(int statusCode, const QString& description,
                                                       const QString& version)
{
    const QByteArray versionData
        = version == version1_1() ? QByteArrayLiteral("HTTP/1.1") : version.toUtf8();
    return std::unique_ptr<NXHTTPMessage>(new NXHTTPMessage(
        statusCode, description.isNull() ? reasonPhrase(statusCode) : description.toUtf8(),
        versionData, versionText(versionData), 0));
}

NXHTTPMessage NXHTTPMessage::responseHead(int statusCode, qsizetype bodyRoom,
                                          std::span<const ServerField> fields)
{
    return NXHTTPMessage(statusCode, reasonPhrase(statusCode), QByteArrayLiteral("HTTP/1.1"),
                         version1_1(), bodyRoom, fields);
}

bool NXHTTPMessage::saveTo(Snapshot& snapshot) const
{
    if (isRequest_ || !serialised_ || !body_.isEmpty() || fieldCount_ > kFieldsInPlace)
        return false;
    snapshot.saved_ = true;
    snapshot.statusCode_ = statusCode_;
    // A copy of the bytes, in the snapshot's own storage when it has the room: this head's
    // buffer goes to the socket.
    snapshot.text_.resize(text_.size());
    std::memcpy(snapshot.text_.data(), text_.constData(), size_t(text_.size()));
    snapshot.version_ = version_;
    snapshot.versionText_ = versionText_;
    snapshot.description_ = description_;
    snapshot.fieldCount_ = fieldCount_;
    snapshot.nameSizes_ = nameSizes_;
    std::copy_n(fieldsInPlace_, fieldCount_, snapshot.fields_);
    return true;
}

NXHTTPMessage NXHTTPMessage::responseHead(const Snapshot& snapshot, qsizetype bodyRoom)
{
    assert(!snapshot.isEmpty());
    return NXHTTPMessage(snapshot, bodyRoom);
}

NXHTTPMessage::NXHTTPMessage(const Snapshot& snapshot, qsizetype room)
    : isRequest_(false)
    , serialised_(true)
    , statusCode_(snapshot.statusCode_)
    , versionText_(snapshot.versionText_)
    , version_(snapshot.version_)
    , description_(snapshot.description_)
    , fieldCount_(snapshot.fieldCount_)
    , nameSizes_(snapshot.nameSizes_)
{
    const qsizetype size = snapshot.text_.size();
    const qsizetype capacity = kReplyHeadRoom + size + room;
    platform::SpareBytes::takeInto(text_, capacity);
    text_.reserve(capacity);
    platform::SpareBytes::resizeWithinRoom(text_, size);
    std::memcpy(text_.data_ptr().data(), snapshot.text_.constData(), size_t(size));
    std::copy_n(snapshot.fields_, fieldCount_, fieldsInPlace_);
}

NXHTTPMessage::~NXHTTPMessage() = default;

void NXHTTPMessage::appendFieldBeyond(const Field& added)
{
    fieldsBeyond_.push_back(added);
    ++fieldCount_;
}

void NXHTTPMessage::removeField(uint32_t index)
{
    for (uint32_t i = index; i + 1 < fieldCount_; ++i)
        field(i) = field(i + 1);
    --fieldCount_;
    if (fieldCount_ >= kFieldsInPlace)
        fieldsBeyond_.pop_back();
}

template <typename F>
void NXHTTPMessage::forEachSpan(F&& f)
{
    f(url_);
    for (uint32_t i = 0; i < fieldCount_; ++i) {
        f(field(i).name);
        f(field(i).value);
    }
}

NXHTTPMessage::Span NXHTTPMessage::appendText(QByteArrayView bytes)
{
    const Span span{uint32_t(text_.size()), uint32_t(bytes.size())};
    text_.append(bytes.data(), bytes.size());
    return span;
}

void NXHTTPMessage::ownText()
{
    shared_ = false;
    QByteArray own;
    qsizetype size = url_.size;
    for (uint32_t i = 0; i < fieldCount_; ++i)
        size += field(i).name.size + field(i).value.size;
    if (size == 0) {
        // Nothing kept yet (only empty lines so far): nothing to copy.
        text_ = QByteArray();
        url_ = Span();
        return;
    }
    own.reserve(size);
    const QByteArray old = std::move(text_);
    text_ = std::move(own);
    const auto copy = [&](Span& span) {
        const QByteArrayView bytes(old.constData() + span.at, span.size);
        span = appendText(bytes);
    };
    forEachSpan(copy);
}

void NXHTTPMessage::addPiece(Span& span, const char* at, size_t length)
{
    if (length == 0)
        return;
    if (shared_) {
        // Parsed in place: the piece lies in text_.
        const auto position = uint32_t(at - text_.constData());
        if (span.size == 0) {
            span = Span{position, uint32_t(length)};
            return;
        }
        if (span.at + span.size == position) {
            span.size += uint32_t(length);
            return;
        }
        // A piece apart from the rest of its text (a folded line): the texts become our own.
        ownText();
    }
    if (span.size != 0 && span.at + span.size != uint32_t(text_.size())) {
        // Not at the end (the head changed in between): the text moves there first.
        const QByteArray bytes(text_.constData() + span.at, span.size);
        span = appendText(bytes);
    }
    if (span.size == 0)
        span.at = uint32_t(text_.size());
    text_.append(at, qsizetype(length));
    span.size += uint32_t(length);
}

void NXHTTPMessage::replaceText(Span& span, QByteArrayView bytes)
{
    // The bytes may be a view of this head.
    const QByteArray copy = bytes.data() >= text_.constData()
            && bytes.data() < text_.constData() + text_.size()
        ? bytes.toByteArray()
        : QByteArray();
    const QByteArrayView replacement = copy.isNull() ? bytes : QByteArrayView(copy);
    const uint32_t end = span.at + span.size;
    const auto delta = int64_t(replacement.size()) - int64_t(span.size);
    text_.replace(span.at, span.size, replacement);
    Span* const target = &span;
    forEachSpan([&](Span& other) {
        if (&other != target && other.at >= end && (other.size != 0 || other.at > target->at))
            other.at = uint32_t(int64_t(other.at) + delta);
    });
    span.size = uint32_t(replacement.size());
}

void NXHTTPMessage::eraseText(uint32_t at, uint32_t size)
{
    text_.remove(at, size);
    forEachSpan([&](Span& other) {
        if (other.at >= at + size)
            other.at -= size;
    });
}

bool NXHTTPMessage::appendData(const QByteArray& data)
{
    return appendData(data, 0, data.size());
}

bool NXHTTPMessage::appendData(const QByteArray& data, qsizetype from, qsizetype length,
                               qsizetype* stoppedAt)
{
    if (failed_ || !parser_)
        return false;
    from = qBound(qsizetype(0), from, data.size());
    length = qBound(qsizetype(0), length, data.size() - from);
    if (stoppedAt)
        *stoppedAt = from;
    if (headerComplete_ || length == 0)
        return true;
    const bool sameBuffer = shared_ && data.constData() == text_.constData()
        && data.size() == text_.size();
    if (!sameBuffer) {
        if (shared_)
            ownText();
        // A buffer of the caller's own (not a view of someone else's bytes) is kept as it is,
        // unless texts of an earlier one are kept already.
        // (Views made with fromRawData and literals report no capacity.)
        const bool owning = data.capacity() >= data.size() && data.capacity() > 0;
        const bool nothingKept = url_.size == 0 && fieldCount_ == 0;
        if (owning && nothingKept && data.size() < qsizetype(UINT32_MAX)) {
            text_ = data;
            shared_ = true;
        }
    }
    Parser& p = *parser_;
    if (!p.fed) {
        p.fed = true;
        // A whole plain head in the kept buffer, as a server is nearly always sent: read here.
        qsizetype end = 0;
        if (shared_ && data.constData() == text_.constData() && readPlainHead(from, length, &end)) {
            if (stoppedAt)
                *stoppedAt = end;
            return true;
        }
    }
    const size_t parsed = http_parser_execute(&p.parser, &requestSettings(),
                                              data.constData() + from, size_t(length));
    const auto error = HTTP_PARSER_ERRNO(&p.parser);
    if (stoppedAt)
        *stoppedAt = from + qsizetype(parsed);
    if (headerComplete_)
        return true;
    if (error != HPE_OK || parsed != size_t(length)) {
        failed_ = true;
        return false;
    }
    return true;
}

void NXHTTPMessage::setTexts()
{
    methodText_ = method_.isNull() ? QString() : methodText(method_);
    versionText_ = version_.isNull() ? QString() : versionText(version_);
}

const QString& NXHTTPMessage::version() const
{
    return versionText_;
}

const QString& NXHTTPMessage::method() const
{
    return methodText_;
}

QString NXHTTPMessage::url() const
{
    if (isRequest_ && !headerComplete_ && parser_)
        return QString();
    // Decoded once when the head was made or completed.
    if (!urlText_.isNull() || !isRequest_)
        return urlText_;
    return QString::fromUtf8(view(url_));
}

QList<QPair<QString, QString>> NXHTTPMessage::allHeaderFields() const
{
    QList<QPair<QString, QString>> fields;
    fields.reserve(fieldCount_);
    for (uint32_t i = 0; i < fieldCount_; ++i) {
        const QByteArrayView name = view(field(i).name);
        fields.append({QString::fromLatin1(name), QString::fromUtf8(view(field(i).value))});
    }
    return fields;
}

QString NXHTTPMessage::headerField(const QString& name) const
{
    for (uint32_t i = 0; i < fieldCount_; ++i) {
        const QByteArrayView fieldName = view(field(i).name);
        if (QLatin1StringView(fieldName.data(), fieldName.size())
                .compare(name, Qt::CaseInsensitive)
            == 0) {
            const QByteArrayView value = view(field(i).value);
            return value.isEmpty() ? QString(QLatin1StringView("")) : QString::fromUtf8(value);
        }
    }
    return QString();
}

QByteArrayView NXHTTPMessage::findFieldView(QByteArrayView name) const
{
    for (uint32_t i = 0; i < fieldCount_; ++i) {
        if (sameName(view(field(i).name), name)) {
            const QByteArrayView value = view(field(i).value);
            return value.isNull() ? QByteArrayView("", 0) : value;
        }
    }
    return QByteArrayView();
}

NXHTTPMessage::ConnectionAsk NXHTTPMessage::lookUpConnectionAsk() const
{
    return connectionAskOf(headerFieldView("Connection"));
}

QList<QByteArray> NXHTTPMessage::findFieldValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (uint32_t i = 0; i < fieldCount_; ++i) {
        if (sameName(view(field(i).name), name))
            values.append(QByteArray(view(field(i).value).data(), field(i).value.size));
    }
    return values;
}

bool NXHTTPMessage::setHeaderField(const QString& name, const QString& value)
{
    return setHeaderFieldBytes(name.toUtf8(), value.toUtf8());
}

bool NXHTTPMessage::setHeaderField(const QByteArray& name, const QByteArray& value)
{
    return setHeaderFieldBytes(name, value);
}

bool NXHTTPMessage::setHeaderFieldNumber(QByteArrayView name, uint64_t value)
{
    // Digits need no look; the name does.
    if (name.isEmpty() || !isHeaderText(name, true))
        return false;
    setServerHeaderFieldNumber(name, value);
    return true;
}

bool NXHTTPMessage::setHeaderFieldBytes(QByteArrayView name, QByteArrayView value)
{
    if (name.isEmpty() || !isHeaderText(name, true) || !isHeaderText(value))
        return false;
    replaceField(name, value);
    return true;
}

void NXHTTPMessage::setServerHeaderField(QByteArrayView name, QByteArrayView value)
{
    assert(!name.isEmpty() && isHeaderText(name, true) && isHeaderText(value));
    replaceField(name, value);
}

void NXHTTPMessage::setServerHeaderFieldNumber(QByteArrayView name, uint64_t value)
{
    assert(!name.isEmpty() && isHeaderText(name, true));
    char digits[24];
    const char* first = writeNumber(digits + sizeof digits, value, false);
    replaceField(name, QByteArrayView(first, digits + sizeof digits - first));
}

void NXHTTPMessage::replaceField(QByteArrayView name, QByteArrayView value)
{
    connectionAskNoted_ = false;
    if (shared_)
        ownText();
    for (uint32_t i = 0; i < fieldCount_; ++i) {
        if (!sameName(view(field(i).name), name))
            continue;
        replaceText(field(i).value, value);
        // Later duplicates go, so the field is there once.
        for (uint32_t later = i + 1; later < fieldCount_;) {
            if (!sameName(view(field(later).name), name)) {
                ++later;
                continue;
            }
            if (serialised_) {
                // Its whole line: name, ": ", value, CRLF.
                const Field gone = field(later);
                eraseText(gone.name.at, gone.value.at + gone.value.size + 2 - gone.name.at);
            }
            removeField(later);
        }
        return;
    }
    // Views of this head's own bytes stay valid while the text grows.
    const auto inText = [this](QByteArrayView bytes) {
        return bytes.data() >= text_.constData() && bytes.data() < text_.constData() + text_.size();
    };
    if (!inText(name) && !inText(value)) {
        appendFieldText(name, value);
        return;
    }
    const QByteArray nameCopy = name.toByteArray();
    const QByteArray valueCopy = value.toByteArray();
    appendFieldText(nameCopy, valueCopy);
}

void NXHTTPMessage::appendFieldText(QByteArrayView name, QByteArrayView value)
{
    // One copy into room made at once (a reply head has it reserved).
    const qsizetype separator = serialised_ ? 2 : 0;
    const auto start = uint32_t(text_.size());
    text_.resize(start + name.size() + separator + value.size() + separator);
    char* at = text_.data() + start;
    std::memcpy(at, name.data(), size_t(name.size()));
    at += name.size();
    if (serialised_) {
        *at++ = ':';
        *at++ = ' ';
    }
    if (!value.isEmpty())
        std::memcpy(at, value.data(), size_t(value.size()));
    at += value.size();
    if (serialised_) {
        *at++ = '\r';
        *at++ = '\n';
    }
    Field added;
    added.name = Span{start, uint32_t(name.size())};
    added.value = Span{uint32_t(start + name.size() + separator), uint32_t(value.size())};
    appendField(added);
}

QByteArray NXHTTPMessage::messageData() const
{
    if (serialised_) {
        // One allocation, with room left for a small body the caller may append.
        QByteArray data;
        data.reserve(text_.size() + 2 + body_.size() + 256);
        data += text_;
        data += "\r\n";
        data += body_;
        return data;
    }
    const QByteArrayView url = view(url_);
    qsizetype size = 16 + method_.size() + url.size() + version_.size() + body_.size();
    for (uint32_t i = 0; i < fieldCount_; ++i)
        size += field(i).name.size + field(i).value.size + 4;
    QByteArray data;
    data.reserve(size + 256);
    data += method_;
    data += ' ';
    data += url;
    data += ' ';
    data += version_;
    data += "\r\n";
    for (uint32_t i = 0; i < fieldCount_; ++i) {
        data += view(field(i).name);
        data += ": ";
        data += view(field(i).value);
        data += "\r\n";
    }
    data += "\r\n";
    data += body_;
    return data;
}

QByteArray NXHTTPMessage::takeMessageData()
{
    if (!serialised_)
        return messageData();
    // The blank line and the body into the room the head keeps (no growth for a small body).
    char* const at = growWithinRoom(text_, 2 + body_.size());
    at[0] = '\r';
    at[1] = '\n';
    if (!body_.isEmpty())
        std::memcpy(at + 2, body_.constData(), size_t(body_.size()));
    QByteArray data = std::move(text_);
    text_ = QByteArray();
    url_ = Span();
    fieldCount_ = 0;
    fieldsBeyond_.clear();
    body_ = QByteArray();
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
