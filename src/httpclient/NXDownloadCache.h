// NXDownloadCache: the disk cache of GET responses: headers and body of each response in a
// session or a permanent folder under the storage path, served again by the request's policy
// and the server's caching headers. Every operation may be called from any thread.
#pragma once

#include "httpclient/NXCacheDelegate.h"

#include <memory>
#include <mutex>

class NXDownloadCache : public NXCacheDelegate {
public:
    static inline const QString SessionStoreFolder = QStringLiteral("SessionStore");
    static inline const QString PermanentStoreFolder = QStringLiteral("PermanentStore");
    static inline const QString HeadersExtension = QStringLiteral("cachedheaders");

    // A cache without a storage path: it stores and finds nothing until one is set.
    NXDownloadCache() = default;

    // The process's one cache, stored in "NXHTTPRequestCache" in the user's cache folder. Made
    // on first use; nobody installs it as a default unless asked.
    static std::shared_ptr<NXDownloadCache> sharedCache();

    // Null when none.
    QString storagePath() const;
    // Clears the session responses of the old path, takes the new one and makes it and its two
    // folders (not missing parents), then clears the session responses there. A failure
    // ("FileExistsAtCachePath", "FailedToCreateCacheDirectory", or one of clearing) is logged
    // and answered; the path is taken all the same. A null path switches storing off.
    std::optional<NXCacheFailure> setStoragePath(const QString& path);
    // The file of that name in the session folder, else in the permanent one; null if neither.
    QString pathToFile(const QString& fileName) const;
    // 32 upper-case hexadecimal digits of the MD5 of the URL without one trailing "/".
    static QString keyForURL(const QUrl& url);
    // False when "Cache-Control" or "Pragma" forbid keeping the response.
    static bool serverAllowsResponseCachingForRequest(NXHTTPRequest& request);

    std::recursive_mutex& accessLock() { return accessLock_; }
    bool shouldRespectCacheControlHeaders() const;
    void setShouldRespectCacheControlHeaders(bool respect);

    // The cache interface a request uses.
    int32_t defaultCachePolicy() const override;
    void setDefaultCachePolicy(int32_t policy) override;
    void storeResponseForRequest(NXHTTPRequest& request, double maxAge) override;
    void updateExpiryForRequest(NXHTTPRequest& request, double maxAge) override;
    std::optional<QDateTime> expiryDateForRequest(NXHTTPRequest& request, double maxAge) override;
    QVariantMap cachedResponseHeadersForURL(const QUrl& url) override;
    QByteArray cachedResponseDataForURL(const QUrl& url) override;
    QString pathToCachedResponseDataForURL(const QUrl& url) override;
    QString pathToCachedResponseHeadersForURL(const QUrl& url) override;
    QString pathToStoreCachedResponseDataForRequest(NXHTTPRequest& request) override;
    QString pathToStoreCachedResponseHeadersForRequest(NXHTTPRequest& request) override;
    void removeCachedDataForURL(const QUrl& url) override;
    void removeCachedDataForRequest(NXHTTPRequest& request) override;
    bool isCachedDataCurrentForRequest(NXHTTPRequest& request) override;
    bool canUseCachedDataForRequest(NXHTTPRequest& request) override;
    std::optional<NXCacheFailure> clearCachedResponsesForStoragePolicy(int32_t policy) override;

private:
    // What the cache needs of a request, read before the cache's lock is taken, so that the
    // request's own lock is never waited for while holding it.
    struct RequestFacts;
    static RequestFacts factsOf(NXHTTPRequest& request);

    bool isCurrent(const RequestFacts& facts);
    QString storePath(const RequestFacts& facts, const QString& extension) const;
    static QString dataFileName(const QUrl& url);
    static QString headersFileName(const QUrl& url);
    // Logs the failure and answers it.
    static NXCacheFailure failure(const QString& name, const QString& reason);
    std::optional<NXCacheFailure> clearLocked(int32_t policy);

    mutable std::recursive_mutex accessLock_;
    QString storagePath_;
    int32_t defaultCachePolicy_ = AskServerIfModifiedWhenStale;
    bool shouldRespectCacheControlHeaders_ = true;
};
