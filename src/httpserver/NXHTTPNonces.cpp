#include "httpserver/NXHTTPNonces.h"

#include <QHash>
#include <QUuid>

#include <deque>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

struct Nonce {
    Clock::time_point expiry;
    int64_t highestCount = 0;
};

struct Table {
    std::mutex mutex;
    QHash<QString, Nonce> nonces;
    // In order of making, for dropping the oldest; may name nonces already gone.
    std::deque<QString> order;
    std::chrono::milliseconds lifetime = NXHTTPNonces::DefaultLifetime;

    // Drops expired nonces from the front, and the oldest past the cap. Called with the lock.
    void prune(Clock::time_point now)
    {
        while (!order.empty()) {
            const auto it = nonces.constFind(order.front());
            const bool gone = it == nonces.cend();
            if (!gone && it->expiry > now && nonces.size() <= NXHTTPNonces::MaximumNonces)
                break;
            if (!gone)
                nonces.erase(it);
            order.pop_front();
        }
    }

    // The live entry of a nonce; null when unknown or expired. Called with the lock.
    Nonce* find(const QString& nonce, Clock::time_point now)
    {
        const auto it = nonces.find(nonce);
        if (it == nonces.end())
            return nullptr;
        if (it->expiry <= now) {
            nonces.erase(it);
            return nullptr;
        }
        return &*it;
    }
};

Table& table()
{
    static Table instance;
    return instance;
}

} // namespace

QString NXHTTPNonces::generateNonce()
{
    // QUuid draws version-4 UUIDs from the system's random source.
    const QString nonce = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Table& nonces = table();
    const std::lock_guard lock(nonces.mutex);
    const Clock::time_point now = Clock::now();
    nonces.nonces.insert(nonce, Nonce {now + nonces.lifetime, 0});
    nonces.order.push_back(nonce);
    nonces.prune(now);
    return nonce;
}

bool NXHTTPNonces::hasRecentNonce(const QString& nonce)
{
    Table& nonces = table();
    const std::lock_guard lock(nonces.mutex);
    return nonces.find(nonce, Clock::now()) != nullptr;
}

bool NXHTTPNonces::acceptNonceCount(const QString& nonce, int64_t count)
{
    Table& nonces = table();
    const std::lock_guard lock(nonces.mutex);
    Nonce* entry = nonces.find(nonce, Clock::now());
    if (!entry || count <= entry->highestCount)
        return false;
    entry->highestCount = count;
    return true;
}

void NXHTTPNonces::setLifetimeForTesting(std::chrono::milliseconds lifetime)
{
    Table& nonces = table();
    const std::lock_guard lock(nonces.mutex);
    nonces.lifetime = lifetime.count() > 0 ? lifetime : std::chrono::milliseconds(DefaultLifetime);
}
