// NXProxyAutoConfig: runs a proxy auto-configuration script's FindProxyForURL(url, host) in an
// interpreter of its own, with the standard script functions (isPlainHostName, dnsDomainIs,
// localHostOrDomainIs, isResolvable, isInNet, dnsResolve, myIpAddress, dnsDomainLevels,
// shExpMatch, weekdayRange, dateRange, timeRange). A script is code from the network: it runs
// with a capped heap and a time limit, and one that passes either is abandoned.
#pragma once

#include <QString>
#include <QUrl>

#include <cstddef>
#include <optional>

class NXProxyAutoConfig {
public:
    struct Limits {
        double seconds = 1.0;
        size_t heapBytes = 32 * 1024 * 1024;
    };

    // The script's answer for `url` (its host as the second argument); nullopt when the script
    // does not compile, throws, passes a limit or answers something other than a string, with
    // the reason in `failure` when given.
    static std::optional<QString> evaluate(const QString& script, const QUrl& url,
                                           const Limits& limits, QString* failure = nullptr);
    static std::optional<QString> evaluate(const QString& script, const QUrl& url)
    {
        return evaluate(script, url, Limits());
    }

    // Tests: the limits every request's script evaluation uses (default: the Limits above).
    static Limits defaultLimits();
    static void setDefaultLimitsForTesting(const Limits& limits);
};
