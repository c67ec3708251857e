// NXCacheDelegate: what a request asks of the response cache it was given: the policy, whether a
// stored response can answer it, the stored headers and body, and storing its own response.
#pragma once

#include "httpclient/NXHTTPHeaders.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <optional>

class NXHTTPRequest;

// A cache operation that could not be done: a name ("FileExistsAtCachePath", ...) and a text.
struct NXCacheFailure {
    QString name;
    QString reason;
};

class NXCacheDelegate {
public:
    // Cache-policy bits of a request (0 means the cache's default).
    enum CachePolicy : int32_t {
        DoNotReadFromCache = 1,
        DoNotWriteToCache = 2,
        AskServerIfModifiedWhenStale = 4,
        AskServerIfModified = 8,
        OnlyLoadIfNotCached = 16,
        DontLoad = 32,
        FallbackToCacheIfLoadFails = 64,
    };
    // Storage policies: 0 for the session, any other value for good.
    enum StoragePolicy : int32_t { CacheForSessionDuration = 0, CachePermanently = 1 };

    // Header entries the cache adds to the stored headers.
    static inline const QString ExpiresKey = QStringLiteral("X-NXHTTPRequest-Expires");
    static inline const QString StatusCodeKey
        = QStringLiteral("X-NXHTTPRequest-Response-Status-Code");

    virtual ~NXCacheDelegate() = default;

    // Stored headers as header fields (names without case), every value as text.
    static NXHTTPHeaders headersFromDictionary(const QVariantMap& dictionary)
    {
        NXHTTPHeaders headers;
        for (auto entry = dictionary.cbegin(); entry != dictionary.cend(); ++entry)
            headers.set(entry.key(), entry.value().toString());
        return headers;
    }

    virtual int32_t defaultCachePolicy() const = 0;
    // 0 stores the default policy (4).
    virtual void setDefaultCachePolicy(int32_t policy) = 0;
    // Offers the request's completed response; kept only when the policies allow it.
    virtual void storeResponseForRequest(NXHTTPRequest& request, double maxAge) = 0;
    virtual void updateExpiryForRequest(NXHTTPRequest& request, double maxAge) = 0;
    // Nullopt when the response gives no expiry.
    virtual std::optional<QDateTime> expiryDateForRequest(NXHTTPRequest& request, double maxAge)
        = 0;
    // Empty when nothing (readable) is stored for the URL. Header values are strings, the
    // expiry a double and the status code an integer.
    virtual QVariantMap cachedResponseHeadersForURL(const QUrl& url) = 0;
    // Null when nothing is stored.
    virtual QByteArray cachedResponseDataForURL(const QUrl& url) = 0;
    // Paths of existing files; null when there is none.
    virtual QString pathToCachedResponseDataForURL(const QUrl& url) = 0;
    virtual QString pathToCachedResponseHeadersForURL(const QUrl& url) = 0;
    // Where the request's response goes, existing or not; null without a storage path.
    virtual QString pathToStoreCachedResponseDataForRequest(NXHTTPRequest& request) = 0;
    virtual QString pathToStoreCachedResponseHeadersForRequest(NXHTTPRequest& request) = 0;
    virtual void removeCachedDataForURL(const QUrl& url) = 0;
    virtual void removeCachedDataForRequest(NXHTTPRequest& request) = 0;
    virtual bool isCachedDataCurrentForRequest(NXHTTPRequest& request) = 0;
    virtual bool canUseCachedDataForRequest(NXHTTPRequest& request) = 0;
    // Deletes every stored response of the storage policy; nullopt when that worked.
    virtual std::optional<NXCacheFailure> clearCachedResponsesForStoragePolicy(int32_t policy) = 0;
};
