/*
 * Chooses the proxies for a URL, either from environment variables or from the text an
 * auto-configuration script answered. For the environment, the value is looked up by scheme, the
 * exclusion list is tested, and only then is the value parsed. An empty list means that no proxy
 * applies, while nullopt means that a value was set but could not be understood. Both ways split
 * hosts and ports with the same helper, whose port of -1 (none) or 0 (malformed) callers must test
 * before use.
 */
#include "httpclient/NXProxySettings.h"

#include "httpclient/NXIPAddress.h"

#include <QRegularExpression>

namespace {

QString variable(const QProcessEnvironment& environment, const char* lower)
{
    const QString name = QString::fromLatin1(lower);
    // The lower-case name wins; the upper-case one is asked when the first is missing or blank.
    QString value = environment.value(name).trimmed();
    if (value.isEmpty())
        value = environment.value(name.toUpper()).trimmed();
    return value;
}

int defaultPort(const QUrl& url)
{
    // Any scheme other than https counts as port 80.
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// "host[:port]" with the host possibly an IPv6 address in brackets; port -1 when none, 0 when
// malformed.
std::pair<QString, int> splitHostPort(const QString& text)
{
    QString host = text;
    QString port;
    // For "[::1]:8080" the bracket closes at index 4, so the port is the text from index 6 and the
    // host the three characters from index 1, "::1".
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return {QString(), 0};
        if (close + 1 < host.size()) {
            if (host[close + 1] != u':')
                return {QString(), 0};
            port = host.mid(close + 2);
        }
        host = host.mid(1, close - 1);
    } else if (host.count(u':') == 1) {
        // Reached with exactly one colon. A bare IPv6 address such as fe80::1 has more and stays
        // whole, without a port.
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
    }
    if (port.isNull())
        return {host, -1};
    bool ok = false;
    const int number = port.toInt(&ok);
    // Zero and numbers such as 70000 are reported as malformed, not as missing.
    if (!ok || number <= 0 || number > 65535)
        return {host, 0};
    return {host, number};
}

} // namespace

std::optional<NXProxySettings::Proxy> NXProxySettings::proxyFromValue(const QString& value)
{
    QString text = value.trimmed();
    QString scheme = QStringLiteral("http");
    // Without a scheme the value is taken as an HTTP proxy.
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    if (separator >= 0) {
        scheme = text.left(separator).toLower();
        text = text.mid(separator + 3);
    }
    Proxy proxy;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        proxy.type = HTTPType;
    else if (scheme == QLatin1String("socks") || scheme == QLatin1String("socks5")
             || scheme == QLatin1String("socks5h"))
        proxy.type = SOCKSType;
    else
        return std::nullopt;
    // Cut before the credentials are looked for, so a slash within a password has to be
    // percent-encoded.
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0)
        text.truncate(slash);
    // The last @ separates the host, so "u:p@ss@host" gives the password "p@ss".
    const qsizetype at = text.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userInfo = text.left(at);
        text = text.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(u':');
        // Decoded after the split, so an encoded colon stays part of the name. Without a colon,
        // left(-1) returns the whole text.
        proxy.username = QUrl::fromPercentEncoding(userInfo.left(colon).toUtf8());
        proxy.password = colon >= 0 ? QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8())
                                    : QString("");
    }
    const auto [host, port] = splitHostPort(text);
    if (host.isEmpty() || port == 0 || host.contains(QRegularExpression(QStringLiteral("[\\s/@]"))))
        return std::nullopt;
    proxy.host = host;
    // 1080 is the default for both kinds here, unlike in proxiesFromAutoConfigAnswer(), where HTTP
    // proxies get 80.
    proxy.port = port < 0 ? 1080 : port;
    return proxy;
}

bool NXProxySettings::bypasses(const QString& noProxy, const QString& host, int port)
{
    // Brought to one form before comparing: "Example.com." becomes "example.com", and an IPv6
    // address loses its brackets.
    QString name = host.toLower();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    while (name.endsWith(u'.'))
        name.chop(1);
    const std::optional<NXIPAddress> address = NXIPAddress::fromString(name);
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (QString entry : noProxy.toLower().split(separators, Qt::SkipEmptyParts)) {
        if (entry == QLatin1String("*"))
            return true;
        if (entry.contains(u'/')) {
            const auto subnet = NXIPAddress::subnetFromString(entry);
            if (address && subnet && address->isInSubnet(subnet->first, subnet->second))
                return true;
            continue;
        }
        const auto [entryHost, entryPort] = splitHostPort(entry);
        // An entry with a port holds for that port alone: "example.com:8080" does not exclude port
        // 443.
        if (entryPort == 0 || (entryPort > 0 && entryPort != port))
            continue;
        QString pattern = entryHost;
        // "*.example.com" and ".example.com" both end up as "example.com", so they cover the
        // domain itself too.
        if (pattern.startsWith(QLatin1String("*.")))
            pattern = pattern.mid(1);
        while (pattern.startsWith(u'.'))
            pattern = pattern.mid(1);
        while (pattern.endsWith(u'.'))
            pattern.chop(1);
        if (pattern.isEmpty())
            continue;
        // Addresses must be equal as a whole; the suffix rule below is for names.
        if (const std::optional<NXIPAddress> entryAddress = NXIPAddress::fromString(pattern)) {
            if (address && *entryAddress == *address)
                return true;
            continue;
        }
        if (name == pattern || name.endsWith(u'.' + pattern))
            return true;
    }
    return false;
}

std::optional<QList<NXProxySettings::Proxy>>
NXProxySettings::proxiesForURL(const QUrl& url, const QProcessEnvironment& environment)
{
    const QString scheme = url.scheme().toLower();
    QString value;
    if (scheme == QLatin1String("https"))
        value = variable(environment, "https_proxy");
    else if (scheme == QLatin1String("http"))
        value = variable(environment, "http_proxy");
    // Also the one source for schemes other than http and https.
    if (value.isEmpty())
        value = variable(environment, "all_proxy");
    if (value.isEmpty())
        return QList<Proxy>();
    // Tested before parsing, so a malformed proxy value does not matter to an excluded host.
    if (bypasses(variable(environment, "no_proxy"), url.host(), url.port(defaultPort(url))))
        return QList<Proxy>();
    std::optional<Proxy> proxy = proxyFromValue(value);
    if (!proxy)
        return std::nullopt;
    // The type follows the scheme of the requested URL, not the one written in the proxy's value.
    if (proxy->type == HTTPType && scheme == QLatin1String("https"))
        proxy->type = HTTPSType;
    return QList<Proxy> {*proxy};
}

std::optional<QList<NXProxySettings::Proxy>> NXProxySettings::proxiesForURL(const QUrl& url)
{
    // Only the variables read above: every request asks, and a copy of the whole environment
    // costs more than the rest of the choice.
    QProcessEnvironment environment;
    // Must list both spellings of each name the other overload asks for; one left out here would
    // seem unset.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    return proxiesForURL(url, environment);
}

QList<NXProxySettings::Proxy> NXProxySettings::proxiesFromAutoConfigAnswer(const QString& answer)
{
    QList<Proxy> proxies;
    // The script's order is kept: "PROXY a:8080; DIRECT" gives an HTTP proxy, then a direct
    // connection.
    for (const QString& piece : answer.split(u';')) {
        const QStringList words = piece.simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString kind = words[0].toUpper();
        Proxy proxy;
        if (kind == QLatin1String("DIRECT") && words.size() == 1) {
            proxy.type = NoneType;
            proxies.append(proxy);
            continue;
        }
        if (words.size() == 2) {
            const auto [host, port] = splitHostPort(words[1]);
            const bool socks = kind == QLatin1String("SOCKS") || kind == QLatin1String("SOCKS5");
            // A port of -1 passes and gets its default below; 0 is malformed.
            if (!host.isEmpty() && port != 0
                && (socks || kind == QLatin1String("PROXY") || kind == QLatin1String("HTTP"))) {
                proxy.type = socks ? SOCKSType : HTTPType;
                proxy.host = host;
                proxy.port = port > 0 ? port : (socks ? 1080 : 80);
            }
        }
        // A piece that was not understood is added as a default Proxy, so each non-empty piece has
        // its element.
        proxies.append(proxy);
    }
    return proxies;
}

QString NXProxySettings::authority(const QUrl& url)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return host + u':' + QString::number(url.port(defaultPort(url)));
}
