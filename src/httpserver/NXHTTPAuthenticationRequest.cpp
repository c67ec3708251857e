/*
 * Parses the text of an "Authorization" field and leaves checking the credentials to the caller.
 * fromAuthorizationField() chooses the scheme by its prefix: Basic text is kept still encoded,
 * while a Digest list goes through readDigestParameters(). That method collects the pairs in a map
 * and fills the members only after the whole list has proved well formed, so a rejected list
 * leaves every parameter unset.
 */
#include "httpserver/NXHTTPAuthenticationRequest.h"

#include <map>

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

NXHTTPAuthenticationRequest
NXHTTPAuthenticationRequest::fromAuthorizationField(const QString& value)
{
    NXHTTPAuthenticationRequest request;
    // Checked before any parsing, which bounds the work and memory one field can cost.
    if (value.size() > MaximumFieldLength)
        return request;
    if (value.size() > 5 && value.startsWith(QLatin1String("Basic "), Qt::CaseInsensitive)) {
        request.isBasic_ = true;
        request.base64Credentials_ = value.mid(6).trimmed();
    } else if (value.size() > 6
               && value.startsWith(QLatin1String("Digest "), Qt::CaseInsensitive)) {
        // The prefix match guarantees at least seven characters, as sliced() requires. The flag
        // stays off when the list is malformed.
        request.isDigest_ = request.readDigestParameters(QStringView(value).sliced(7));
    }
    return request;
}

// A comma-separated list of name=value pairs; names are whole words compared without case, values
// are tokens or quoted strings with backslash escapes. A malformed list reads as no Digest answer.
bool NXHTTPAuthenticationRequest::readDigestParameters(QStringView list)
{
    std::map<QString, QString> parameters;
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < list.size() && isBlank(list[at]))
            ++at;
    };
    for (;;) {
        skipBlanks();
        // Empty elements (",,") are allowed by the list syntax.
        if (at < list.size() && list[at] == u',') {
            ++at;
            continue;
        }
        if (at == list.size())
            break;
        const qsizetype nameStart = at;
        while (at < list.size() && list[at] != u'=' && list[at] != u',' && !isBlank(list[at]))
            ++at;
        const QString name = list.sliced(nameStart, at - nameStart).toString().toLower();
        skipBlanks();
        // A name must be followed by "=", with blanks allowed between them; a bare word such as
        // "auth" rejects the whole list.
        if (name.isEmpty() || at == list.size() || list[at] != u'=')
            return false;
        ++at;
        skipBlanks();
        QString value;
        if (at < list.size() && list[at] == u'"') {
            ++at;
            bool closed = false;
            while (at < list.size()) {
                const QChar c = list[at++];
                if (c == u'"') {
                    closed = true;
                    break;
                }
                // The backslash is dropped and the next character taken literally, so an escaped
                // quote does not end the value: "a\"b" reads as a"b.
                if (c == u'\\' && at < list.size())
                    value.append(list[at++]);
                else
                    value.append(c);
            }
            if (!closed)
                return false;
        } else {
            const qsizetype valueStart = at;
            while (at < list.size() && list[at] != u',' && !isBlank(list[at]))
                ++at;
            value = list.sliced(valueStart, at - valueStart).toString();
        }
        // A name given twice is ambiguous.
        if (!parameters.emplace(name, value).second)
            return false;
        // Only a comma or the end may follow a value, so "nc=1 qop=auth" is rejected.
        skipBlanks();
        if (at < list.size() && list[at] != u',')
            return false;
    }
    // Keeps an absent name (nullopt) apart from one given with an empty value. Names not asked for
    // below are ignored.
    const auto take = [&parameters](const char* name) -> std::optional<QString> {
        const auto it = parameters.find(QString::fromLatin1(name));
        if (it == parameters.end())
            return std::nullopt;
        return it->second;
    };
    username_ = take("username");
    realm_ = take("realm");
    nonce_ = take("nonce");
    uri_ = take("uri");
    qop_ = take("qop");
    nc_ = take("nc");
    cnonce_ = take("cnonce");
    response_ = take("response");
    return true;
}
