/*
 * Filters and orders cookies over one list guarded by one mutex. Cookies enter through
 * setCookies(), which checks them before it takes the lock, and leave as copies, so a caller holds
 * no reference into the list. The order of the list carries meaning: new entries go to the back
 * and trimming takes from the front. Expired entries are swept when an accepted cookie is stored;
 * until then the read for a request merely skips them.
 */
#include "httpclient/NXCookieStorage.h"

namespace {

// A cookie counts as expired from the very moment of its expiration date, hence <=; a session
// cookie is not judged by its date at all.
bool hasExpired(const NXHTTPCookie& cookie, const QDateTime& now)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
}

} // namespace

NXCookieStorage& NXCookieStorage::sharedStorage()
{
    // Never destroyed: requests on other threads may still reach it while the process ends.
    static NXCookieStorage* storage = new NXCookieStorage;
    return *storage;
}

QList<NXHTTPCookie> NXCookieStorage::cookiesForURL(const QUrl& url) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString host = url.host();
    const QString path = url.path();
    const bool encrypted = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QList<NXHTTPCookie> chosen;
    std::lock_guard guard(lock_);
    for (const NXHTTPCookie& cookie : cookies_) {
        if (hasExpired(cookie, now) || (cookie.isSecure() && !encrypted)
            || !cookie.matchesHost(host) || !cookie.matchesPath(path))
            continue;
        // Longer paths first; cookies of one path length keep the order they were set in.
        auto at = chosen.begin();
        // With /docs (5) and / (1) already chosen, another path of 5 passes the first and stops
        // before the second.
        while (at != chosen.end() && at->path().size() >= cookie.path().size())
            ++at;
        chosen.insert(at, cookie);
    }
    return chosen;
}

void NXCookieStorage::setCookies(const QList<NXHTTPCookie>& cookies, const QUrl& url)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<NXHTTPCookie> accepted;
    for (NXHTTPCookie cookie : cookies) {
        if (cookie.name().isEmpty()
            || cookie.name().size() + cookie.value().size() > MaximumCookieLength)
            continue;
        // Works on the loop's own copy and comes before mayBeSetBy(), which so judges the cookie
        // in the form that gets stored.
        cookie.normalize(url);
        if (cookie.mayBeSetBy(url))
            accepted.append(cookie);
    }
    if (accepted.isEmpty())
        return;
    std::lock_guard guard(lock_);
    for (const NXHTTPCookie& cookie : accepted) {
        // Removing first and appending after moves a cookie that is set again to the back, so it
        // counts as new when the list is trimmed.
        cookies_.removeIf([&](const NXHTTPCookie& stored) {
            return stored.hasSameIdentity(cookie) || hasExpired(stored, now);
        });
        // An expired cookie only removes the stored one.
        if (!hasExpired(cookie, now))
            cookies_.append(cookie);
    }
    // At 1003 entries the first 3 go.
    if (cookies_.size() > MaximumCookies)
        cookies_.remove(0, cookies_.size() - MaximumCookies);
}

void NXCookieStorage::deleteCookie(const NXHTTPCookie& cookie)
{
    // A domain the server named is stored with a leading dot; either spelling matches.
    const auto bare = [](QString domain) {
        return (domain.startsWith(u'.') ? domain.mid(1) : domain).toLower();
    };
    std::lock_guard guard(lock_);
    cookies_.removeIf([&](const NXHTTPCookie& stored) {
        return stored.name() == cookie.name() && stored.path() == cookie.path()
               && bare(stored.domain()) == bare(cookie.domain());
    });
}

QList<NXHTTPCookie> NXCookieStorage::allCookies() const
{
    std::lock_guard guard(lock_);
    return cookies_;
}

void NXCookieStorage::removeAllCookies()
{
    std::lock_guard guard(lock_);
    cookies_.clear();
}
