// NXHTTPRequest: one HTTP or HTTPS request: its configuration, the body and headers it builds,
// its run (synchronously on the caller's thread, or as an operation on the shared queue whose
// work happens on the request thread) over an NXHTTPStream, its results and the class-wide
// services requests share.
#pragma once

#include "httpclient/NXDataDecompressor.h"
#include "httpclient/NXCacheDelegate.h"
#include "httpclient/NXHTTPAuthentication.h"
#include "httpclient/NXHTTPCookie.h"
#include "httpclient/NXHTTPError.h"
#include "httpclient/NXHTTPHeaders.h"
#include "httpclient/NXHTTPProgressDelegate.h"
#include "httpclient/NXHTTPRequestDelegate.h"
#include "httpclient/NXHTTPResponseReader.h"
#include "httpclient/NXHTTPStream.h"
#include "httpclient/NXOperation.h"
#include "httpclient/NXOperationQueue.h"
#include "httpclient/NXRequestThread.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class NXSocketHTTPStream;

class NXHTTPRequest : public NXOperation {
public:
    // The message a run sends: what the platform's HTTP message held.
    struct Message {
        QString method;
        QUrl url;
        bool useHTTPVersionOne = false;
        NXHTTPHeaders headers;
    };

    // Callbacks to the delegate; each defaults to the matching operation of the delegate
    // interface and may be replaced by any call with the same arguments.
    using RequestSelector = std::function<void(NXHTTPRequestDelegate&, NXHTTPRequest&)>;
    using HeadersSelector
        = std::function<void(NXHTTPRequestDelegate&, NXHTTPRequest&, const NXHTTPHeaders&)>;
    using URLSelector = std::function<void(NXHTTPRequestDelegate&, NXHTTPRequest&, const QUrl&)>;
    using DataSelector
        = std::function<void(NXHTTPRequestDelegate&, NXHTTPRequest&, const QByteArray&)>;

    // Blocks, called on the main thread and released there.
    using Block = std::function<void()>;
    using HeadersBlock = std::function<void(const NXHTTPHeaders& headers)>;
    using ProgressBlock = std::function<void(int64_t amount, int64_t total)>;
    using SizeBlock = std::function<void(int64_t amount)>;
    using DataBlock = std::function<void(const QByteArray& data)>;

    // Run-loop mode of a synchronous run.
    static inline const QString SynchronousRunLoopMode = QStringLiteral("NXHTTPRequestRunLoopMode");
    static inline const QString DefaultRunLoopMode = QStringLiteral("kCFRunLoopDefaultMode");
    static inline const QString BasicAuthenticationScheme = QStringLiteral("Basic");
    // Largest piece in which a body file is copied.
    static constexpr qint64 FileChunkSize = 262144;

    // Use requestWithURL(): a request must be owned by a shared pointer, since its run and its
    // callbacks keep it alive.
    explicit NXHTTPRequest(const QUrl& url);
    ~NXHTTPRequest() override;

    // ---- Creation ----
    static std::shared_ptr<NXHTTPRequest> requestWithURL(const QUrl& url);
    static std::shared_ptr<NXHTTPRequest>
    requestWithURL(const QUrl& url, const std::shared_ptr<NXCacheDelegate>& cache,
                   int32_t cachePolicy = 0);

    // ---- Configuration, before the run starts ----
    QUrl url() const;
    // A different URL drops the built message and the redirect target.
    void setURL(const QUrl& url);
    QString requestMethod() const;
    // "POST" or "PUT", or any change while a body is set, turns persistent connections off.
    void setRequestMethod(const QString& method);
    // Sets the header, replacing one of the same name (names compare without case).
    void addRequestHeader(const QString& name, const QString& value);
    // Appends to the body, in memory or in the body file (shouldStreamPostDataFromDisk).
    void appendPostData(const QByteArray& data);
    // Appends the file's bytes to the body; a missing or unreadable file adds nothing.
    void appendPostDataFromFile(const QString& path);
    // Prepares the body for appending (a body file made exclusively, or an empty buffer).
    void setupPostBody();
    // Completes the body once: its length and, for a body, a method that may carry one. A
    // request that makes its own body (a form) builds it here first.
    virtual void buildPostBody();
    // A HEAD request of the same class for the same URL working for this one.
    std::shared_ptr<NXHTTPRequest> HEADRequest();
    // A new, unstarted request of the same class with this one's configuration.
    std::shared_ptr<NXHTTPRequest> copy() const;
    // Once configured, for a request that will open a new connection anyway (persistent
    // connections off): opens that connection now, so that its setting up overlaps whatever
    // comes before the run begins. Only a plain connection straight to the server (no TLS, no
    // proxy set, found or to be looked up by script); otherwise nothing. The run's first try
    // sends over it when its own stream would connect the same way; a retry, a redirect or a
    // request never begun closes it.
    void openConnectionAhead();

    // ---- Running ----
    // Runs the request on the calling thread and returns when it has ended.
    void startSynchronous();
    // startSynchronous() in two halves, so the caller can work while the run goes on: the first
    // starts the run, the second (on the same thread, once) returns when it has ended.
    void beginSynchronous();
    void waitUntilEnded();
    // Whether the run has finished, waiting for it for at most `limit` (any thread; changes
    // nothing, so waitUntilEnded still follows).
    bool waitForEnd(std::chrono::milliseconds limit);
    // Work for the thread that ends the run, done right before a caller waiting for the end
    // wakes: whatever it does is seen by that caller once waitUntilEnded() or waitForEnd()
    // return. Given before the run begins; done once, failed or cancelled runs included.
    void setWhenEnded(std::function<void(NXHTTPRequest&)> work);
    // When beginSynchronous() began the run, and when its reply was read in full (or else the
    // run ended): for measuring a caller's share of an exchange; read once waitUntilEnded()
    // returned (the epoch for what did not happen).
    std::chrono::steady_clock::time_point runBegunAt() const { return runBegunAt_; }
    std::chrono::steady_clock::time_point runEndedAt() const
    {
        return replyReadAt_ != std::chrono::steady_clock::time_point() ? replyReadAt_
                                                                        : runEndedAt_;
    }
    // Adds the request to the shared queue.
    void startAsynchronous();
    // The operation entry: sets inProgress and performs main() on the request thread.
    void start() override;
    // Builds the message and opens the run (any thread; the run's own).
    void main() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return inProgress_.load(); }
    bool isFinished() const override { return finished_.load(); }
    bool isCancelled() const override;
    // Cancels the run on the request thread (code 4); no effect once complete.
    void cancel() override;
    // Forgets delegate, queue, progress delegates and blocks, then cancels.
    void clearDelegatesAndCancel();

    // ---- Results ----
    // Null on success.
    NXHTTPErrorPtr error() const;
    // The reply body, gzip-decoded when the reply is compressed and decoding was deferred;
    // null when that decoding fails or passes maximumResponseBodyLength().
    QByteArray responseData() const;
    bool isResponseCompressed() const;
    // The body decoded with responseEncoding(); null without data.
    QString responseString() const;
    // The message the last pass of main() built.
    Message requestMessage() const;
    // Answers the request (or the request it works for) with the response its download cache
    // holds for the URL, following a stored redirect; without one it finishes without data.
    void useDataFromCache();
    // An HTTP date such as "Sun, 06 Nov 1994 08:49:37 GMT" (UTC); nullopt when it is not one.
    static std::optional<QDateTime> dateFromRFC1123String(const QString& text);

    // ---- Held, thread-safe properties (any thread) ----
    QList<NXHTTPCookie> responseCookies() const;
    void setResponseCookies(const QList<NXHTTPCookie>& cookies);
    QString authenticationRealm() const;
    void setAuthenticationRealm(const QString& realm);
    QString proxyAuthenticationRealm() const;
    void setProxyAuthenticationRealm(const QString& realm);
    QString responseStatusMessage() const;
    void setResponseStatusMessage(const QString& message);
    // nullopt until a pooled connection gives the request one.
    std::optional<uint64_t> requestID() const;
    void setRequestID(const std::optional<uint64_t>& id);
    QString username() const;
    void setUsername(const QString& username);
    QString password() const;
    void setPassword(const QString& password);
    // Null means the class default.
    QString userAgent() const;
    void setUserAgent(const QString& userAgent);
    QString domain() const;
    void setDomain(const QString& domain);
    QString proxyUsername() const;
    void setProxyUsername(const QString& username);
    QString proxyPassword() const;
    void setProxyPassword(const QString& password);
    QString proxyDomain() const;
    void setProxyDomain(const QString& domain);
    QString proxyHost() const;
    void setProxyHost(const QString& host);
    QString proxyType() const;
    void setProxyType(const QString& type);
    QUrl originalURL() const;
    void setOriginalURL(const QUrl& url);
    QString downloadDestinationPath() const;
    void setDownloadDestinationPath(const QString& path);
    QString temporaryFileDownloadPath() const;
    void setTemporaryFileDownloadPath(const QString& path);
    QString temporaryUncompressedDataDownloadPath() const;
    void setTemporaryUncompressedDataDownloadPath(const QString& path);
    void setError(const NXHTTPErrorPtr& error);
    NXHTTPHeaders responseHeaders() const;
    void setResponseHeaders(const NXHTTPHeaders& headers);
    NXHTTPHeaders requestHeaders() const;
    void setRequestHeaders(const NXHTTPHeaders& headers);
    // The caller's own list is kept (not copied); cookies of the shared storage are appended to
    // it when the headers are built.
    std::shared_ptr<QList<NXHTTPCookie>> requestCookies() const;
    void setRequestCookies(const std::shared_ptr<QList<NXHTTPCookie>>& cookies);
    // The credentials last applied successfully; null for none.
    NXHTTPCredentials requestCredentials() const;
    void setRequestCredentials(const NXHTTPCredentials& credentials);
    NXHTTPCredentials proxyCredentials() const;
    void setProxyCredentials(const NXHTTPCredentials& credentials);
    QByteArray rawResponseData() const;
    void setRawResponseData(const QByteArray& data);
    // Appends a received piece in place; false (nothing appended) when the body would pass
    // `bound` (0: none).
    bool appendRawResponseData(const QByteArray& data, uint64_t bound);
    // Null when no body was set.
    QByteArray postBody() const;
    void setPostBody(const QByteArray& body);
    QVariantMap userInfo() const;
    void setUserInfo(const QVariantMap& userInfo);
    QString postBodyFilePath() const;
    void setPostBodyFilePath(const QString& path);
    QUrl PACurl() const;
    void setPACurl(const QUrl& url);
    QString authenticationScheme() const;
    void setAuthenticationScheme(const QString& scheme);
    QString proxyAuthenticationScheme() const;
    void setProxyAuthenticationScheme(const QString& scheme);
    // PEM certificates sent after the identity's own on https.
    QList<QByteArray> clientCertificates() const;
    void setClientCertificates(const QList<QByteArray>& certificates);
    std::shared_ptr<NXDataDecompressor> dataDecompressor() const;
    void setDataDecompressor(const std::shared_ptr<NXDataDecompressor>& decompressor);

    // ---- Delegates (any thread; read under the cancelled lock) ----
    std::shared_ptr<NXHTTPRequestDelegate> delegate() const;
    // Not held.
    void setDelegate(const std::shared_ptr<NXHTTPRequestDelegate>& delegate);
    std::shared_ptr<NXHTTPRequestDelegate> queue() const;
    // Held.
    void setQueue(const std::shared_ptr<NXHTTPRequestDelegate>& queue);
    std::shared_ptr<NXHTTPProgressDelegate> uploadProgressDelegate() const;
    // Not held; a progress bar gets its maximum set to 1.
    void setUploadProgressDelegate(const std::shared_ptr<NXHTTPProgressDelegate>& delegate);
    std::shared_ptr<NXHTTPProgressDelegate> downloadProgressDelegate() const;
    void setDownloadProgressDelegate(const std::shared_ptr<NXHTTPProgressDelegate>& delegate);
    std::shared_ptr<NXHTTPRequest> mainRequest() const { return mainRequest_.lock(); }
    std::shared_ptr<NXCacheDelegate> downloadCache() const { return downloadCache_.lock(); }
    // Not held.
    void setDownloadCache(const std::shared_ptr<NXCacheDelegate>& cache) { downloadCache_ = cache; }

    void setDidStartSelector(RequestSelector selector) { didStartSelector_ = std::move(selector); }
    void setDidReceiveResponseHeadersSelector(HeadersSelector selector);
    void setWillRedirectSelector(URLSelector selector);
    void setDidFinishSelector(RequestSelector selector) { didFinishSelector_ = std::move(selector); }
    void setDidFailSelector(RequestSelector selector) { didFailSelector_ = std::move(selector); }
    void setDidReceiveDataSelector(DataSelector selector);

    // ---- Blocks (an empty function clears one) ----
    void setStartedBlock(Block block);
    void setHeadersReceivedBlock(HeadersBlock block);
    void setCompletionBlock(Block block);
    void setFailedBlock(Block block);
    void setBytesReceivedBlock(ProgressBlock block);
    void setBytesSentBlock(ProgressBlock block);
    void setDownloadSizeIncrementedBlock(SizeBlock block);
    void setUploadSizeIncrementedBlock(SizeBlock block);
    void setDataReceivedBlock(DataBlock block);
    void setAuthenticationNeededBlock(Block block);
    void setProxyAuthenticationNeededBlock(Block block);
    void setRequestRedirectedBlock(Block block);
    // Clears every block and releases them on the main thread.
    void releaseBlocksOnMainThread();

    // Continues a redirect a delegate was asked to confirm, to `url` (on the request thread).
    void redirectToURL(const QUrl& url);
    // The request line, "Host" and the message's headers, as sent; `absoluteTarget` names the
    // whole URL in the request line, as a proxy is asked.
    static QByteArray serializedHead(const Message& message, bool absoluteTarget = false);
    // The path and query as the request line names them ("/" for none).
    static QString requestTarget(const QUrl& url);

    // ---- Plain values (the request's own thread) ----
    // The most bytes of a reply body kept in memory (not one written to a file or handed to a
    // receiver), counted as received and again after gzip decoding, whether decoded on receipt or
    // later; 0 means no bound. Passing it fails the request with code 1.
    static constexpr uint64_t kDefaultMaximumResponseBodyLength = 64ull * 1024 * 1024;
    uint64_t maximumResponseBodyLength() const { return maximumResponseBodyLength_; }
    void setMaximumResponseBodyLength(uint64_t bytes) { maximumResponseBodyLength_ = bytes; }
    bool needsRedirect() const { return needsRedirect_; }
    bool connectionCanBeReused() const { return connectionCanBeReused_; }
    uint64_t totalBytesRead() const { return totalBytesRead_; }
    QUrl redirectURL() const { return redirectURL_; }
    bool useHTTPVersionOne() const { return useHTTPVersionOne_; }
    void setUseHTTPVersionOne(bool value) { useHTTPVersionOne_ = value; }
    bool haveBuiltRequestHeaders() const { return haveBuiltRequestHeaders_; }
    void setHaveBuiltRequestHeaders(bool value) { haveBuiltRequestHeaders_ = value; }
    bool useCookiePersistence() const { return useCookiePersistence_; }
    void setUseCookiePersistence(bool value) { useCookiePersistence_ = value; }
    QByteArray compressedPostBody() const { return compressedPostBody_; }
    bool shouldStreamPostDataFromDisk() const { return shouldStreamPostDataFromDisk_; }
    void setShouldStreamPostDataFromDisk(bool value) { shouldStreamPostDataFromDisk_ = value; }
    QString compressedPostBodyFilePath() const { return compressedPostBodyFilePath_; }
    bool didCreateTemporaryPostDataFile() const { return didCreateTemporaryPostDataFile_; }
    uint64_t postLength() const { return postLength_; }
    void setPostLength(uint64_t value) { postLength_ = value; }
    bool haveBuiltPostBody() const { return haveBuiltPostBody_; }
    void setHaveBuiltPostBody(bool value) { haveBuiltPostBody_ = value; }
    bool shouldCompressRequestBody() const { return shouldCompressRequestBody_; }
    void setShouldCompressRequestBody(bool value) { shouldCompressRequestBody_ = value; }
    bool allowCompressedResponse() const { return allowCompressedResponse_; }
    void setAllowCompressedResponse(bool value) { allowCompressedResponse_ = value; }
    bool shouldWaitToInflateCompressedResponses() const { return shouldWaitToInflate_; }
    void setShouldWaitToInflateCompressedResponses(bool value) { shouldWaitToInflate_ = value; }
    // Charset names (IANA); the default is ISO Latin-1.
    QByteArray defaultResponseEncoding() const { return defaultResponseEncoding_; }
    void setDefaultResponseEncoding(const QByteArray& value) { defaultResponseEncoding_ = value; }
    // Empty until a reply sets it; then the reply's charset or the default.
    QByteArray responseEncoding() const { return responseEncoding_; }
    void setResponseEncoding(const QByteArray& value) { responseEncoding_ = value; }
    int32_t responseStatusCode() const { return responseStatusCode_; }
    void setResponseStatusCode(int32_t value) { responseStatusCode_ = value; }
    uint64_t contentLength() const { return contentLength_; }
    void setContentLength(uint64_t value) { contentLength_ = value; }
    bool allowResumeForFileDownloads() const { return allowResumeForFileDownloads_; }
    void setAllowResumeForFileDownloads(bool value) { allowResumeForFileDownloads_ = value; }
    uint64_t partialDownloadSize() const { return partialDownloadSize_; }
    void setPartialDownloadSize(uint64_t value) { partialDownloadSize_ = value; }
    double timeOutSeconds() const { return timeOutSeconds_; }
    void setTimeOutSeconds(double value) { timeOutSeconds_ = value; }
    int32_t numberOfTimesToRetryOnTimeout() const { return numberOfTimesToRetryOnTimeout_; }
    void setNumberOfTimesToRetryOnTimeout(int32_t value) { numberOfTimesToRetryOnTimeout_ = value; }
    int32_t retryCount() const { return retryCount_; }
    bool shouldRedirect() const { return shouldRedirect_; }
    void setShouldRedirect(bool value) { shouldRedirect_ = value; }
    int32_t redirectCount() const { return redirectCount_; }
    bool shouldUseRFC2616RedirectBehaviour() const { return shouldUseRFC2616RedirectBehaviour_; }
    void setShouldUseRFC2616RedirectBehaviour(bool value)
    {
        shouldUseRFC2616RedirectBehaviour_ = value;
    }
    bool shouldAttemptPersistentConnection() const { return shouldAttemptPersistentConnection_; }
    void setShouldAttemptPersistentConnection(bool value)
    {
        shouldAttemptPersistentConnection_ = value;
    }
    double persistentConnectionTimeoutSeconds() const { return persistentConnectionTimeout_; }
    void setPersistentConnectionTimeoutSeconds(double value) { persistentConnectionTimeout_ = value; }
    bool validatesSecureCertificate() const { return validatesSecureCertificate_; }
    void setValidatesSecureCertificate(bool value) { validatesSecureCertificate_ = value; }
    // PEM private key with its certificate; empty for none.
    QByteArray clientCertificateIdentity() const { return clientCertificateIdentity_; }
    void setClientCertificateIdentity(const QByteArray& identity)
    {
        clientCertificateIdentity_ = identity;
    }
    bool shouldPresentCredentialsBeforeChallenge() const { return presentCredentialsFirst_; }
    void setShouldPresentCredentialsBeforeChallenge(bool value) { presentCredentialsFirst_ = value; }
    bool useSessionPersistence() const { return useSessionPersistence_; }
    void setUseSessionPersistence(bool value) { useSessionPersistence_ = value; }
    bool useKeychainPersistence() const { return useKeychainPersistence_; }
    void setUseKeychainPersistence(bool value) { useKeychainPersistence_ = value; }
    bool shouldPresentAuthenticationDialog() const { return presentAuthenticationDialog_; }
    void setShouldPresentAuthenticationDialog(bool value) { presentAuthenticationDialog_ = value; }
    bool shouldPresentProxyAuthenticationDialog() const { return presentProxyDialog_; }
    void setShouldPresentProxyAuthenticationDialog(bool value) { presentProxyDialog_ = value; }
    int32_t authenticationRetryCount() const { return authenticationRetryCount_; }
    int32_t proxyAuthenticationRetryCount() const { return proxyAuthenticationRetryCount_; }
    // 0 none, 1 the server asks for credentials, 2 the proxy does.
    int32_t authenticationNeeded() const { return authenticationNeeded_; }
    int32_t proxyPort() const { return proxyPort_; }
    void setProxyPort(int32_t value) { proxyPort_ = value; }
    bool isPACFileRequest() const { return isPACFileRequest_; }
    void setPACFileRequest(bool value) { isPACFileRequest_ = value; }
    int32_t cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(int32_t value) { cachePolicy_ = value; }
    int32_t cacheStoragePolicy() const { return cacheStoragePolicy_; }
    void setCacheStoragePolicy(int32_t value) { cacheStoragePolicy_ = value; }
    double secondsToCache() const { return secondsToCache_; }
    void setSecondsToCache(double value) { secondsToCache_ = value; }
    bool didUseCachedResponse() const { return didUseCachedResponse_; }
    bool showAccurateProgress() const { return showAccurateProgress_; }
    void setShowAccurateProgress(bool value) { showAccurateProgress_ = value; }
    bool shouldResetUploadProgress() const { return shouldResetUploadProgress_; }
    void setShouldResetUploadProgress(bool value) { shouldResetUploadProgress_ = value; }
    bool shouldResetDownloadProgress() const { return shouldResetDownloadProgress_; }
    void setShouldResetDownloadProgress(bool value) { shouldResetDownloadProgress_ = value; }
    QString runLoopMode() const { return runLoopMode_; }
    void setRunLoopMode(const QString& mode) { runLoopMode_ = mode; }
    bool complete() const { return complete_.load(); }
    bool inProgress() const { return inProgress_.load(); }
    bool isSynchronous() const { return isSynchronous_; }
    void setSynchronous(bool value) { isSynchronous_ = value; }
    int64_t tag() const { return tag_; }
    void setTag(int64_t value) { tag_ = value; }

    // ---- Class services (any thread) ----
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);

    using BandwidthClock = std::chrono::steady_clock;
    static bool isBandwidthThrottled();
    static uint64_t maxBandwidthPerSecond();
    // 0 switches throttling off.
    static void setMaxBandwidthPerSecond(uint64_t bytes);
    static void incrementBandwidthUsedInLastSecond(uint64_t bytes);
    static uint64_t averageBandwidthUsedPerSecond();
    // Closes the measurement period when it has passed and computes the wake-up time.
    static void measureBandwidthUsage();
    // Bytes a body stream may read now.
    static uint64_t maxUploadReadLength();
    // The size of the next read of reply bytes: `size` unthrottled, else a quarter of what the
    // current second still allows (1 once it is used up).
    static qsizetype throttledReadLength(qsizetype size);
    // Whether a throttled run's stream may read: true (now or past the wake-up time), false
    // (before it), nullopt (no wake-up time set: as it is). Always true without a limit.
    static std::optional<bool> throttledStreamMayRead();
    // When throttled streams may read again; nullopt when no wake-up is set.
    static std::optional<BandwidthClock::time_point> throttleWakeUpTime();
    // The end of the current measurement period; nullopt before the first.
    static std::optional<BandwidthClock::time_point> bandwidthMeasurementDate();
    // Tests: the clock of the bandwidth measurement (an empty function restores the real one),
    // and a reset of all bandwidth state.
    static void setBandwidthClockForTesting(std::function<BandwidthClock::time_point()> clock);
    static void resetBandwidthForTesting();

    static QList<NXHTTPCookie> sessionCookies();
    // Removes every current session cookie from the shared storage, then keeps `cookies`.
    static void setSessionCookies(const QList<NXHTTPCookie>& cookies);
    // Replaces a session cookie of the same domain, path and name, else appends.
    static void addSessionCookie(const NXHTTPCookie& cookie);

    // "Name version (X11; Linux x.y.z; locale)"; null when no name is known.
    static QString defaultUserAgentString();
    static void setDefaultUserAgentString(const QString& userAgent);
    // The user agent's version: the short version, "short rv:build" when both differ.
    static QString userAgentVersion(const QString& shortVersion, const QString& buildVersion);

    // Null when no file exists at the path; "application/octet-stream" when the type is unknown.
    static QString mimeTypeForFileAtPath(const QString& path);

    static std::shared_ptr<NXCacheDelegate> defaultCache();
    static void setDefaultCache(const std::shared_ptr<NXCacheDelegate>& cache);

    // The queue of startAsynchronous(), at most 4 requests running at once.
    static std::shared_ptr<NXOperationQueue> sharedQueue();
    static bool isNetworkInUse();
    static void setShouldUpdateNetworkActivityIndicator(bool update);
    // No activity indicator exists on this desktop; kept as hooks.
    static void showNetworkActivityIndicator() {}
    static void hideNetworkActivityIndicator() {}
    static void hideNetworkActivityIndicatorAfterDelay();
    static void hideNetworkActivityIndicatorIfNeeeded();
    // The one request thread, whatever request asks.
    static NXRequestThread& threadForRequest(const NXHTTPRequest* request = nullptr);

    // One entry of the persistent-connection pool (defined with the pool).
    struct ConnectionEntry;
    // Persistent connections: idle pool entries whose time has passed are closed and dropped.
    static void expirePersistentConnections();
    // Entries in the pool, busy or idle (tests).
    static size_t persistentConnectionCount();
    // The number of the pool entry this request uses or last used; none without one.
    std::optional<uint64_t> connectionID() const;
    // Authorities trusted for https beside the system's, from a PEM file; the file named by
    // BRIVANTA_EXTRA_CA_FILE is read once as well. False when no certificate could be read.
    static bool addTrustedCertificateAuthoritiesFromFile(const QString& path);

    // ---- Authentication (the request's thread, unless said otherwise) ----
    // The challenges of the last 401 and 407 replies; null without one.
    std::shared_ptr<NXHTTPAuthentication> requestAuthentication() const;
    std::shared_ptr<NXHTTPAuthentication> proxyAuthentication() const;
    void setRequestAuthentication(const std::shared_ptr<NXHTTPAuthentication>& authentication);
    void setProxyAuthentication(const std::shared_ptr<NXHTTPAuthentication>& authentication);
    // Answers the challenge of a completed 401 (or, with authenticationNeeded() 2, 407) reply:
    // restarts the request with credentials, leaves it waiting for a delegate, or fails it.
    void attemptToApplyCredentialsAndResume();
    void attemptToApplyProxyCredentialsAndResume();
    // Puts the credentials on the message for the current challenge; false without credentials,
    // challenge or message, or when the challenge cannot take them.
    bool applyCredentials(const NXHTTPCredentials& credentials);
    bool applyProxyCredentials(const NXHTTPCredentials& credentials);
    // The credentials the request, its URL or the credential storage offer; null for none.
    NXHTTPCredentials findCredentials();
    NXHTTPCredentials findProxyCredentials();
    // The session store's entry for this request; nullopt for none.
    std::optional<NXHTTPSessionCredentials> findSessionAuthenticationCredentials();
    std::optional<NXHTTPSessionCredentials> findSessionProxyAuthenticationCredentials();
    void saveCredentialsToKeychain(const NXHTTPCredentials& credentials);
    void saveProxyCredentialsToKeychain(const NXHTTPCredentials& credentials);
    // Never for a synchronous request; otherwise true when a delegate, the queue or a block will
    // be asked (on the main thread, without waiting).
    bool willAskDelegateForCredentials();
    bool willAskDelegateForProxyCredentials();
    void askDelegateForCredentials();
    void askDelegateForProxyCredentials();
    // No dialog exists here: always false.
    bool showAuthenticationDialog() { return false; }
    bool showProxyAuthenticationDialog() { return false; }
    // After a delegate was asked (any thread): try again with the credentials now set, or fail
    // with code 3.
    void retryUsingSuppliedCredentials();
    void cancelAuthentication();
    // Sets "Authorization" to Basic credentials and the scheme to Basic.
    void addBasicAuthenticationHeaderWithUsername(const QString& username,
                                                  const QString& password);

    // ---- Session credential stores and credential storage (any thread) ----
    static QList<NXHTTPSessionCredentials> sessionCredentialsStore();
    static QList<NXHTTPSessionCredentials> sessionProxyCredentialsStore();
    // Storing first removes an entry holding the very same credentials object.
    static void storeAuthenticationCredentialsInSessionStore(const NXHTTPSessionCredentials& entry);
    static void storeProxyAuthenticationCredentialsInSessionStore(
        const NXHTTPSessionCredentials& entry);
    // Removes the first entry holding that very credentials object.
    static void removeAuthenticationCredentialsFromSessionStore(const NXHTTPCredentials& credentials);
    static void removeProxyAuthenticationCredentialsFromSessionStore(
        const NXHTTPCredentials& credentials);
    // Empties the server store (the proxy store stays) and the session cookies, and has the
    // default cache drop its responses kept for the session.
    static void clearSession();
    // Tests: empties both stores.
    static void resetSessionStoresForTesting();
    static void saveCredentials(const NXHTTPCredentials& credentials, const QString& host,
                                int32_t port, const QString& protocol, const QString& realm);
    static void saveCredentialsForProxy(const NXHTTPCredentials& credentials, const QString& host,
                                        int32_t port, const QString& realm);
    // Null when none is stored.
    static NXHTTPCredentials savedCredentialsForHost(const QString& host, int32_t port,
                                                     const QString& protocol,
                                                     const QString& realm);
    static NXHTTPCredentials savedCredentialsForProxy(const QString& host, int32_t port,
                                                      const QString& protocol,
                                                      const QString& realm);
    static void removeCredentialsForHost(const QString& host, int32_t port,
                                         const QString& protocol, const QString& realm);
    static void removeCredentialsForProxy(const QString& host, int32_t port, const QString& realm);
    // Standard Base64 (RFC 4648, "=" padding, no line breaks).
    static QString base64forData(const QByteArray& data);

    // ---- Proxies ----
    // Chooses the proxy before the run starts: true to start now; false while an
    // auto-configuration script is fetched (the run starts after it) or when the request failed.
    bool configureProxies();
    void fetchPACFile();
    // Evaluates the script for the request URL and takes the first proxy of its answer.
    void runPACScript(const QString& script);
    void finishedDownloadingPACFile(NXHTTPRequest& request);

protected:
    // A new request of this request's class; subclasses that add state override it.
    virtual std::shared_ptr<NXHTTPRequest> newRequestWithURL(const QUrl& url) const;
    // Opens the run's stream once the message is built, sends the message and reads the reply.
    virtual void startRequest();
    // The stream of one run; null when none can be made (the run then fails with code 6).
    virtual std::shared_ptr<NXHTTPStream> createStream();

    // Reply reading, on the stream's thread.
    void handleNetworkEvent(NXHTTPStream::Event event);
    void readResponseHeaders();
    bool willRedirect();
    bool willAskDelegateToConfirmRedirect();
    void handleBytesAvailable();
    void handleStreamComplete();
    void handleStreamError();
    void performRedirect();
    void destroyReadStream();
    // The check every 0.25 s while a run lasts: time-out with its retries, and activity from
    // request bytes leaving.
    void checkRequestStatus();
    bool shouldTimeOut() const;
    // Pauses the run's stream until the bandwidth limit's wake-up time, and resumes it then.
    void performThrottling();
    // Progress: amounts to the queue, the progress delegates and the blocks, on the main thread.
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    void incrementUploadSizeBy(int64_t amount);
    void incrementDownloadSizeBy(int64_t amount);

    // The single way a request fails; the first error stands.
    // `cancelling`: the failure is the request's cancellation, marked as such before the run is
    // seen to end (a caller waiting for the run then finds the request cancelled).
    void failWithError(const NXHTTPErrorPtr& error, bool cancelling = false);
    // Ends the operation: clears inProgress, sets finished, wakes a synchronous caller.
    void markAsFinished();
    // Closes and drops the body file streams and, unless a retry or challenge still needs them,
    // the temporary body files.
    void cancelLoad();
    void setComplete(bool complete);

    // Reports (Part of the callbacks): each runs on the main thread.
    void requestStarted();
    void requestReceivedResponseHeaders(const NXHTTPHeaders& headers);
    void requestWillRedirectToURL(const QUrl& url);
    void requestRedirected();
    void requestFinished();
    void reportFinished();
    void reportFailure();
    void passOnReceivedData(const QByteArray& data);

    void buildRequestHeaders();
    void applyCookieHeader();
    void applyAuthorizationHeader();
    // Puts the session store's credentials for this request (and its proxy) on the message.
    void applySessionCredentialsToMessage();
    // The steps after a 401 (`proxy` false) or 407 reply, under the cancelled lock.
    void resumeAfterChallenge(bool proxy);
    // The delegate-asking steps, for the server's challenge or the proxy's.
    bool willAskDelegate(bool proxy);
    void askDelegate(bool proxy);
    // A script's bytes as UTF-8, or as ISO Latin-1 when they are not UTF-8.
    static QString decodeScript(const QByteArray& bytes);
    // Asks the cache for "If-None-Match" and "If-Modified-Since" from its stored response.
    void applyConditionalCacheHeaders(NXCacheDelegate& cache);
    // When the reply's head lets the cache answer (a 304), ends the exchange and answers from
    // the cache (true).
    bool answerFromCacheAfterHeaders();
    // The reply's charset from a "Content-Type", else the default.
    void parseStringEncodingFromHeaders(const NXHTTPHeaders& headers);
    void updatePartialDownloadSize();

    std::shared_ptr<NXHTTPRequest> sharedSelf();

    // The persistent-connection pool: choosing an entry for a new socket stream (keeping the
    // old stream aside in `oldStream` until the new one opened), giving it back at completion,
    // dropping it on failure, and starting once more after a dropped kept-alive connection.
    void pickPersistentConnection(const std::shared_ptr<NXHTTPStream>& stream,
                                  std::shared_ptr<NXHTTPStream>* oldStream);
    void releasePersistentConnection();
    void invalidatePersistentConnection();
    bool retryUsingNewConnection();
    // At the end of a run: keeps a reusable socket stream open in its pool entry (true).
    bool parkReadStream();

    // Downloads to a file: the reply's bytes go to a temporary file (and, when inflated on
    // receipt, the decoded bytes to a second one) that replaces the destination at the end.
    // False after failing the request.
    bool writeDownloadedBytes(const QByteArray& raw, const QByteArray& inflated);
    // Moves the finished download into place: the error to fail with, or null.
    NXHTTPErrorPtr finishFileDownload();
    // Closes the download files; an unfinished download loses them unless it may resume.
    void closeDownloadFiles(bool removeUnfinished);

    // Guards cancellation and the locked accessors; held by main() and cancellation.
    mutable std::recursive_mutex cancelledLock_;

private:
    struct Blocks {
        Block started;
        HeadersBlock headersReceived;
        Block completion;
        Block failure;
        ProgressBlock bytesReceived;
        ProgressBlock bytesSent;
        SizeBlock downloadSizeIncremented;
        SizeBlock uploadSizeIncremented;
        DataBlock dataReceived;
        Block authenticationNeeded;
        Block proxyAuthenticationNeeded;
        Block requestRedirected;

        bool empty() const
        {
            return !started && !headersReceived && !completion && !failure && !bytesReceived
                && !bytesSent && !downloadSizeIncremented && !uploadSizeIncremented
                && !dataReceived && !authenticationNeeded && !proxyAuthenticationNeeded
                && !requestRedirected;
        }
    };

    void cancelOnRequestThread();
    // Tells the delegate (through `selector`), the block and the queue, in that order.
    void report(const RequestSelector& selector, Block Blocks::*block,
                void (NXHTTPRequestDelegate::*queueCall)(NXHTTPRequest&));
    // The block now held in `member`, read under the property lock.
    template <typename BlockType>
    BlockType blockOf(BlockType Blocks::*member) const
    {
        std::lock_guard guard(propertyLock_);
        return blocks_.*member;
    }
    void storeProgressDelegate(std::weak_ptr<NXHTTPProgressDelegate>& field,
                               const std::shared_ptr<NXHTTPProgressDelegate>& delegate);
    // main() without the catch of unexpected exceptions.
    void runMain();
    // False when a method, header name or value would break the message apart (CR, LF, NUL).
    static bool messageIsSafe(const Message& message);
    bool isHEADRequestForMainRequest() const { return !mainRequest_.expired(); }
    // Runs a report on the main thread with the request kept alive meanwhile.
    void performReport(std::function<void(NXHTTPRequest&)> report);
    // The same for a report that only tells receivers: nothing when none was ever given.
    void performHeardReport(std::function<void(NXHTTPRequest&)> report)
    {
        if (heard_.load())
            performReport(std::move(report));
    }
    bool removeTemporaryFile(QString& path);

    // Set for good once a delegate, queue, progress delegate or block is given. Until then a
    // report has nobody to reach and is not posted: a sync run makes thousands of exchanges
    // nobody listens to, and each post wakes the main thread. A receiver given later hears of
    // the events after it.
    std::atomic<bool> heard_ {false};

    // The held, thread-safe properties, behind their own short-held lock.
    mutable std::mutex propertyLock_;
    QList<NXHTTPCookie> responseCookies_;
    QString authenticationRealm_;
    QString proxyAuthenticationRealm_;
    QString responseStatusMessage_;
    std::optional<uint64_t> requestID_;
    QString username_;
    QString password_;
    QString userAgent_;
    QString domain_;
    QString proxyUsername_;
    QString proxyPassword_;
    QString proxyDomain_;
    QString proxyHost_;
    QString proxyType_;
    QUrl originalURL_;
    QString downloadDestinationPath_;
    QString temporaryFileDownloadPath_;
    QString temporaryUncompressedDataDownloadPath_;
    NXHTTPErrorPtr error_;
    NXHTTPHeaders responseHeaders_;
    NXHTTPHeaders requestHeaders_;
    std::shared_ptr<QList<NXHTTPCookie>> requestCookies_;
    NXHTTPCredentials requestCredentials_;
    NXHTTPCredentials proxyCredentials_;
    QByteArray rawResponseData_;
    QByteArray postBody_;
    QVariantMap userInfo_;
    QString postBodyFilePath_;
    QUrl PACurl_;
    QString authenticationScheme_;
    QString proxyAuthenticationScheme_;
    QList<QByteArray> clientCertificates_;
    std::shared_ptr<NXDataDecompressor> dataDecompressor_;
    Blocks blocks_;
    Message message_;
    std::shared_ptr<NXHTTPAuthentication> requestAuthentication_;
    std::shared_ptr<NXHTTPAuthentication> proxyAuthentication_;

    // Under the cancelled lock.
    QUrl url_;
    QString requestMethod_ = QStringLiteral("GET");
    std::weak_ptr<NXHTTPRequestDelegate> delegate_;
    std::shared_ptr<NXHTTPRequestDelegate> queue_;
    std::weak_ptr<NXHTTPProgressDelegate> uploadProgressDelegate_;
    std::weak_ptr<NXHTTPProgressDelegate> downloadProgressDelegate_;
    // Written under the cancelled lock; read without it by isCancelled, which an operation queue
    // calls while another request's run holds that request's lock.
    std::atomic<bool> cancelled_{false};

    RequestSelector didStartSelector_;
    HeadersSelector didReceiveResponseHeadersSelector_;
    URLSelector willRedirectSelector_;
    RequestSelector didFinishSelector_;
    RequestSelector didFailSelector_;
    DataSelector didReceiveDataSelector_;
    // A selector the caller replaced counts as answered by any delegate.
    bool willRedirectSelectorIsDefault_ = true;
    bool didReceiveDataSelectorIsDefault_ = true;

    std::weak_ptr<NXHTTPRequest> mainRequest_;
    // The request fetching the auto-configuration script of an asynchronous run.
    std::shared_ptr<NXHTTPRequest> PACFileRequest_;
    std::weak_ptr<NXCacheDelegate> downloadCache_;
    std::unique_ptr<QFile> postBodyWriteStream_;
    QUrl redirectURL_;
    QByteArray compressedPostBody_;
    QString compressedPostBodyFilePath_;
    QByteArray defaultResponseEncoding_ = "ISO-8859-1";
    QByteArray responseEncoding_;
    QByteArray clientCertificateIdentity_;
    QString runLoopMode_ = DefaultRunLoopMode;
    uint64_t postLength_ = 0;
    uint64_t contentLength_ = 0;
    uint64_t partialDownloadSize_ = 0;
    double timeOutSeconds_;
    double persistentConnectionTimeout_ = 60;
    double secondsToCache_ = 0;
    int64_t tag_ = 0;
    int32_t responseStatusCode_ = 0;
    int32_t numberOfTimesToRetryOnTimeout_ = 0;
    int32_t retryCount_ = 0;
    int32_t redirectCount_ = 0;
    int32_t authenticationRetryCount_ = 0;
    int32_t proxyAuthenticationRetryCount_ = 0;
    int32_t authenticationNeeded_ = 0;
    int32_t proxyPort_ = 0;
    int32_t cachePolicy_ = 0;
    int32_t cacheStoragePolicy_ = 0;
    bool useHTTPVersionOne_ = false;
    bool haveBuiltRequestHeaders_ = false;
    bool useCookiePersistence_ = true;
    bool shouldStreamPostDataFromDisk_ = false;
    bool didCreateTemporaryPostDataFile_ = false;
    bool haveBuiltPostBody_ = false;
    bool shouldCompressRequestBody_ = false;
    bool allowCompressedResponse_ = true;
    bool shouldWaitToInflate_ = true;
    bool allowResumeForFileDownloads_ = false;
    bool shouldRedirect_ = true;
    bool shouldUseRFC2616RedirectBehaviour_ = false;
    bool shouldAttemptPersistentConnection_ = true;
    bool validatesSecureCertificate_ = true;
    bool presentCredentialsFirst_ = true;
    bool useSessionPersistence_ = true;
    bool useKeychainPersistence_ = false;
    bool presentAuthenticationDialog_ = false;
    bool presentProxyDialog_ = true;
    bool isPACFileRequest_ = false;
    bool didUseCachedResponse_ = false;
    bool showAccurateProgress_ = true;
    bool shouldResetUploadProgress_ = true;
    bool shouldResetDownloadProgress_ = true;
    bool isSynchronous_ = false;
    bool willRetryRequest_ = false;
    bool needsRedirect_ = false;
    bool downloadComplete_ = false;
    bool connectionCanBeReused_ = false;
    // A redirect left the origin the caller gave credentials and cookies for.
    bool withholdCredentials_ = false;
    uint64_t maximumResponseBodyLength_ = kDefaultMaximumResponseBodyLength;
    uint64_t totalBytesRead_ = 0;
    std::shared_ptr<NXHTTPStream> readStream_;
    // The connection opened by openConnectionAhead(), until the run's first try takes it.
    std::shared_ptr<NXSocketHTTPStream> connectionAhead_;
    std::unique_ptr<NXHTTPResponseReader> responseReader_;
    std::unique_ptr<NXDataDecompressor> inflater_;
    // When the run last made progress; unset between runs.
    std::optional<std::chrono::steady_clock::time_point> lastActivityTime_;
    bool readStreamIsScheduled_ = false; // false while throttling pauses the stream
    uint64_t messageLength_ = 0;
    uint64_t totalBytesSent_ = 0;
    uint64_t lastBytesSent_ = 0;
    uint64_t lastBytesRead_ = 0;
    // The single step of progress without accurate progress has been reported.
    bool updatedProgress_ = false;
    // Sends an amount to a progress receiver, the queue and a block, on the main thread.
    // `barProgress`: where a progress bar stands, of `total`; -1 leaves it.
    void reportProgress(bool download, int64_t amount, int64_t total, bool sizeIncrement,
                        int64_t barProgress = -1);
    // Each opened stream gets its own status checks; older ones stop.
    std::atomic<uint64_t> statusGeneration_{0};
    void scheduleStatusCheck(uint64_t generation);

    std::shared_ptr<ConnectionEntry> connectionInfo_; // under the pool's lock

    std::unique_ptr<QFile> downloadFile_;
    std::unique_ptr<QFile> inflatedDownloadFile_;

    std::atomic<bool> complete_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> inProgress_{false};
    // A synchronous caller waits here for the run to end.
    bool runBegun_ = false; // the synchronous caller's, between its two halves
    std::function<void(NXHTTPRequest&)> whenEnded_; // under runLock_
    std::chrono::steady_clock::time_point runBegunAt_;
    std::chrono::steady_clock::time_point runEndedAt_; // under runLock_
    std::chrono::steady_clock::time_point replyReadAt_; // by the run's thread, before it ends
    std::mutex runLock_;
    std::condition_variable runEnded_;
};
