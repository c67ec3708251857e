#include "httpclient/NXCookieStorage.h"

#include <QNetworkCookieJar>

// QNetworkCookieJar keeps its list protected; this opens it to the storage.
class NXCookieStorage::Jar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

NXCookieStorage& NXCookieStorage::sharedStorage()
{
    // Never destroyed: requests on other threads may still reach it while the process ends.
    static NXCookieStorage* storage = new NXCookieStorage;
    return *storage;
}

NXCookieStorage::NXCookieStorage() : jar_(std::make_unique<Jar>()) {}

NXCookieStorage::~NXCookieStorage() = default;

QList<QNetworkCookie> NXCookieStorage::cookiesForURL(const QUrl& url) const
{
    std::lock_guard guard(lock_);
    return jar_->cookiesForUrl(url);
}

void NXCookieStorage::setCookies(const QList<QNetworkCookie>& cookies, const QUrl& url)
{
    QList<QNetworkCookie> accepted;
    for (const QNetworkCookie& cookie : cookies) {
        if (cookie.name().isEmpty()
            || cookie.name().size() + cookie.value().size() > MaximumCookieLength)
            continue;
        accepted.append(cookie);
    }
    if (accepted.isEmpty())
        return;
    std::lock_guard guard(lock_);
    jar_->setCookiesFromUrl(accepted, url);
    QList<QNetworkCookie> all = jar_->allCookies();
    if (all.size() > MaximumCookies) {
        // The jar appends new cookies, so the oldest stand first.
        all.remove(0, all.size() - MaximumCookies);
        jar_->setAllCookies(all);
    }
}

void NXCookieStorage::deleteCookie(const QNetworkCookie& cookie)
{
    // The jar writes a domain the server named with a leading dot; either spelling matches.
    const auto bare = [](QString domain) {
        return (domain.startsWith(u'.') ? domain.mid(1) : domain).toLower();
    };
    std::lock_guard guard(lock_);
    QList<QNetworkCookie> all = jar_->allCookies();
    const qsizetype removed = all.removeIf([&](const QNetworkCookie& stored) {
        return stored.name() == cookie.name() && stored.path() == cookie.path()
               && bare(stored.domain()) == bare(cookie.domain());
    });
    if (removed > 0)
        jar_->setAllCookies(all);
}

QList<QNetworkCookie> NXCookieStorage::allCookies() const
{
    std::lock_guard guard(lock_);
    return jar_->allCookies();
}

void NXCookieStorage::removeAllCookies()
{
    std::lock_guard guard(lock_);
    jar_->setAllCookies({});
}
