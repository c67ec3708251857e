// NXCookieStorage: the process-wide cookie jar the HTTP client shares between requests, in memory,
// with the usual domain, path, expiry and secure matching. Bounded, since servers fill it.
#pragma once

#include "httpclient/NXHTTPCookie.h"

#include <QList>
#include <QUrl>

#include <mutex>

class NXCookieStorage {
public:
    // Most cookies kept; the oldest go first when more arrive.
    static constexpr qsizetype MaximumCookies = 1000;
    // Cookies whose name and value together are longer are refused.
    static constexpr qsizetype MaximumCookieLength = 4096;

    // The one storage, made on first use and kept for the process. Safe on any thread.
    static NXCookieStorage& sharedStorage();

    NXCookieStorage() = default;
    NXCookieStorage(const NXCookieStorage&) = delete;
    NXCookieStorage& operator=(const NXCookieStorage&) = delete;

    // The cookies to send to `url`, most specific path first.
    QList<NXHTTPCookie> cookiesForURL(const QUrl& url) const;
    // Stores the cookies a reply from `url` set; those the URL may not set (another domain, a
    // public suffix) are dropped, an expired one removes the stored cookie of its name.
    void setCookies(const QList<NXHTTPCookie>& cookies, const QUrl& url);
    // Removes the stored cookie with the same name, domain (with or without a leading dot) and
    // path.
    void deleteCookie(const NXHTTPCookie& cookie);
    QList<NXHTTPCookie> allCookies() const;
    void removeAllCookies();

private:
    mutable std::mutex lock_;
    // In the order they were set: the oldest first.
    QList<NXHTTPCookie> cookies_;
};
