// NXHTTPRequest: creation, configuration, copies and the property accessors.
#include "httpclient/NXHTTPRequest.h"

#include "httpclient/NXMainThread.h"
#include "httpclient/NXSocketHTTPStream.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>

// Starts from the class-wide defaults for timeout and cache, with the delegate's own methods as
// selectors. The cookie list is created empty, never null, because HEADRequest() and copy()
// dereference it unchecked.
NXHTTPRequest::NXHTTPRequest(const QUrl& url)
    : requestCookies_(std::make_shared<QList<NXHTTPCookie>>())
    , didStartSelector_(&NXHTTPRequestDelegate::requestStarted)
    , didReceiveResponseHeadersSelector_(&NXHTTPRequestDelegate::requestDidReceiveResponseHeaders)
    , willRedirectSelector_(&NXHTTPRequestDelegate::requestWillRedirectToURL)
    , didFinishSelector_(&NXHTTPRequestDelegate::requestFinished)
    , didFailSelector_(&NXHTTPRequestDelegate::requestFailed)
    , didReceiveDataSelector_(&NXHTTPRequestDelegate::requestDidReceiveData)
    , timeOutSeconds_(defaultTimeOutSeconds())
{
    downloadCache_ = defaultCache();
    setURL(url);
}

// Runs on whichever thread drops the last reference. No shared owner is left by then, so nothing
// called from here may use sharedSelf(), which would throw.
NXHTTPRequest::~NXHTTPRequest()
{
    authenticationNeeded_ = 0;
    cancelLoad();
    // The blocks are moved out of the request, so they can outlive it until the main thread lets
    // go of them.
    releaseBlocksOnMainThread();
}

std::shared_ptr<NXHTTPRequest> NXHTTPRequest::requestWithURL(const QUrl& url)
{
    return std::make_shared<NXHTTPRequest>(url);
}

std::shared_ptr<NXHTTPRequest>
NXHTTPRequest::requestWithURL(const QUrl& url, const std::shared_ptr<NXCacheDelegate>& cache,
                              int32_t cachePolicy)
{
    // The constructor has already installed the default cache; the caller's cache and policy are
    // then set over it.
    std::shared_ptr<NXHTTPRequest> request = requestWithURL(url);
    request->setDownloadCache(cache);
    request->setCachePolicy(cachePolicy);
    return request;
}

std::shared_ptr<NXHTTPRequest> NXHTTPRequest::newRequestWithURL(const QUrl& url) const
{
    // HEADRequest() and copy() create their new objects through this method, so both begin with
    // the constructor's defaults and then overwrite them.
    return std::make_shared<NXHTTPRequest>(url);
}

std::shared_ptr<NXHTTPRequest> NXHTTPRequest::sharedSelf()
{
    // Works only while a shared_ptr owns the request, as it does for those made by
    // requestWithURL(). For a request on the stack, shared_from_this() throws std::bad_weak_ptr.
    return std::static_pointer_cast<NXHTTPRequest>(shared_from_this());
}

// ---- Configuration ----

QUrl NXHTTPRequest::url() const
{
    // Two locks divide the state: cancelledLock_ guards the URL, the method, the delegates and the
    // queue, while propertyLock_ guards the properties generated by the macro further down, the
    // error, the cookies and the blocks.
    std::lock_guard guard(cancelledLock_);
    return url_;
}

void NXHTTPRequest::setURL(const QUrl& url)
{
    std::lock_guard guard(cancelledLock_);
    // Setting the same URL again keeps the built message and the authentication state. Any other
    // URL discards them, since they belong to the old address; the user name and password stay.
    if (url == url_ && !url_.isEmpty())
        return;
    url_ = url;
    {
        // Taken inside cancelledLock_. setRequestMethod() nests the two in the same order through
        // postBody(), so code that needs both must not take them the other way round, or two
        // threads could deadlock.
        std::lock_guard properties(propertyLock_);
        message_ = Message();
        requestAuthentication_.reset();
        proxyAuthentication_.reset();
    }
    redirectURL_ = QUrl();
}

QString NXHTTPRequest::requestMethod() const
{
    std::lock_guard guard(cancelledLock_);
    return requestMethod_;
}

void NXHTTPRequest::setRequestMethod(const QString& method)
{
    std::lock_guard guard(cancelledLock_);
    if (method == requestMethod_)
        return;
    requestMethod_ = method;
    // A body counts whether it is held in memory or named as a file on disk, so a method such as
    // PATCH with a body is treated like POST.
    const bool hasBody = !postBody().isEmpty() || !postBodyFilePath().isNull();
    // This only ever clears the flag. Going from POST back to GET does not turn persistent
    // connections on again; a caller who wants them sets the flag after the method.
    if (method == QLatin1String("POST") || method == QLatin1String("PUT") || hasBody)
        shouldAttemptPersistentConnection_ = false;
}

void NXHTTPRequest::addRequestHeader(const QString& name, const QString& value)
{
    // One lock spans the search and the change. Doing the same with requestHeaders() and
    // setRequestHeaders() would lose a header that another thread added in between.
    std::lock_guard guard(propertyLock_);
    requestHeaders_.set(name, value);
}

// Prepares the place the body is written to, a file stream or the memory buffer. Repeated calls
// are harmless: an open stream or an existing buffer is kept. If a file cannot be opened, the
// stream stays null, which the append methods check before writing.
void NXHTTPRequest::setupPostBody()
{
    if (shouldStreamPostDataFromDisk_) {
        if (postBodyFilePath().isNull()) {
            // A fresh name, created exclusively and readable by this account only, so that no
            // one can plant a link where the body goes.
            auto file = std::make_unique<QTemporaryFile>(QDir::tempPath()
                                                         + QStringLiteral("/nxhttp-body-XXXXXX"));
            // The file has to outlast the stream object that created it, because the body is later
            // found by its path. With automatic removal on, destroying the stream would delete the
            // body.
            file->setAutoRemove(false);
            if (!file->open())
                return;
            // The name is read only after open(), which is what replaces the XXXXXX with the real
            // characters.
            setPostBodyFilePath(file->fileName());
            // Set only in this branch, so a file the caller named is not mistaken for one the
            // request made.
            didCreateTemporaryPostDataFile_ = true;
            postBodyWriteStream_ = std::move(file);
        }
        // Reached with no stream when the path was already set. Truncate discards what that file
        // held, so the body consists only of what is appended from here on. After the branch above
        // the stream exists and this step is skipped.
        if (!postBodyWriteStream_) {
            auto file = std::make_unique<QFile>(postBodyFilePath());
            if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
            postBodyWriteStream_ = std::move(file);
        }
    } else {
        std::lock_guard guard(propertyLock_);
        // Turns a null array into an empty one that is not null, which records that a body was set
        // up even if nothing is appended. Bytes already there are left alone.
        if (postBody_.isNull())
            postBody_ = QByteArray("");
    }
}

void NXHTTPRequest::appendPostData(const QByteArray& data)
{
    // Comes before the empty check on purpose of effect: appending no data still creates the body
    // file or the non-null empty buffer.
    setupPostBody();
    if (data.isEmpty())
        return;
    if (shouldStreamPostDataFromDisk_) {
        if (postBodyWriteStream_)
            postBodyWriteStream_->write(data);
    } else {
        std::lock_guard guard(propertyLock_);
        postBody_.append(data);
    }
}

void NXHTTPRequest::appendPostDataFromFile(const QString& path)
{
    setupPostBody();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (;;) {
        // Reading in pieces keeps a large file from being loaded whole when the body is streamed
        // to disk. An empty piece ends the loop, which happens at the end of the file and also on
        // a read error.
        const QByteArray chunk = file.read(FileChunkSize);
        if (chunk.isEmpty())
            break;
        if (shouldStreamPostDataFromDisk_) {
            if (postBodyWriteStream_)
                postBodyWriteStream_->write(chunk);
        } else {
            // Locked per piece, not around the loop, so other threads can reach the properties
            // while the file is being read.
            std::lock_guard guard(propertyLock_);
            postBody_.append(chunk);
        }
    }
}

// Makes a request for the same URL that asks for headers only. It takes over what affects the
// connection and the server's answer: headers, cookies, credentials, proxy, certificates, timeout
// and retries. The body, delegates, blocks and download paths are left out. A new setting that
// changes how the server is reached or answers belongs here as well as in copy().
std::shared_ptr<NXHTTPRequest> NXHTTPRequest::HEADRequest()
{
    std::shared_ptr<NXHTTPRequest> head = newRequestWithURL(url());
    head->setRequestMethod(QStringLiteral("HEAD"));
    // Links the new request to this one, so this one must be owned by a shared_ptr.
    head->mainRequest_ = sharedSelf();
    head->setRequestHeaders(requestHeaders());
    // The list is duplicated, not just its pointer; otherwise a cookie added for one request would
    // appear in the other.
    head->setRequestCookies(std::make_shared<QList<NXHTTPCookie>>(*requestCookies()));
    head->useCookiePersistence_ = useCookiePersistence_;
    head->useKeychainPersistence_ = useKeychainPersistence_;
    head->useSessionPersistence_ = useSessionPersistence_;
    head->allowCompressedResponse_ = allowCompressedResponse_;
    head->setUsername(username());
    head->setPassword(password());
    head->setDomain(domain());
    head->setProxyUsername(proxyUsername());
    head->setProxyPassword(proxyPassword());
    head->setProxyDomain(proxyDomain());
    head->setProxyHost(proxyHost());
    head->proxyPort_ = proxyPort_;
    head->setProxyType(proxyType());
    head->presentAuthenticationDialog_ = presentAuthenticationDialog_;
    head->presentProxyDialog_ = presentProxyDialog_;
    head->timeOutSeconds_ = timeOutSeconds_;
    head->useHTTPVersionOne_ = useHTTPVersionOne_;
    head->validatesSecureCertificate_ = validatesSecureCertificate_;
    head->clientCertificateIdentity_ = clientCertificateIdentity_;
    head->setClientCertificates(clientCertificates());
    head->setPACurl(PACurl());
    head->presentCredentialsFirst_ = presentCredentialsFirst_;
    head->numberOfTimesToRetryOnTimeout_ = numberOfTimesToRetryOnTimeout_;
    head->shouldUseRFC2616RedirectBehaviour_ = shouldUseRFC2616RedirectBehaviour_;
    head->shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
    head->persistentConnectionTimeout_ = persistentConnectionTimeout_;
    return head;
}

// Copies the configuration into a fresh request, without results, blocks or queue. Each getter
// locks separately and many fields are read with no lock, so the source must not be changed by
// another thread meanwhile or the copy may mix old and new values.
std::shared_ptr<NXHTTPRequest> NXHTTPRequest::copy() const
{
    std::shared_ptr<NXHTTPRequest> other = newRequestWithURL(url());
    other->setDelegate(delegate());
    other->setRequestMethod(requestMethod());
    other->setPostBody(postBody());
    other->shouldStreamPostDataFromDisk_ = shouldStreamPostDataFromDisk_;
    // Only the path is copied, so both requests refer to the same file on disk. The mark for a
    // file created by the request itself is not passed on.
    other->setPostBodyFilePath(postBodyFilePath());
    other->setRequestHeaders(requestHeaders());
    other->setRequestCookies(std::make_shared<QList<NXHTTPCookie>>(*requestCookies()));
    other->useCookiePersistence_ = useCookiePersistence_;
    other->useKeychainPersistence_ = useKeychainPersistence_;
    other->useSessionPersistence_ = useSessionPersistence_;
    other->allowCompressedResponse_ = allowCompressedResponse_;
    other->setDownloadDestinationPath(downloadDestinationPath());
    other->setTemporaryFileDownloadPath(temporaryFileDownloadPath());
    other->setUsername(username());
    other->setPassword(password());
    other->setDomain(domain());
    other->setProxyUsername(proxyUsername());
    other->setProxyPassword(proxyPassword());
    other->setProxyDomain(proxyDomain());
    other->setProxyHost(proxyHost());
    other->proxyPort_ = proxyPort_;
    other->setProxyType(proxyType());
    // Goes through the setters, not the fields, so that the locking, the heard_ mark and the
    // progress bar's maximum are handled for the copy too.
    other->setUploadProgressDelegate(uploadProgressDelegate());
    other->setDownloadProgressDelegate(downloadProgressDelegate());
    other->presentAuthenticationDialog_ = presentAuthenticationDialog_;
    other->presentProxyDialog_ = presentProxyDialog_;
    // The length and the built mark travel with the body copied above; they describe that body and
    // must stay in step with it.
    other->postLength_ = postLength_;
    other->haveBuiltPostBody_ = haveBuiltPostBody_;
    other->didStartSelector_ = didStartSelector_;
    other->didFinishSelector_ = didFinishSelector_;
    other->didFailSelector_ = didFailSelector_;
    other->timeOutSeconds_ = timeOutSeconds_;
    other->shouldResetUploadProgress_ = shouldResetUploadProgress_;
    other->shouldResetDownloadProgress_ = shouldResetDownloadProgress_;
    other->showAccurateProgress_ = showAccurateProgress_;
    other->defaultResponseEncoding_ = defaultResponseEncoding_;
    other->allowResumeForFileDownloads_ = allowResumeForFileDownloads_;
    other->setUserInfo(userInfo());
    other->tag_ = tag_;
    other->useHTTPVersionOne_ = useHTTPVersionOne_;
    other->shouldRedirect_ = shouldRedirect_;
    other->validatesSecureCertificate_ = validatesSecureCertificate_;
    other->clientCertificateIdentity_ = clientCertificateIdentity_;
    other->setClientCertificates(clientCertificates());
    other->setPACurl(PACurl());
    other->presentCredentialsFirst_ = presentCredentialsFirst_;
    other->numberOfTimesToRetryOnTimeout_ = numberOfTimesToRetryOnTimeout_;
    other->shouldUseRFC2616RedirectBehaviour_ = shouldUseRFC2616RedirectBehaviour_;
    // Has to come after setRequestMethod(), which clears this flag for POST and PUT. Assigned
    // here, the source's value wins: a POST whose caller turned the flag back on gives a copy with
    // it on.
    other->shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
    other->persistentConnectionTimeout_ = persistentConnectionTimeout_;
    return other;
}

// ---- Results ----

QByteArray NXHTTPRequest::responseData() const
{
    const QByteArray raw = rawResponseData();
    // Inflates only when decoding was put off until the whole body is in. The result is not kept,
    // so each call inflates again and callers should hold on to it. The output is bounded by
    // maximumResponseBodyLength_, and a failure gives a null array.
    if (isResponseCompressed() && shouldWaitToInflate_) {
        std::optional<QByteArray> decoded
            = NXDataDecompressor::uncompressData(raw, nullptr, maximumResponseBodyLength_);
        return decoded ? *decoded : QByteArray();
    }
    return raw;
}

bool NXHTTPRequest::isResponseCompressed() const
{
    // A substring test, so "GZIP" and "x-gzip" both count. Without the header the value is a null
    // string, which contains nothing, and the answer is false.
    return responseHeaders()
        .value(QStringLiteral("Content-Encoding"))
        .contains(QLatin1String("gzip"), Qt::CaseInsensitive);
}

QString NXHTTPRequest::responseString() const
{
    const QByteArray data = responseData();
    // Covers both a missing body and one that failed to inflate, so the caller gets a null string
    // in either case.
    if (data.isNull())
        return QString();
    // The response's own encoding goes first; the default is used only when none was determined.
    const QByteArray name = responseEncoding_.isEmpty() ? defaultResponseEncoding_
                                                        : responseEncoding_;
    QStringDecoder decoder(name.constData());
    // An encoding name Qt does not know falls back to Latin-1, which has a character for every
    // byte and therefore cannot fail.
    if (!decoder.isValid())
        return QString::fromLatin1(data);
    return decoder.decode(data);
}

NXHTTPRequest::Message NXHTTPRequest::requestMessage() const
{
    std::lock_guard guard(propertyLock_);
    return message_;
}

// ---- Held, thread-safe properties ----

#define NX_LOCKED_PROPERTY(Type, getter, setter, member)                                          \
    Type NXHTTPRequest::getter() const                                                           \
    {                                                                                            \
        std::lock_guard guard(propertyLock_);                                                    \
        return member;                                                                           \
    }                                                                                            \
    void NXHTTPRequest::setter(const Type& value)                                                \
    {                                                                                            \
        std::lock_guard guard(propertyLock_);                                                    \
        member = value;                                                                          \
    }

// Each getter returns a copy made under propertyLock_, so it stays valid after another thread sets
// a new value. Two calls are two separate lockings, so reading, changing and setting a value is
// not one atomic step. Methods here that already hold the lock use the member directly.
NX_LOCKED_PROPERTY(QList<NXHTTPCookie>, responseCookies, setResponseCookies, responseCookies_)
NX_LOCKED_PROPERTY(QString, authenticationRealm, setAuthenticationRealm, authenticationRealm_)
NX_LOCKED_PROPERTY(QString, proxyAuthenticationRealm, setProxyAuthenticationRealm,
                   proxyAuthenticationRealm_)
NX_LOCKED_PROPERTY(QString, responseStatusMessage, setResponseStatusMessage,
                   responseStatusMessage_)
NX_LOCKED_PROPERTY(std::optional<uint64_t>, requestID, setRequestID, requestID_)
NX_LOCKED_PROPERTY(QString, username, setUsername, username_)
NX_LOCKED_PROPERTY(QString, password, setPassword, password_)
NX_LOCKED_PROPERTY(QString, userAgent, setUserAgent, userAgent_)
NX_LOCKED_PROPERTY(QString, domain, setDomain, domain_)
NX_LOCKED_PROPERTY(QString, proxyUsername, setProxyUsername, proxyUsername_)
NX_LOCKED_PROPERTY(QString, proxyPassword, setProxyPassword, proxyPassword_)
NX_LOCKED_PROPERTY(QString, proxyDomain, setProxyDomain, proxyDomain_)
NX_LOCKED_PROPERTY(QString, proxyHost, setProxyHost, proxyHost_)
NX_LOCKED_PROPERTY(QString, proxyType, setProxyType, proxyType_)
NX_LOCKED_PROPERTY(QUrl, originalURL, setOriginalURL, originalURL_)
NX_LOCKED_PROPERTY(QString, downloadDestinationPath, setDownloadDestinationPath,
                   downloadDestinationPath_)
NX_LOCKED_PROPERTY(QString, temporaryFileDownloadPath, setTemporaryFileDownloadPath,
                   temporaryFileDownloadPath_)
NX_LOCKED_PROPERTY(QString, temporaryUncompressedDataDownloadPath,
                   setTemporaryUncompressedDataDownloadPath,
                   temporaryUncompressedDataDownloadPath_)
NX_LOCKED_PROPERTY(NXHTTPHeaders, responseHeaders, setResponseHeaders, responseHeaders_)
NX_LOCKED_PROPERTY(NXHTTPHeaders, requestHeaders, setRequestHeaders, requestHeaders_)
NX_LOCKED_PROPERTY(NXHTTPCredentials, requestCredentials, setRequestCredentials, requestCredentials_)
NX_LOCKED_PROPERTY(NXHTTPCredentials, proxyCredentials, setProxyCredentials, proxyCredentials_)
NX_LOCKED_PROPERTY(QByteArray, rawResponseData, setRawResponseData, rawResponseData_)

bool NXHTTPRequest::appendRawResponseData(const QByteArray& data, uint64_t bound)
{
    // In place: a copy of the held body per piece would make a download quadratic in its size.
    std::lock_guard guard(propertyLock_);
    // A bound of 0 means no limit. The test precedes any change, so a refused piece leaves the
    // body as it was: with a bound of 100 and 90 bytes held, 10 more are accepted, while 11 return
    // false and nothing is stored.
    if (bound != 0 && uint64_t(rawResponseData_.size()) + uint64_t(data.size()) > bound)
        return false;
    // Room for the announced length at the first piece: grown piece by piece, the body is
    // copied again at every doubling. What a wrong header can make it reserve is capped.
    if (rawResponseData_.isEmpty() && contentLength_ > uint64_t(data.size())) {
        // With 50 MiB announced and no bound, 16 MiB is reserved; with a bound of 4 MiB, only 4
        // MiB. This sets capacity, not size, and a longer body still grows as needed.
        constexpr uint64_t kLargestReserve = 16 * 1024 * 1024;
        const uint64_t cap = bound != 0 ? std::min(bound, kLargestReserve) : kLargestReserve;
        rawResponseData_.reserve(qsizetype(std::min(contentLength_, cap)));
    }
    // If a caller still holds an array from rawResponseData(), the two share their bytes and this
    // append first makes a full copy, so such copies should be short-lived during a download.
    rawResponseData_.append(data);
    return true;
}
// For the body and its path, null and empty differ: setupPostBody() takes null as not set yet. For
// the decompressor the lock covers the pointer only, not the object that callers share.
NX_LOCKED_PROPERTY(QByteArray, postBody, setPostBody, postBody_)
NX_LOCKED_PROPERTY(QVariantMap, userInfo, setUserInfo, userInfo_)
NX_LOCKED_PROPERTY(QString, postBodyFilePath, setPostBodyFilePath, postBodyFilePath_)
NX_LOCKED_PROPERTY(QUrl, PACurl, setPACurl, PACurl_)
NX_LOCKED_PROPERTY(QString, authenticationScheme, setAuthenticationScheme, authenticationScheme_)
NX_LOCKED_PROPERTY(QString, proxyAuthenticationScheme, setProxyAuthenticationScheme,
                   proxyAuthenticationScheme_)
NX_LOCKED_PROPERTY(QList<QByteArray>, clientCertificates, setClientCertificates,
                   clientCertificates_)
NX_LOCKED_PROPERTY(std::shared_ptr<NXDataDecompressor>, dataDecompressor, setDataDecompressor,
                   dataDecompressor_)

#undef NX_LOCKED_PROPERTY

NXHTTPErrorPtr NXHTTPRequest::error() const
{
    std::lock_guard guard(propertyLock_);
    return error_;
}

void NXHTTPRequest::setError(const NXHTTPErrorPtr& error)
{
    // Declared before the guard so that it is destroyed after the lock is released. The old error,
    // with its chain of causes, is thus freed outside the lock.
    NXHTTPErrorPtr previous;
    std::lock_guard guard(propertyLock_);
    previous = std::exchange(error_, error);
}

std::shared_ptr<QList<NXHTTPCookie>> NXHTTPRequest::requestCookies() const
{
    std::lock_guard guard(propertyLock_);
    // Hands out the list itself, not a copy. The lock protects the pointer, so changes made
    // through it are seen by every holder and are not guarded.
    return requestCookies_;
}

void NXHTTPRequest::setRequestCookies(const std::shared_ptr<QList<NXHTTPCookie>>& cookies)
{
    std::lock_guard guard(propertyLock_);
    // Null becomes a new empty list, which keeps the rule that requestCookies() can be
    // dereferenced without a check.
    requestCookies_ = cookies ? cookies : std::make_shared<QList<NXHTTPCookie>>();
}

// ---- Delegates ----

std::shared_ptr<NXHTTPRequestDelegate> NXHTTPRequest::delegate() const
{
    std::lock_guard guard(cancelledLock_);
    // The delegate is held weakly, so the request does not keep it alive. The returned pointer
    // does for as long as the caller has it, and it is null once the delegate is gone.
    return delegate_.lock();
}

void NXHTTPRequest::setDelegate(const std::shared_ptr<NXHTTPRequestDelegate>& delegate)
{
    std::lock_guard guard(cancelledLock_);
    delegate_ = delegate;
    // Passing null detaches the delegate but leaves heard_ set; the setters for the queue, the
    // progress delegates and the blocks treat the mark the same way.
    if (delegate)
        heard_ = true;
}

std::shared_ptr<NXHTTPRequestDelegate> NXHTTPRequest::queue() const
{
    std::lock_guard guard(cancelledLock_);
    // Unlike the delegates, the queue is held by a strong pointer, so it lives at least as long as
    // the request refers to it.
    return queue_;
}

void NXHTTPRequest::setQueue(const std::shared_ptr<NXHTTPRequestDelegate>& queue)
{
    std::lock_guard guard(cancelledLock_);
    queue_ = queue;
    if (queue)
        heard_ = true;
}

std::shared_ptr<NXHTTPProgressDelegate> NXHTTPRequest::uploadProgressDelegate() const
{
    std::lock_guard guard(cancelledLock_);
    return uploadProgressDelegate_.lock();
}

void NXHTTPRequest::setUploadProgressDelegate(
    const std::shared_ptr<NXHTTPProgressDelegate>& delegate)
{
    storeProgressDelegate(uploadProgressDelegate_, delegate);
}

std::shared_ptr<NXHTTPProgressDelegate> NXHTTPRequest::downloadProgressDelegate() const
{
    std::lock_guard guard(cancelledLock_);
    return downloadProgressDelegate_.lock();
}

void NXHTTPRequest::setDownloadProgressDelegate(
    const std::shared_ptr<NXHTTPProgressDelegate>& delegate)
{
    storeProgressDelegate(downloadProgressDelegate_, delegate);
}

// Shared by the upload and download setters, which pass the field to fill, so both follow the same
// locking and progress bar setup.
void NXHTTPRequest::storeProgressDelegate(std::weak_ptr<NXHTTPProgressDelegate>& field,
                                          const std::shared_ptr<NXHTTPProgressDelegate>& delegate)
{
    std::lock_guard guard(cancelledLock_);
    field = delegate;
    if (delegate)
        heard_ = true;
    if (delegate && delegate->showsProgressBar()) {
        // The task captures a weak pointer, so waiting for the main thread does not prolong the
        // bar's life, and a bar destroyed meanwhile is skipped. A maximum of 1.0 lets progress be
        // given as a fraction, such as 0.25 for a quarter.
        std::weak_ptr<NXHTTPProgressDelegate> weak = delegate;
        NXMainThread::perform([weak] {
            if (std::shared_ptr<NXHTTPProgressDelegate> bar = weak.lock())
                bar->setMaxValue(1.0);
        });
    }
}

void NXHTTPRequest::setDidReceiveResponseHeadersSelector(HeadersSelector selector)
{
    didReceiveResponseHeadersSelector_ = std::move(selector);
}

void NXHTTPRequest::setWillRedirectSelector(URLSelector selector)
{
    willRedirectSelector_ = std::move(selector);
    // The constructor fills in a default, so the selector alone does not show whether the caller
    // chose one; this flag does. Setting the default method explicitly also counts as a choice.
    willRedirectSelectorIsDefault_ = false;
}

void NXHTTPRequest::setDidReceiveDataSelector(DataSelector selector)
{
    didReceiveDataSelector_ = std::move(selector);
    didReceiveDataSelectorIsDefault_ = false;
}

// ---- Blocks ----

#define NX_BLOCK_SETTER(Type, setter, member)                                                     \
    void NXHTTPRequest::setter(Type block)                                                       \
    {                                                                                            \
        Type previous;                                                                           \
        {                                                                                        \
            std::lock_guard guard(propertyLock_);                                                \
            previous = std::exchange(blocks_.member, std::move(block));                          \
            if (blocks_.member)                                                                  \
                heard_ = true;                                                                   \
        }                                                                                        \
        if (previous)                                                                            \
            NXMainThread::perform([released = std::move(previous)] {});                          \
    }

// Each setter swaps the block in under propertyLock_ and moves the old one into an empty task for
// the main thread, so whatever it captured is released there and not under the lock. Null clears
// the block, and the old one is still released this way.
NX_BLOCK_SETTER(Block, setStartedBlock, started)
NX_BLOCK_SETTER(HeadersBlock, setHeadersReceivedBlock, headersReceived)
NX_BLOCK_SETTER(Block, setCompletionBlock, completion)
NX_BLOCK_SETTER(Block, setFailedBlock, failure)
NX_BLOCK_SETTER(ProgressBlock, setBytesReceivedBlock, bytesReceived)
NX_BLOCK_SETTER(ProgressBlock, setBytesSentBlock, bytesSent)
NX_BLOCK_SETTER(SizeBlock, setDownloadSizeIncrementedBlock, downloadSizeIncremented)
NX_BLOCK_SETTER(SizeBlock, setUploadSizeIncrementedBlock, uploadSizeIncremented)
NX_BLOCK_SETTER(DataBlock, setDataReceivedBlock, dataReceived)
NX_BLOCK_SETTER(Block, setAuthenticationNeededBlock, authenticationNeeded)
NX_BLOCK_SETTER(Block, setProxyAuthenticationNeededBlock, proxyAuthenticationNeeded)
NX_BLOCK_SETTER(Block, setRequestRedirectedBlock, requestRedirected)

#undef NX_BLOCK_SETTER

void NXHTTPRequest::releaseBlocksOnMainThread()
{
    // The holder is allocated before locking, and the swap leaves the request with no blocks, so a
    // second call finds nothing and returns without posting a task. The reset inside the task
    // frees the blocks when it runs, not whenever the task object happens to be destroyed.
    auto released = std::make_shared<Blocks>();
    {
        std::lock_guard guard(propertyLock_);
        if (blocks_.empty())
            return;
        std::swap(*released, blocks_);
    }
    // The blocks may hold objects of the main thread; they let go of them there.
    NXMainThread::perform([released = std::move(released)]() mutable { released.reset(); });
}
