// NXHTTPRequest: the run up to the opening of its connection: the body, the headers, the
// message, the synchronous and asynchronous starts, cancellation, failure and the reports.
#include "httpclient/NXHTTPRequest.h"

#include "httpclient/NXCookieStorage.h"
#include "httpclient/NXDataCompressor.h"
#include "httpclient/NXMainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <exception>
#include <utility>
#include <sys/stat.h>
#include <typeinfo>

namespace {

const QString GetMethodName = QStringLiteral("GET");

// The shared errors: one object each, made once.
const NXHTTPErrorPtr& cancelledError()
{
    // Built on the first call and shared from then on. failWithError() tells a cancellation by the
    // code 4 given here: it never falls back to the cache for it.
    static const NXHTTPErrorPtr error
        = NXHTTPError::requestError(4, QStringLiteral("The request was cancelled"));
    return error;
}

const NXHTTPErrorPtr& unableToCreateRequestError()
{
    static const NXHTTPErrorPtr error
        = NXHTTPError::requestError(5, QStringLiteral("Unable to create request (bad url?)"));
    return error;
}

// True if the text holds a CR, an LF or a NUL anywhere. messageIsSafe() applies it to the method
// and to both halves of a header field.
bool isUnsafeHeaderText(const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    }
    return false;
}

// The size of the file, or the error of stat().
std::optional<uint64_t> fileSize(const QString& path, int* error)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        *error = errno;
        // errno is copied out straight after the failed stat(), since a later library call may
        // overwrite it. The error argument is left untouched on success.
        return std::nullopt;
    }
    return uint64_t(info.st_size);
}

// Wraps an errno value from fileSize() as the underlying error of a code 8 request error, so the
// caller can report both the path and the system's reason.
NXHTTPErrorPtr attributesError(const QString& path, int error)
{
    return NXHTTPError::requestError(
        8, QStringLiteral("Failed to get attributes for file at path '%1'").arg(path),
        NXHTTPError::posixError(error));
}

} // namespace

// ---- Running ----

void NXHTTPRequest::startSynchronous()
{
    beginSynchronous();
    waitUntilEnded();
}

// The first half of a synchronous run: main() is run on the calling thread, then control returns
// while the connection may still be working. waitUntilEnded() is the second half and must follow,
// as it clears runBegun_ and inProgress_.
void NXHTTPRequest::beginSynchronous()
{
    runBegunAt_ = std::chrono::steady_clock::now();
    isSynchronous_ = true;
    runLoopMode_ = SynchronousRunLoopMode;
    inProgress_ = true;
    stateDidChange();
    // A request already cancelled or complete is not run. runBegun_ then stays false, so
    // waitUntilEnded() skips its wait instead of blocking for an end that no run would signal.
    runBegun_ = !isCancelled() && !complete();
    if (runBegun_)
        main();
}

// Returns true once the run has finished, at once if it already has, and false if the limit passes
// first. It changes no state, so it can be called repeatedly.
bool NXHTTPRequest::waitForEnd(std::chrono::milliseconds limit)
{
    std::unique_lock guard(runLock_);
    return runEnded_.wait_for(guard, limit, [this] { return finished_.load(); });
}

void NXHTTPRequest::waitUntilEnded()
{
    if (runBegun_) {
        // The run goes on elsewhere (the connection's own queue) until it ends; nothing here
        // waits for the main thread, so a synchronous request made there cannot deadlock.
        std::unique_lock guard(runLock_);
        // markAsFinished() changes both flags under runLock_ before it notifies, so an end that
        // comes between the test and the wait is not missed.
        runEnded_.wait(guard, [this] { return finished_.load() || !inProgress_.load(); });
        runBegun_ = false;
    }
    inProgress_ = false;
    stateDidChange();
}

void NXHTTPRequest::startAsynchronous()
{
    sharedQueue()->addOperation(sharedSelf());
}

// Sends main() to the request's own thread. The captured shared pointer keeps the request alive
// until that work has run.
void NXHTTPRequest::start()
{
    inProgress_ = true;
    stateDidChange();
    std::shared_ptr<NXHTTPRequest> self = sharedSelf();
    threadForRequest(this).perform([self] { self->main(); });
}

bool NXHTTPRequest::isCancelled() const
{
    // Without the cancelled lock: a queue asks while it may hold another request's, whose run
    // may ask the queue about this one while holding its own.
    return cancelled_.load();
}

void NXHTTPRequest::main()
{
    // Held for the whole of runMain(), so a cancellation on another thread waits until main()
    // returns. buildRequestHeaders() takes the same lock again on this thread, so it has to remain
    // a recursive mutex.
    std::lock_guard guard(cancelledLock_);
    try {
        runMain();
    } catch (const std::exception& exception) {
        // An exception becomes a code 10 error whose underlying error carries the type name and
        // what(). Passing it to failWithError() marks the run as finished, so a thread waiting for
        // its end is still woken.
        const QString name = QString::fromLatin1(typeid(exception).name());
        const QString reason = QString::fromLocal8Bit(exception.what());
        auto underlying = std::make_shared<const NXHTTPError>(NXHTTPRequestErrorDomain, 10, name,
                                                              nullptr, reason);
        failWithError(std::make_shared<const NXHTTPError>(NXHTTPRequestErrorDomain, 10, name,
                                                          underlying, reason));
    }
}

// Each early return here either follows failWithError(), hands over to the cache or marks the run
// as finished. The order matters: the body may change the method and add headers, the headers feed
// the cache check, and only then is the message completed and checked.
void NXHTTPRequest::runMain()
{
    if (error()) {
        // A HEAD request whose main request failed already.
        setComplete(true);
        // No report is sent on this path; the call is needed to release waiting threads and run
        // the whenEnded_ work.
        markAsFinished();
        return;
    }
    setComplete(false);
    didUseCachedResponse_ = false;
    if (url_.isEmpty()) {
        failWithError(unableToCreateRequestError());
        return;
    }
    if (!isHEADRequestForMainRequest()) {
        buildPostBody();
        if (error())
            return;
    }
    // Tested after buildPostBody(), which may have turned a GET into a POST. A GET given a body
    // therefore loses its download cache here, as does a HEAD or a PUT.
    if (requestMethod_ != GetMethodName)
        downloadCache_.reset();

    Message message;
    message.method = requestMethod_;
    message.url = url_;
    message.useHTTPVersionOne = useHTTPVersionOne_;
    {
        std::lock_guard properties(propertyLock_);
        // Stored with method and URL but no headers yet; those are added to message_ further down,
        // once they have all been gathered.
        message_ = message;
    }
    if (!url_.isValid() || url_.isRelative()) {
        failWithError(unableToCreateRequestError());
        return;
    }
    // The main request's headers must exist before this request builds its own, because
    // buildRequestHeaders() copies them from there. The call does nothing if they were built
    // earlier.
    if (std::shared_ptr<NXHTTPRequest> main = mainRequest())
        main->buildRequestHeaders();
    buildRequestHeaders();
    // Building the headers can fail when the size of a partial download cannot be read;
    // failWithError() has then already ended the run.
    if (error())
        return;

    if (std::shared_ptr<NXCacheDelegate> cache = downloadCache()) {
        // A policy of 0 means none was chosen for this request, so the cache's default is taken.
        // It is stored before the cache is asked, and failWithError() later tests the same field
        // for its fallback bit.
        if (cachePolicy_ == 0)
            cachePolicy_ = cache->defaultCachePolicy();
        if (cache->canUseCachedDataForRequest(*this)) {
            useDataFromCache();
            return;
        }
        applyConditionalCacheHeaders(*cache);
    }

    {
        // Copied this late so that headers added to requestHeaders_ by the body, the cookies and
        // the partial download are in the message.
        std::lock_guard properties(propertyLock_);
        for (const NXHTTPHeaders::Field& field : requestHeaders_.fields())
            message_.headers.set(field.first, field.second);
    }
    applyAuthorizationHeader();
    // Read again because the local copy was made before any header was set, and
    // applyAuthorizationHeader() writes to message_ rather than to requestHeaders_.
    message = requestMessage();
    // A CR, LF or NUL in the method or a header would end the line early and let the rest
    // pass as headers of its own, or as a second request: nothing of such a message is sent.
    if (!messageIsSafe(message)) {
        failWithError(unableToCreateRequestError());
        return;
    }
    if (configureProxies())
        startRequest();
}

// Checks the finished message, so headers set by the caller and those added by this class are
// covered alike. The method must be non-empty and free of spaces, since a space ends it in the
// request line: "GET /x" is refused.
bool NXHTTPRequest::messageIsSafe(const Message& message)
{
    if (message.method.isEmpty() || isUnsafeHeaderText(message.method)
        || message.method.contains(u' '))
        return false;
    for (const NXHTTPHeaders::Field& field : message.headers.fields()) {
        // A colon separates name from value, so "X:Y" is refused as a name. Values may contain
        // colons and may be empty.
        if (field.first.isEmpty() || field.first.contains(u':') || isUnsafeHeaderText(field.first)
            || isUnsafeHeaderText(field.second))
            return false;
    }
    return true;
}

// Hands the cancellation to the request's thread, holding a reference so that the request outlives
// the caller's own pointer.
void NXHTTPRequest::cancel()
{
    std::shared_ptr<NXHTTPRequest> self = sharedSelf();
    threadForRequest(this).perform([self] { self->cancelOnRequestThread(); });
}

void NXHTTPRequest::cancelOnRequestThread()
{
    std::lock_guard guard(cancelledLock_);
    // A second cancel, or one that arrives after the request has completed, changes nothing and
    // sends no report.
    if (cancelled_ || complete())
        return;
    // Must come before cancelled_ is set below: failWithError() returns early for a cancelled
    // request and would record no error and send no report. The true argument makes it set the
    // flag itself, between the two.
    failWithError(cancelledError(), true);
    setComplete(true);
    cancelLoad();
    cancelled_ = true;
    stateDidChange();
}

void NXHTTPRequest::clearDelegatesAndCancel()
{
    {
        // Reports look up the delegate and the queue when they run, not when they are posted, so
        // one already waiting for the main thread finds neither. The inner scope releases the lock
        // before cancel() is called.
        std::lock_guard guard(cancelledLock_);
        delegate_.reset();
        queue_.reset();
        uploadProgressDelegate_.reset();
        downloadProgressDelegate_.reset();
        releaseBlocksOnMainThread();
    }
    cancel();
}

void NXHTTPRequest::setComplete(bool complete)
{
    complete_ = complete;
}

// The common end of a failed run: it drops the connection, tries the cache, then records the error
// and reports it. Only the first error counts; a later call still marks the request complete and
// may close the stream, but it reports nothing.
void NXHTTPRequest::failWithError(const NXHTTPErrorPtr& error, bool cancelling)
{
    setComplete(true);
    // Errors with code 3 or 9 leave the connection and the read stream alone; others rule out
    // reuse of the connection.
    if (error && error->code() != 3 && error->code() != 9) {
        connectionCanBeReused_ = false;
        invalidatePersistentConnection();
        destroyReadStream();
    }
    if (isCancelled() || this->error())
        return;
    // A load that failed may still be answered from the cache; a cancelled one is not.
    std::shared_ptr<NXCacheDelegate> cache = downloadCache();
    if (cache && (cachePolicy_ & NXCacheDelegate::FallbackToCacheIfLoadFails) && error
        && error->code() != 4 && cache->canUseCachedDataForRequest(*this)) {
        useDataFromCache();
        return;
    }
    // A request with a main request puts its error on both, and the main one reports the failure,
    // as that is the one its listeners know.
    std::shared_ptr<NXHTTPRequest> target = mainRequest();
    setError(error);
    if (target)
        target->setError(error);
    else
        target = sharedSelf();
    // Set before the report is posted, so a delegate that asks isCancelled() from its failure call
    // gets true.
    if (cancelling)
        cancelled_ = true;
    // A PAC file request reports on the current thread at once, without going through the main
    // thread.
    if (isPACFileRequest_)
        target->reportFailure();
    else
        NXMainThread::perform([target] { target->reportFailure(); });
    // A request that fails before it was started has no run to end, so the whenEnded_ work stays
    // in place.
    if (inProgress_)
        markAsFinished();
}

// Holds one piece of work: a later call replaces the earlier one, and markAsFinished() takes it
// out when it runs it.
void NXHTTPRequest::setWhenEnded(std::function<void(NXHTTPRequest&)> work)
{
    std::lock_guard guard(runLock_);
    whenEnded_ = std::move(work);
}

void NXHTTPRequest::markAsFinished()
{
    std::function<void(NXHTTPRequest&)> work;
    {
        std::lock_guard guard(runLock_);
        runEndedAt_ = std::chrono::steady_clock::now();
        // Taken out under the lock but called after it is released, so the work may itself call
        // setWhenEnded() without deadlock. The exchange keeps it from running twice.
        work = std::exchange(whenEnded_, nullptr);
    }
    if (work)
        work(*this);
    {
        // The flags change only after the work has returned, so a thread waiting for the end also
        // waits for that work.
        std::lock_guard guard(runLock_);
        inProgress_ = false;
        finished_ = true;
    }
    runEnded_.notify_all();
    stateDidChange();
}

void NXHTTPRequest::cancelLoad()
{
    destroyReadStream();
    closeDownloadFiles(true);
    if (postBodyWriteStream_) {
        postBodyWriteStream_->close();
        postBodyWriteStream_.reset();
    }
    // The temporary body files are kept while authentication is needed or a retry is due, because
    // the body has to be sent again then.
    if (authenticationNeeded_ == 0 && !willRetryRequest_ && didCreateTemporaryPostDataFile_) {
        // removeTemporaryFile() clears the string it is given, so storing the local copy back
        // resets the request's body path to null.
        QString path = postBodyFilePath();
        removeTemporaryFile(path);
        setPostBodyFilePath(path);
        removeTemporaryFile(compressedPostBodyFilePath_);
        didCreateTemporaryPostDataFile_ = false;
    }
}

// Returns false only if a file was there and could not be removed. A null path or a missing file
// counts as success, and the path is cleared in every case, even after a failed removal.
bool NXHTTPRequest::removeTemporaryFile(QString& path)
{
    if (path.isNull())
        return true;
    const QFileInfo info(path);
    bool removed = true;
    // exists() follows symbolic links and is false for one whose target is gone; the second test
    // lets such a link be removed too.
    if (info.exists() || info.isSymLink())
        removed = QFile::remove(path);
    path = QString();
    return removed;
}

// ---- Body and headers ----

void NXHTTPRequest::buildPostBody()
{
    // The body is built once. The flag is set only at the very end, so a build that failed leaves
    // it false.
    if (haveBuiltPostBody_)
        return;
    const QString bodyFile = postBodyFilePath();
    if (!bodyFile.isNull()) {
        if (postBodyWriteStream_) {
            postBodyWriteStream_->close();
            postBodyWriteStream_.reset();
        }
        // A compressed file made by an earlier attempt is reused rather than written again.
        if (shouldCompressRequestBody_ && compressedPostBodyFilePath_.isNull()) {
            QTemporaryFile target(QDir::tempPath() + QStringLiteral("/nxhttp-body-XXXXXX"));
            // The file must outlive this local object, which would otherwise delete it on leaving
            // the block. cancelLoad() can remove it later through the stored path.
            target.setAutoRemove(false);
            if (!target.open()) {
                failWithError(NXHTTPError::requestError(
                    11, QStringLiteral("Compression of %1 failed because we were to create a file "
                                       "at %2")
                            .arg(bodyFile, target.fileTemplate())));
                return;
            }
            compressedPostBodyFilePath_ = target.fileName();
            target.close();
            NXHTTPErrorPtr compressionError;
            if (!NXDataCompressor::compressDataFromFile(bodyFile, compressedPostBodyFilePath_,
                                                        &compressionError)) {
                failWithError(compressionError);
                return;
            }
        }
        // The length must be that of the bytes sent: for a 1000-byte body that compresses to 300,
        // Content-Length is 300.
        const QString sent = shouldCompressRequestBody_ ? compressedPostBodyFilePath_ : bodyFile;
        int statError = 0;
        const std::optional<uint64_t> size = fileSize(sent, &statError);
        if (!size) {
            failWithError(attributesError(sent, statError));
            return;
        }
        postLength_ = *size;
    } else {
        const QByteArray body = postBody();
        if (shouldCompressRequestBody_) {
            NXHTTPErrorPtr compressionError;
            std::optional<QByteArray> compressed
                = NXDataCompressor::compressData(body, &compressionError);
            // The error decides, not the optional: a missing result without an error is taken as
            // an empty body of length 0.
            if (compressionError) {
                failWithError(compressionError);
                return;
            }
            compressedPostBody_ = compressed.value_or(QByteArray());
            postLength_ = uint64_t(compressedPostBody_.size());
        } else {
            postLength_ = uint64_t(body.size());
        }
    }
    // An empty body leaves the method alone and adds no Content-Length. With 12 bytes, a GET,
    // DELETE or HEAD becomes a POST with "Content-Length: 12", while a PUT stays a PUT.
    if (postLength_ != 0) {
        if (requestMethod_ == GetMethodName || requestMethod_ == QLatin1String("DELETE")
            || requestMethod_ == QLatin1String("HEAD"))
            setRequestMethod(QStringLiteral("POST"));
        addRequestHeader(QStringLiteral("Content-Length"), QString::number(postLength_));
    }
    haveBuiltPostBody_ = true;
}

void NXHTTPRequest::buildRequestHeaders()
{
    std::lock_guard guard(cancelledLock_);
    if (haveBuiltRequestHeaders_)
        return;
    // Set before the work, so the headers are built at most once, even if a step below fails. A
    // second pass would add the cookies again.
    haveBuiltRequestHeaders_ = true;
    // A request with a main request takes over that one's headers and skips the rest, so cookies,
    // agent and range are not worked out twice.
    if (std::shared_ptr<NXHTTPRequest> main = mainRequest()) {
        const NXHTTPHeaders mainHeaders = main->requestHeaders();
        for (const NXHTTPHeaders::Field& field : mainHeaders.fields())
            addRequestHeader(field.first, field.second);
        return;
    }
    applyCookieHeader();
    // A User-Agent header set by the caller wins, then userAgent(), then the default. If all are
    // missing, the header is left out.
    if (!requestHeaders().contains(QStringLiteral("User-Agent"))) {
        QString agent = userAgent();
        if (agent.isNull())
            agent = defaultUserAgentString();
        if (!agent.isNull())
            addRequestHeader(QStringLiteral("User-Agent"), agent);
    }
    if (allowCompressedResponse_)
        addRequestHeader(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
    if (shouldCompressRequestBody_)
        addRequestHeader(QStringLiteral("Content-Encoding"), QStringLiteral("gzip"));
    updatePartialDownloadSize();
    // With 1024 bytes already on disk this sends "bytes=1024-": offsets count from 0, so the first
    // byte still missing is number 1024.
    if (partialDownloadSize_ != 0)
        addRequestHeader(QStringLiteral("Range"),
                         QStringLiteral("bytes=%1-").arg(partialDownloadSize_));
}

void NXHTTPRequest::applyCookieHeader()
{
    std::shared_ptr<QList<NXHTTPCookie>> own = requestCookies();
    // Stored cookies are appended after the request's own, with no check for names that occur in
    // both.
    if (useCookiePersistence_)
        own->append(NXCookieStorage::sharedStorage().cookiesForURL(url_.adjusted(QUrl::None)));
    std::shared_ptr<NXHTTPRequest> main = mainRequest();
    const std::shared_ptr<QList<NXHTTPCookie>> used = main ? main->requestCookies() : own;
    if (used->isEmpty())
        return;
    QString header;
    for (const NXHTTPCookie& cookie : *used) {
        const QString pair = QString::fromLatin1(cookie.name()) + u'='
                             + QString::fromLatin1(cookie.value());
        // A null header marks the first pair, which goes in without a separator; cookies a and b
        // give "a=1; b=2".
        header = header.isNull() ? pair : header + QStringLiteral("; ") + pair;
    }
    addRequestHeader(QStringLiteral("Cookie"), header);
}

void NXHTTPRequest::applyAuthorizationHeader()
{
    // Credentials given for one origin are not presented to another a redirect led to.
    if (!presentCredentialsFirst_ || withholdCredentials_)
        return;
    // An Authorization header set by the caller is left as it is and takes precedence over both
    // kinds of credentials below.
    if (requestHeaders().contains(QStringLiteral("Authorization")))
        return;
    const QString user = username();
    const QString secret = password();
    // The test is for null, not empty, so an empty but non-null password is still sent. Without a
    // full Basic pair, the session's credentials are tried instead.
    if (!user.isNull() && !secret.isNull() && authenticationScheme() == BasicAuthenticationScheme) {
        std::lock_guard guard(propertyLock_);
        message_.headers.set(QStringLiteral("Authorization"),
                             QStringLiteral("Basic ")
                                 + NXHTTPAuthentication::basicToken(user, secret));
        return;
    }
    applySessionCredentialsToMessage();
}

void NXHTTPRequest::updatePartialDownloadSize()
{
    const QString temporary = temporaryFileDownloadPath();
    // Resuming needs permission, a destination, a temporary path and an existing file. If one is
    // missing, partialDownloadSize_ keeps its value.
    if (!allowResumeForFileDownloads_ || downloadDestinationPath().isNull() || temporary.isNull()
        || !QFileInfo::exists(temporary))
        return;
    int statError = 0;
    const std::optional<uint64_t> size = fileSize(temporary, &statError);
    // Still possible after the check above, for instance if the file vanishes in between.
    if (!size) {
        failWithError(attributesError(temporary, statError));
        return;
    }
    partialDownloadSize_ = *size;
}

// ---- Reports ----

void NXHTTPRequest::performReport(std::function<void(NXHTTPRequest&)> report)
{
    // The posted report owns a reference, so the request stays alive until the main thread has run
    // it.
    std::shared_ptr<NXHTTPRequest> self = sharedSelf();
    NXMainThread::perform([self, report = std::move(report)] { report(*self); });
}

void NXHTTPRequest::requestStarted()
{
    // A failed request, or a HEAD request made for a main request, stays silent here; the other
    // progress reports below begin with the same test.
    if (error() || isHEADRequestForMainRequest())
        return;
    performHeardReport([](NXHTTPRequest& request) {
        request.report(request.didStartSelector_, &Blocks::started,
                       &NXHTTPRequestDelegate::requestStarted);
    });
}

void NXHTTPRequest::requestReceivedResponseHeaders(const NXHTTPHeaders& headers)
{
    if (error() || isHEADRequestForMainRequest())
        return;
    // The headers are captured by value, because the report may run after the caller's object is
    // gone.
    performHeardReport([headers](NXHTTPRequest& request) {
        if (std::shared_ptr<NXHTTPRequestDelegate> delegate = request.delegate())
            request.didReceiveResponseHeadersSelector_(*delegate, request, headers);
        const HeadersBlock block = request.blockOf(&Blocks::headersReceived);
        if (block)
            block(headers);
        if (std::shared_ptr<NXHTTPRequestDelegate> queue = request.queue())
            queue->requestDidReceiveResponseHeaders(request, headers);
    });
}

void NXHTTPRequest::requestWillRedirectToURL(const QUrl& url)
{
    if (error() || isHEADRequestForMainRequest())
        return;
    performReport([url](NXHTTPRequest& request) {
        std::shared_ptr<NXHTTPRequestDelegate> delegate = request.delegate();
        // A selector the caller chose is called unconditionally; the default one only if the
        // delegate says it responds to it.
        if (delegate
            && (!request.willRedirectSelectorIsDefault_ || delegate->respondsToWillRedirect()))
            request.willRedirectSelector_(*delegate, request, url);
        std::shared_ptr<NXHTTPRequestDelegate> queue = request.queue();
        if (queue && queue->respondsToWillRedirect())
            queue->requestWillRedirectToURL(request, url);
    });
}

void NXHTTPRequest::requestRedirected()
{
    if (error() || isHEADRequestForMainRequest())
        return;
    performReport([](NXHTTPRequest& request) {
        if (std::shared_ptr<NXHTTPRequestDelegate> delegate = request.delegate())
            delegate->requestRedirected(request);
        const Block block = request.blockOf(&Blocks::requestRedirected);
        if (block)
            block();
    });
}

void NXHTTPRequest::requestFinished()
{
    if (error() || isHEADRequestForMainRequest())
        return;
    // As with failures, a PAC file request reports directly instead of passing through the main
    // thread.
    if (isPACFileRequest_)
        reportFinished();
    else
        performHeardReport([](NXHTTPRequest& request) { request.reportFinished(); });
}

void NXHTTPRequest::reportFinished()
{
    report(didFinishSelector_, &Blocks::completion, &NXHTTPRequestDelegate::requestFinished);
}

void NXHTTPRequest::reportFailure()
{
    report(didFailSelector_, &Blocks::failure, &NXHTTPRequestDelegate::requestFailed);
}

// Shared by the start, finish and failure reports. It tells the delegate, then the block, then the
// queue; the member pointers pick which block and which queue method are meant.
void NXHTTPRequest::report(const RequestSelector& selector, Block Blocks::*block,
                           void (NXHTTPRequestDelegate::*queueCall)(NXHTTPRequest&))
{
    if (std::shared_ptr<NXHTTPRequestDelegate> delegate = this->delegate())
        selector(*delegate, *this);
    if (const Block call = blockOf(block))
        call();
    if (std::shared_ptr<NXHTTPRequestDelegate> queue = this->queue())
        (queue.get()->*queueCall)(*this);
}

void NXHTTPRequest::passOnReceivedData(const QByteArray& data)
{
    // Only the delegate and the block receive the data; the queue is not told. QByteArray shares
    // its contents, so the capture by value does not copy the bytes.
    performHeardReport([data](NXHTTPRequest& request) {
        std::shared_ptr<NXHTTPRequestDelegate> delegate = request.delegate();
        if (delegate
            && (!request.didReceiveDataSelectorIsDefault_ || delegate->respondsToDidReceiveData()))
            request.didReceiveDataSelector_(*delegate, request, data);
        const DataBlock block = request.blockOf(&Blocks::dataReceived);
        if (block)
            block(data);
    });
}
