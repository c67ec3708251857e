/*
 * Parses one header field of a part, such as Content-Disposition: form-data; name="a", into a
 * name, a value and a map of parameters. fromData cuts the bytes at the first colon and at the
 * first semicolon after it, then hands the rest to parseParams, which finds each parameter and
 * leaves unquoting to extractValue. Names must be ASCII, while values are decoded with the given
 * encoding. A bad name, value or parameter list loses the whole field, but a parameter whose value
 * cannot be extracted is left out alone.
 */
#include "httpserver/NXMultipartMessageHeaderField.h"

#include "log/NXLogReport.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

constexpr int kNXLogSourceLevel = NXLogLevelWarning;

// Blanks, and the line ends of a field folded onto several lines.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

qsizetype skipBlanks(QByteArrayView bytes, qsizetype from)
{
    while (from < bytes.size() && isBlank(bytes[from]))
        ++from;
    return from;
}

std::optional<QString> decoded(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    // Stateless makes an incomplete sequence at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    // Decoding is lazy: the conversion to QString does the work, so hasError means something only
    // after it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> ascii(QByteArrayView bytes)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // the test.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    return QString::fromLatin1(bytes);
}

// A parameter's value: unquoted, decoded, backslash escapes removed; nullopt for an empty value,
// a lone quote or bytes that do not decode.
std::optional<QString> extractValue(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    if (bytes.isEmpty())
        return std::nullopt;
    if (bytes.front() == '"') {
        // A lone quote would give a length of -1 below. Two quotes give an empty value, which is
        // accepted, unlike no bytes at all.
        if (bytes.size() < 2)
            return std::nullopt;
        bytes = bytes.sliced(1, bytes.size() - 2);
    }
    const auto text = decoded(bytes, encoding);
    if (!text)
        return std::nullopt;
    QString value;
    value.reserve(text->size());
    for (qsizetype index = 0; index < text->size(); ++index) {
        // The character after a backslash is copied without being examined, so two backslashes
        // become one; a final backslash is kept.
        if (text->at(index) == u'\\' && index + 1 < text->size())
            ++index;
        value.append(text->at(index));
    }
    return value;
}

} // namespace

std::optional<NXMultipartMessageHeaderField>
NXMultipartMessageHeaderField::fromData(QByteArrayView data, QStringConverter::Encoding encoding)
{
    const qsizetype colon = data.indexOf(':');
    if (colon < 0) {
        NX_LOG_ERROR("NXMultipartFormDataParser: Bad format.No colon in field header.");
        return std::nullopt;
    }
    NXMultipartMessageHeaderField field;
    const auto name = ascii(data.first(colon));
    if (!name) {
        NX_LOG_ERROR("NXMultipartFormDataParser: Bad MIME header name.");
        return std::nullopt;
    }
    field.name_ = *name;
    const QByteArrayView rest = data.sliced(skipBlanks(data, colon + 1));
    const qsizetype semicolon = rest.indexOf(';');
    const auto value = decoded(semicolon < 0 ? rest : rest.first(semicolon), encoding);
    if (!value) {
        NX_LOG_ERROR("NXMultipartFormDataParser: Bad MIME header value for header name: '%@'",
                     field.name_);
        return std::nullopt;
    }
    field.value_ = *value;
    if (semicolon < 0)
        return field;
    const QByteArrayView params = rest.sliced(skipBlanks(rest, semicolon + 1));
    if (!field.parseParams(params, encoding)) {
        NX_LOG_ERROR("NXMultipartFormDataParser: Bad params for header with name '%@' and value "
                     "'%@'",
                     field.name_, field.value_);
        NX_LOG_ERROR("NXMultipartFormDataParser: Params str: %@", QString::fromLatin1(params));
        return std::nullopt;
    }
    return field;
}

// Scans the bytes once, with quotes hiding "=" and ";". In name="a"; filename="x;y" the "=" at 4
// sets valueStart to 5, the ";" at 8 ends the value and the next name starts at 10; the ";"
// between x and y is passed over.
bool NXMultipartMessageHeaderField::parseParams(QByteArrayView bytes,
                                                QStringConverter::Encoding encoding)
{
    bool inQuotes = false;
    bool haveName = false;
    qsizetype nameStart = 0;
    qsizetype valueStart = 0;
    QString name;
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        const char c = bytes[index];
        if (c == '"' && (index == 0 || bytes[index - 1] != '\\')) {
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes)
            continue;
        if (c == '=') {
            // A second "=" before the value ended.
            if (haveName)
                return false;
            const auto text = ascii(bytes.sliced(nameStart, index - nameStart));
            if (!text)
                return false;
            name = *text;
            haveName = true;
            valueStart = index + 1;
        } else if (c == ';') {
            if (!haveName) {
                NX_LOG_ERROR("NXMultipartFormDataParser: Unexpected ';' when parsing header");
                return false;
            }
            if (const auto value
                = extractValue(bytes.sliced(valueStart, index - valueStart), encoding))
                params_.insert(name, *value);
            else
                NX_LOG_WARN("NXMultipartFormDataParser: Failed to exctract paramValue for key %@ "
                            "in header %@",
                            name, name_);
            haveName = false;
            nameStart = skipBlanks(bytes, index + 1);
            // One less, because the loop's increment then lands on the first character of the
            // name.
            index = nameStart - 1;
        }
    }
    if (inQuotes)
        NX_LOG_WARN("NXMultipartFormDataParser: unterminated quote in header %@", name_);
    // A last parameter without a ";" after it is stored here. After a trailing ";" haveName is
    // false and nothing is left to do.
    if (haveName) {
        if (const auto value = extractValue(bytes.sliced(valueStart), encoding))
            params_.insert(name, *value);
        else
            NX_LOG_ERROR("NXMultipartFormDataParser: Failed to exctract paramValue for key %@ in "
                         "header %@",
                         name, name_);
    }
    return true;
}

QString NXMultipartMessageHeaderField::description() const
{
    QStringList pairs;
    // QMap iterates in key order, so the pairs may not follow the order of the header.
    for (auto it = params_.cbegin(); it != params_.cend(); ++it)
        pairs.append(it.key() + QStringLiteral(" = ") + it.value());
    return QStringLiteral("%1:%2\n params: {%3}")
        .arg(name_, value_, pairs.join(QStringLiteral("; ")));
}
