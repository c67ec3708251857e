// Fuzz target of the Digest "Authorization" field the client writes: a user name, password,
// realm, nonce and request target from the input (split at byte 0x01). A field is written only
// when nothing in it can end a header line; the server's reader then takes back the very user
// name, realm, nonce and target, and its own arithmetic agrees with the answer.
#include "httpclient/NXHTTPAuthentication.h"
#include "httpclient/NXHTTPHeaders.h"
#include "httpserver/NXHTTPAuthenticationRequest.h"
#include "httpserver/NXHTTPDigest.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool breaksLine(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

QString quoted(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts
        = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\x01');
    if (parts.size() < 5)
        return 0;
    const QString user = QString::fromUtf8(parts[0]);
    const QString password = QString::fromUtf8(parts[1]);
    const QString realm = QString::fromUtf8(parts[2]);
    const QString nonce = QString::fromUtf8(parts[3]);
    const QString uri = QString::fromUtf8(parts[4]);

    NXHTTPHeaders headers;
    headers.set(QStringLiteral("WWW-Authenticate"),
                QStringLiteral("Digest realm=%1, nonce=%2, qop=\"auth\"")
                    .arg(quoted(realm), quoted(nonce)));
    const auto authentication = NXHTTPAuthentication::createFromResponse(headers, false);
    if (!authentication || authentication->scheme() != NXHTTPAuthentication::DigestScheme)
        return 0;
    NXHTTPAuthentication::setClientNonceForTesting(QStringLiteral("0a4f113b"));
    const std::optional<QString> field = authentication->applyCredentials(
        NXHTTPAuthentication::credentials(user, password), QStringLiteral("GET"), uri);
    if (!field)
        return 0;
    if (breaksLine(*field) || breaksLine(user))
        std::abort();
    if (field->size() > NXHTTPAuthenticationRequest::MaximumFieldLength)
        return 0;
    const auto read = NXHTTPAuthenticationRequest::fromAuthorizationField(*field);
    if (!read.isDigest() || read.username() != user || read.uri() != uri
        || read.realm() != authentication->realm() || !read.nonce() || !read.response())
        std::abort();
    const QString expected = NXHTTPDigest::expectedResponse(
        user, authentication->realm(), password, QStringLiteral("GET"), uri, *read.nonce(),
        read.nc().value_or(QString()), read.cnonce().value_or(QString()),
        read.qop().value_or(QString()));
    if (expected != *read.response())
        std::abort();
    return 0;
}
