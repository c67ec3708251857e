// Fuzz target of what servers, proxies and the environment hand the HTTP client for
// authentication and proxies. The first byte chooses: a "WWW-Authenticate" value (read, the
// strongest challenge chosen and answered), a proxy auto-configuration script's answer, or a
// "no_proxy" list with a host and port (and the same text as a proxy setting).
#include "httpclient/NXHTTPAuthentication.h"
#include "httpclient/NXProxySettings.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

void challenges(const QString& text)
{
    const QList<NXHTTPAuthentication::Challenge> read = NXHTTPAuthentication::parseChallenges(text);
    if (read.size() > 64)
        std::abort();
    for (const NXHTTPAuthentication::Challenge& challenge : read) {
        if (challenge.scheme.isEmpty() || challenge.parameters.size() > 64)
            std::abort();
    }
    NXHTTPHeaders headers;
    headers.set(QStringLiteral("WWW-Authenticate"), text);
    const auto authentication = NXHTTPAuthentication::createFromResponse(headers, false);
    if (!authentication)
        return;
    const QString scheme = authentication->scheme();
    if (scheme != NXHTTPAuthentication::BasicScheme && scheme != NXHTTPAuthentication::DigestScheme
        && scheme != NXHTTPAuthentication::NTLMScheme)
        std::abort();
    const std::optional<QString> value = authentication->applyCredentials(
        NXHTTPAuthentication::credentials(QStringLiteral("user"), QStringLiteral("pass")),
        QStringLiteral("GET"), QStringLiteral("/path"));
    // Only Basic and Digest are answered (Digest may refuse when a value holds a line break or
    // NUL, which quoting cannot make safe), and text without line breaks gives a field without.
    const bool mayRefuse = scheme == NXHTTPAuthentication::DigestScheme && hasLineBreak(text);
    if (!mayRefuse && value.has_value() != (scheme != NXHTTPAuthentication::NTLMScheme))
        std::abort();
    if (value && !hasLineBreak(text) && hasLineBreak(*value))
        std::abort();
    authentication->updateFromResponse(headers);
    // A Basic answer challenged again was refused.
    if (scheme == NXHTTPAuthentication::BasicScheme
        && authentication->validity() != NXHTTPAuthentication::Validity::BadCredentials)
        std::abort();
}

void answer(const QString& text)
{
    for (const NXProxySettings::Proxy& proxy : NXProxySettings::proxiesFromAutoConfigAnswer(text)) {
        if (proxy.type.isEmpty() || proxy.type == NXProxySettings::NoneType)
            continue;
        if (proxy.host.isEmpty() || proxy.port <= 0 || proxy.port > 65535)
            std::abort();
    }
}

void noProxy(const QString& text)
{
    const QStringList parts = text.split(u'\n');
    const QString list = parts.value(0);
    const QString host = parts.value(1);
    const int port = parts.value(2).toInt();
    const bool bypassed = NXProxySettings::bypasses(list, host, port);
    if (list.split(u',').contains(QStringLiteral("*")) && !bypassed)
        std::abort();
    if (const auto proxy = NXProxySettings::proxyFromValue(list)) {
        if (proxy->host.isEmpty() || proxy->port <= 0 || proxy->port > 65535)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        challenges(text);
        break;
    case 1:
        answer(text);
        break;
    default:
        noProxy(text);
        break;
    }
    return 0;
}
