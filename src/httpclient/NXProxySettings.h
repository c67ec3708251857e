// NXProxySettings: the system's proxy settings, which on this desktop are the environment's
// "http_proxy", "https_proxy", "all_proxy" and "no_proxy" (each also in upper case), and the
// reading of a proxy auto-configuration script's answer.
#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

class NXProxySettings {
public:
    // Proxy kinds, as `proxyType` holds them. HTTPS is an HTTP proxy asked to tunnel (CONNECT).
    static inline const QString HTTPType = QStringLiteral("HTTP");
    static inline const QString HTTPSType = QStringLiteral("HTTPS");
    static inline const QString SOCKSType = QStringLiteral("SOCKS");
    static inline const QString AutoConfigurationURLType = QStringLiteral("AutoConfigurationURL");
    static inline const QString NoneType = QStringLiteral("None");

    struct Proxy {
        QString type;
        QString host;
        int32_t port = 0;
        // From the variable's "user:password@"; null when none.
        QString username;
        QString password;
        QUrl autoConfigurationURL;
        friend bool operator==(const Proxy&, const Proxy&) = default;
    };

    // The proxies to try for `url`, in order: an empty list goes direct. Nullopt when the variable
    // that applies names no proxy this client can use (no host, an unknown scheme, a bad port).
    static std::optional<QList<Proxy>> proxiesForURL(const QUrl& url,
                                                     const QProcessEnvironment& environment);
    // The same from this process's environment as it stands now.
    static std::optional<QList<Proxy>> proxiesForURL(const QUrl& url);

    // One variable's value: "[scheme://][user:password@]host[:port][/]". Schemes "http" (the
    // default) and "https" give an HTTP proxy, "socks", "socks5" and "socks5h" a SOCKS5 one; the
    // port defaults to 1080 as with curl.
    static std::optional<Proxy> proxyFromValue(const QString& value);

    // Whether a "no_proxy" list exempts the host: entries separated by commas or blanks; "*"
    // exempts every host; "name" and ".name" (and "*.name") match the name and every name below
    // it; an address or a block ("10.0.0.0/8", "fd00::/8") matches addresses in it; ":port" limits
    // an entry to that port. Case does not matter.
    static bool bypasses(const QString& noProxy, const QString& host, int port);

    // The entries of a script's answer ("PROXY a:1; SOCKS b:2; DIRECT"), in order; "DIRECT" is a
    // proxy of NoneType; an entry of a kind this client cannot use is a proxy without a type.
    static QList<Proxy> proxiesFromAutoConfigAnswer(const QString& answer);

    // "host:port" of the URL (its default port when it names none; IPv6 in brackets).
    static QString authority(const QUrl& url);
};
