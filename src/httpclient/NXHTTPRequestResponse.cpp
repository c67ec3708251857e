// NXHTTPRequest: one exchange over its stream: the message sent, the reply's head, cookies and
// charset, redirects, the body (inflated on receipt when asked, within the request's bound), and
// completion or failure.
#include "httpclient/NXHTTPRequest.h"

#include "core/QtHandOff.h"
#include "httpclient/NXCookieStorage.h"
#include "httpclient/NXMainThread.h"
#include "httpclient/NXProxySettings.h"
#include "httpclient/NXSocketHTTPStream.h"

#include "network/NXAsyncSocket.h"

#include <QStringDecoder>

namespace {

NXHTTPErrorPtr connectionFailure(const NXHTTPErrorPtr& underlying)
{
    return NXHTTPError::requestError(1, QStringLiteral("A connection failure occurred"),
                                     underlying);
}

NXHTTPErrorPtr bodyTooLarge(uint64_t limit)
{
    return NXHTTPError::requestError(
        1, QStringLiteral("The response body is larger than the limit of %1 bytes").arg(limit));
}

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80
                                                                                             : -1);
}

// Credentials and the caller's cookies belong to one scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && effectivePort(a) == effectivePort(b);
}

} // namespace

// Builds the request line and headers up to the blank line that ends them. It does not check for
// line breaks in the values: startRequest() has done that through messageIsSafe() before it calls
// this.
QByteArray NXHTTPRequest::serializedHead(const Message& message, bool absoluteTarget)
{
    const auto bytes = [](const QString& text) {
        // Latin-1 carries header bytes as they are; other text goes as UTF-8.
        for (const QChar c : text) {
            // One character above U+00FF switches the whole text to UTF-8: "é" alone goes as the
            // single byte E9, while "é€" goes as five bytes.
            if (c.unicode() > 0xff)
                return text.toUtf8();
        }
        return text.toLatin1();
    };
    QByteArray target = requestTarget(message.url).toLatin1();
    if (absoluteTarget) {
        // User info must not show up in the request line, and a fragment has no meaning to a
        // server or proxy.
        QUrl whole = message.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        if (whole.path().isEmpty())
            whole.setPath(QStringLiteral("/"));
        target = whole.toString(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray head = bytes(message.method) + ' ' + target
                      + (message.useHTTPVersionOne ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
    if (!message.headers.contains(QStringLiteral("Host"))) {
        // QUrl gives an IPv6 host without its brackets, which the header needs to tell the address
        // from the port: ::1 with port 8080 becomes [::1]:8080. A port the URL does not spell out
        // is left off.
        QByteArray host = message.url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (message.url.port() != -1)
            host += ':' + QByteArray::number(message.url.port());
        head += "Host: " + host + "\r\n";
    }
    for (const NXHTTPHeaders::Field& field : message.headers.fields())
        head += bytes(field.first) + ": " + bytes(field.second) + "\r\n";
    head += "\r\n";
    return head;
}

// Only describes the connection; nothing is opened until open() or connectAhead(). Null means a
// scheme other than http and https, or a URL without a host.
std::shared_ptr<NXHTTPStream> NXHTTPRequest::createStream()
{
    const QString scheme = url_.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url_.host().isEmpty())
        return nullptr;
    NXSocketHTTPStream::Target target;
    // The stream may end on the socket's thread.
    target.host = platform::unsharedCopy(url_.host());
    target.port = uint16_t(effectivePort(url_));
    target.secure = scheme == QLatin1String("https");
    if (target.secure) {
        // The name the certificate is checked against is the URL's host, also when the connection
        // goes through a proxy.
        target.tlsSettings.insert(NXTLSSettings::kPeerName, target.host);
        if (!validatesSecureCertificate_)
            target.tlsSettings.insert(NXTLSSettings::kValidatesCertificateChain, false);
        if (!clientCertificateIdentity_.isEmpty()) {
            // The identity comes first in the list, and the additional certificates follow it.
            // Without an identity they are not passed at all.
            QVariantList certificates{clientCertificateIdentity_};
            for (const QByteArray& certificate : clientCertificates_)
                certificates.append(certificate);
            target.tlsSettings.insert(NXTLSSettings::kCertificates, certificates);
        }
    }
    const QString proxy = proxyHost();
    // The range is checked before the port is narrowed to 16 bits, where 70000 would turn into
    // 4464.
    if (!proxy.isEmpty() && proxyPort_ > 0 && proxyPort_ <= 65535) {
        target.proxyHost = proxy;
        target.proxyPort = uint16_t(proxyPort_);
        target.socks = proxyType() == NXProxySettings::SOCKSType;
        // Only SOCKS takes the name and password here. For an HTTP proxy they travel in the
        // Proxy-Authorization header, which startRequest() places.
        if (target.socks) {
            target.proxyUsername = proxyUsername();
            target.proxyPassword = proxyPassword();
        }
    }
    return std::make_shared<NXSocketHTTPStream>(target);
}

// Starts one run over a new stream; first runs, time-out retries and lost connections all come
// through here. State of the previous run is reset first, then the stream and body are chosen, a
// pooled connection is taken over, and the stream is opened. Each failure on the way ends in
// failWithError().
void NXHTTPRequest::startRequest()
{
    if (isCancelled())
        return;
    // Every path that adds a header after the first check (credentials answering a challenge,
    // retries, redirects) passes here: a CR, LF or NUL in any of them sends nothing.
    if (!messageIsSafe(requestMessage())) {
        failWithError(NXHTTPError::requestError(
            5, QStringLiteral("Unable to create request (bad url?)")));
        return;
    }
    requestStarted();
    downloadComplete_ = false;
    setComplete(false);
    totalBytesRead_ = 0;
    // A redirect changes url_ and runs again, so only the first run may record where the request
    // began.
    if (redirectCount_ == 0)
        setOriginalURL(url_);
    contentLength_ = 0;
    setResponseHeaders({});
    if (downloadDestinationPath().isNull())
        setRawResponseData(QByteArray(""));
    connectionCanBeReused_ = false;
    // Decompression state belongs to one reply; carried over, it would misread the next body.
    inflater_.reset();
    closeDownloadFiles(false); // a retry opens them again, appending when it resumes
    // A reply to HEAD may state a Content-Length yet has no body, so the reader has to know the
    // method to find the reply's end.
    responseReader_ = std::make_unique<NXHTTPResponseReader>(requestMethod_
                                                             == QLatin1String("HEAD"));

    std::shared_ptr<NXHTTPStream> stream = createStream();
    // The exchange empties the member, so the connection opened ahead is used or closed once and
    // cannot turn up again in a retry.
    if (std::shared_ptr<NXSocketHTTPStream> ahead = std::exchange(connectionAhead_, nullptr)) {
        // The connection opened ahead serves when this stream would have opened the same.
        const auto* own = dynamic_cast<NXSocketHTTPStream*>(stream.get());
        // With persistent connections wanted the pool decides instead, and the connection opened
        // ahead is closed.
        if (own && !shouldAttemptPersistentConnection_ && own->goesLike(*ahead))
            stream = std::move(ahead);
        else
            ahead->close();
    }
    if (!stream) {
        failWithError(NXHTTPError::requestError(6, QStringLiteral("Unable to create read stream")));
        return;
    }
    QByteArray body;
    std::unique_ptr<NXInputStream> bodyStream;
    auto* socketStream = dynamic_cast<NXSocketHTTPStream*>(stream.get());
    // The body leaves in one of two ways: as bytes handed to open(), or as a stream read piece by
    // piece. The stream way needs a socket stream, which is why setBodyStream() below can use the
    // pointer unchecked.
    if (shouldStreamPostDataFromDisk_ && !postBodyFilePath().isNull()) {
        const QString path = shouldCompressRequestBody_ && !compressedPostBodyFilePath_.isNull()
                                 ? compressedPostBodyFilePath_
                                 : postBodyFilePath();
        if (socketStream) {
            // A body file leaves in pieces as the connection takes them.
            bodyStream = NXInputStream::inputStreamWithFileAtPath(path);
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                body = file.readAll();
        }
    } else if (postLength_ != 0) {
        body = shouldCompressRequestBody_ ? compressedPostBody_ : postBody();
        if (socketStream && isBandwidthThrottled()) {
            // Under a bandwidth limit the body leaves only as fast as the limiter allows.
            bodyStream = NXInputStream::inputStreamWithData(body);
            // The stream now carries the body; leaving the bytes here would send and count it
            // twice.
            body.clear();
        }
    }
    // The length has to be taken before the stream is moved away.
    const uint64_t streamedLength = bodyStream ? bodyStream->length() : 0;
    if (bodyStream)
        socketStream->setBodyStream(std::move(bodyStream));
    readStream_ = stream;
    std::shared_ptr<NXHTTPStream> oldStream;
    // May take over the open socket of an idle stream to the same server; that earlier stream
    // comes back in oldStream and is closed once the new one has been opened.
    pickPersistentConnection(stream, &oldStream);
    // An HTTP proxy sees the whole URL of a plain request, and its own credentials in it; a
    // tunnel (CONNECT, SOCKS) carries them only to the proxy, never on to the server.
    Message sent = requestMessage();
    const bool viaProxy = socketStream && socketStream->usesProxy();
    const bool tunnel = viaProxy && socketStream->tunnels();
    // Read before the header is removed below, as both work on the same copy of the message.
    if (tunnel)
        socketStream->setProxyAuthorization(sent.headers.value(QStringLiteral("Proxy-Authorization")));
    if (!viaProxy || tunnel)
        sent.headers.remove(QStringLiteral("Proxy-Authorization"));
    const QByteArray head = serializedHead(sent, viaProxy && !tunnel);
    if (lastBytesSent_ != 0) {
        // A retry sends the body again: what the last run counted is taken back first.
        const uint64_t headLength = messageLength_ - std::min(messageLength_, postLength_);
        // With a message of 1200 bytes, a body of 1000 and 700 bytes sent, the head took 200, so
        // 500 body bytes are reported back as -500. This uses the old messageLength_ and so has to
        // come before it is set again.
        const uint64_t sent = totalBytesSent_ > headLength ? totalBytesSent_ - headLength : 0;
        if (showAccurateProgress_ && sent > 0)
            reportProgress(false, -int64_t(sent), int64_t(postLength_), false, 0);
        lastBytesSent_ = 0;
    }
    messageLength_ = uint64_t(head.size() + body.size()) + streamedLength;
    totalBytesSent_ = 0;
    lastActivityTime_ = std::chrono::steady_clock::now();
    readStreamIsScheduled_ = true;
    // The request owns the stream and the stream keeps this handler, so a strong pointer here
    // would keep both alive for good.
    std::weak_ptr<NXHTTPRequest> weak = std::static_pointer_cast<NXHTTPRequest>(
        shared_from_this());
    const bool opened = stream->open(head, body,
                                     [weak](NXHTTPStream::Event event) {
                                         if (std::shared_ptr<NXHTTPRequest> request = weak.lock())
                                             request->handleNetworkEvent(event);
                                     });
    // The connection passed to the new stream; the old one has nothing left to hold.
    if (oldStream && oldStream != stream)
        oldStream->close();
    if (!opened) {
        // With this flag false parkReadStream() refuses, so the stream is closed instead of being
        // left idle for another request.
        connectionCanBeReused_ = false;
        destroyReadStream();
        failWithError(
            NXHTTPError::requestError(6, QStringLiteral("Unable to start HTTP connection")));
        return;
    }
    if (!isHEADRequestForMainRequest()) {
        if (shouldResetUploadProgress_)
            incrementUploadSizeBy(showAccurateProgress_ ? int64_t(postLength_) : 1);
        if (shouldResetDownloadProgress_ && partialDownloadSize_ == 0)
            lastBytesRead_ = 0;
    }
    // The new number makes checks still pending from an earlier run stop when they fire.
    scheduleStatusCheck(++statusGeneration_);
}

// A chain of single timers, each setting the next after a quarter of a second. The weak pointer
// lets the request end while a timer is pending.
void NXHTTPRequest::scheduleStatusCheck(uint64_t generation)
{
    std::weak_ptr<NXHTTPRequest> weak = sharedSelf();
    threadForRequest(this).performAfter(0.25, [weak, generation] {
        std::shared_ptr<NXHTTPRequest> request = weak.lock();
        if (!request || request->statusGeneration_ != generation)
            return;
        request->checkRequestStatus();
        // The check may have restarted the request, which starts a chain of its own. Going on with
        // the old number would leave two chains running.
        if (request->statusGeneration_ == generation && !request->complete())
            request->scheduleStatusCheck(generation);
    });
}

// The periodic look at a running request: it applies the bandwidth limit, ends or retries a run
// that has gone quiet, and counts what has been sent. A download's bytes are counted on arrival in
// handleBytesAvailable() instead.
void NXHTTPRequest::checkRequestStatus()
{
    std::lock_guard guard(cancelledLock_);
    if (cancelled_ || complete())
        return;
    // Comes first because shouldTimeOut() reads the paused state this brings up to date.
    performThrottling();
    if (shouldTimeOut()) {
        // The count is shared with retryUsingNewConnection(), which acts only while it is zero: a
        // retry here rules out a later one there, and one there uses up one of these.
        if (retryCount_ < numberOfTimesToRetryOnTimeout_) {
            // A download that may resume asks for the part it has not got yet.
            closeDownloadFiles(false);
            // The files are closed beforehand because QFile buffers what it writes, and bytes
            // still in the buffer are not in the file yet.
            updatePartialDownloadSize();
            if (partialDownloadSize_ != 0) {
                // With 1000 bytes on disk, numbered 0 to 999, this asks for "bytes=1000-".
                const QString range = QStringLiteral("bytes=%1-").arg(partialDownloadSize_);
                addRequestHeader(QStringLiteral("Range"), range);
                std::lock_guard guard(propertyLock_);
                message_.headers.set(QStringLiteral("Range"), range);
            }
            ++retryCount_;
            destroyReadStream();
            startRequest();
            return;
        }
        static const NXHTTPErrorPtr timedOut
            = NXHTTPError::requestError(2, QStringLiteral("The request timed out"));
        failWithError(timedOut);
        cancelLoad();
        setComplete(true);
        return;
    }
    if (readStream_ && postLength_ != 0) {
        const uint64_t sent = readStream_->requestBytesWritten();
        // The old count is kept first, so that the difference of the two is what
        // updateUploadProgress() reports in this pass.
        lastBytesSent_ = totalBytesSent_;
        if (sent > totalBytesSent_) {
            incrementBandwidthUsedInLastSecond(sent - totalBytesSent_);
            totalBytesSent_ = sent;
            // Sending counts as activity too; otherwise a long upload would time out while the
            // server has nothing to say yet.
            lastActivityTime_ = std::chrono::steady_clock::now();
        }
    }
    updateProgressIndicators();
}

void NXHTTPRequest::updateProgressIndicators()
{
    if (isHEADRequestForMainRequest())
        return;
    // Without accurate progress the request reports once, at its end. The flag is tested before
    // both calls, so the upload's step does not keep the download from counting its own.
    if (showAccurateProgress_ || (complete() && !updatedProgress_)) {
        updateUploadProgress();
        updateDownloadProgress();
    }
}

void NXHTTPRequest::updateUploadProgress()
{
    if (cancelled_ || totalBytesSent_ == 0 || postLength_ == 0)
        return;
    // The stream counts the head too; progress covers the body.
    const uint64_t headLength = messageLength_ - postLength_;
    // With a message of 1200 bytes and a body of 1000 the head is 200: going from 200 to 700 bytes
    // sent reports 500. While only the head is leaving, both values are 0 and nothing is reported.
    const uint64_t sent = totalBytesSent_ > headLength ? totalBytesSent_ - headLength : 0;
    const uint64_t before = lastBytesSent_ > headLength ? lastBytesSent_ - headLength : 0;
    int64_t amount = 1;
    if (showAccurateProgress_) {
        amount = int64_t(sent) - int64_t(before);
        if (amount == 0)
            return;
    } else {
        updatedProgress_ = true;
    }
    // Catching up here makes a second call without new bytes report nothing.
    lastBytesSent_ = totalBytesSent_;
    reportProgress(false, amount, int64_t(postLength_), false, int64_t(sent));
}

void NXHTTPRequest::updateDownloadProgress()
{
    // A redirect's body is not the one asked for and does not count. Without a known length
    // nothing is shown until the end, when handleStreamComplete() fills it in.
    if (!responseReader_ || !responseReader_->isHeadComplete() || needsRedirect_
        || (contentLength_ == 0 && !complete()))
        return;
    // A resumed download counts what it already had: 1000 bytes from before and 500 of the 2000
    // remaining show as 1500 of 3000.
    const uint64_t soFar = totalBytesRead_ + partialDownloadSize_;
    int64_t amount = 1;
    if (showAccurateProgress_ && contentLength_ != 0) {
        amount = int64_t(soFar) - int64_t(lastBytesRead_);
        if (amount == 0)
            return;
    } else {
        updatedProgress_ = true;
    }
    reportProgress(true, amount, int64_t(contentLength_ + partialDownloadSize_), false,
                   int64_t(soFar));
    lastBytesRead_ = soFar;
}

void NXHTTPRequest::incrementUploadSizeBy(int64_t amount)
{
    reportProgress(false, amount, 0, true);
}

// A negative amount takes size back, as when a server sends a whole file again instead of the
// rest.
void NXHTTPRequest::incrementDownloadSizeBy(int64_t amount)
{
    reportProgress(true, amount, 0, true);
}

// All progress goes through here: the direction and sizeIncrement choose one of four calls. The
// amount is a difference for receivers that add up, while barProgress is the absolute position for
// a progress bar.
void NXHTTPRequest::reportProgress(bool download, int64_t amount, int64_t total,
                                   bool sizeIncrement, int64_t barProgress)
{
    performHeardReport([download, amount, total, sizeIncrement,
                        barProgress](NXHTTPRequest& request) {
        // Read again here: a receiver cleared meanwhile gets nothing. A queue that keeps
        // progress sums its requests' amounts; it hears them first.
        std::shared_ptr<NXHTTPProgressDelegate> receiver
            = download ? request.downloadProgressDelegate() : request.uploadProgressDelegate();
        // The queue hears progress only if it also implements the progress interface; the cast
        // gives null otherwise, and the loop skips it.
        std::shared_ptr<NXHTTPRequestDelegate> queue = request.queue();
        for (auto* target : {dynamic_cast<NXHTTPProgressDelegate*>(queue.get()), receiver.get()}) {
            if (!target)
                continue;
            if (sizeIncrement && download)
                target->requestIncrementDownloadSizeBy(request, amount);
            else if (sizeIncrement)
                target->requestIncrementUploadSizeBy(request, amount);
            else if (download)
                target->requestDidReceiveBytes(request, amount);
            else
                target->requestDidSendBytes(request, amount);
        }
        if (sizeIncrement) {
            const SizeBlock block = request.blockOf(download ? &Blocks::downloadSizeIncremented
                                                             : &Blocks::uploadSizeIncremented);
            if (block)
                block(amount);
            return;
        }
        // Without a known total there is no fraction to show.
        if (receiver && barProgress >= 0 && total > 0 && receiver->showsProgressBar())
            receiver->setDoubleValue(double(barProgress) / double(total));
        // The block is called even when the total is 0, so a block that divides by it has to check
        // first.
        const ProgressBlock block = request.blockOf(download ? &Blocks::bytesReceived
                                                             : &Blocks::bytesSent);
        if (block)
            block(amount, total);
    });
}

void NXHTTPRequest::performThrottling()
{
    if (!readStream_)
        return;
    measureBandwidthUsage();
    // No answer, or one equal to the present state, leaves the stream alone, so setPaused() is
    // called only on a change.
    const std::optional<bool> mayRead = throttledStreamMayRead();
    if (!mayRead || *mayRead == readStreamIsScheduled_)
        return;
    readStreamIsScheduled_ = *mayRead;
    // A paused stream is not idle: the wait starts the time-out afresh when it ends.
    if (readStreamIsScheduled_)
        lastActivityTime_ = std::chrono::steady_clock::now();
    readStream_->setPaused(!readStreamIsScheduled_);
}

// Measures silence, not the length of the run: a slow reply that keeps arriving does not time out.
// A limit of zero or less turns the check off.
bool NXHTTPRequest::shouldTimeOut() const
{
    // A stream paused by throttling waits on purpose.
    if (!readStream_ || !readStreamIsScheduled_ || !lastActivityTime_ || timeOutSeconds_ <= 0)
        return false;
    const double idle = std::chrono::duration<double>(std::chrono::steady_clock::now()
                                                      - *lastActivityTime_)
                            .count();
    if (idle <= timeOutSeconds_)
        return false;
    // A body still leaving may be held up by the server reading slowly: it gets half as long
    // again.
    if (postLength_ == 0 || readStream_->requestBytesWritten() >= messageLength_)
        return true;
    // With a limit of 10 seconds, a request whose body is still leaving fails after 15 quiet
    // seconds instead of 10.
    return idle > 1.5 * timeOutSeconds_;
}

// Entry point for the stream's events. The event itself is handled under the lock; following a
// redirect or answering a challenge comes after the lock is released, because either may start a
// whole new run.
void NXHTTPRequest::handleNetworkEvent(NXHTTPStream::Event event)
{
    // Handling an event may lead others to let go of the request; this reference keeps it alive to
    // the end of the method.
    std::shared_ptr<NXHTTPRequest> keep = sharedSelf();
    {
        std::lock_guard guard(cancelledLock_);
        if (complete() || cancelled_)
            return;
        switch (event) {
        case NXHTTPStream::HasBytesAvailable:
            handleBytesAvailable();
            break;
        case NXHTTPStream::ErrorOccurred:
            handleStreamError();
            break;
        case NXHTTPStream::EndEncountered:
            // A close is a proper end only if the reader accepts it, as for a body that runs until
            // the connection closes. A reply cut short fails instead.
            if (responseReader_ && responseReader_->finishAtClose()) {
                handleStreamComplete();
            } else {
                failWithError(connectionFailure(std::make_shared<const NXHTTPError>(
                    NXHTTPRequestErrorDomain, 1,
                    responseReader_ ? responseReader_->errorText() : QString())));
            }
            break;
        }
        if (!complete())
            performThrottling();
    }
    if (downloadComplete_ && needsRedirect_) {
        if (!willAskDelegateToConfirmRedirect())
            performRedirect();
    } else if (downloadComplete_ && authenticationNeeded_ != 0) {
        attemptToApplyCredentialsAndResume();
    }
}

// Runs once for each reply, when its head is complete and before its body bytes are handled, since
// the handling of the body depends on what is set here.
void NXHTTPRequest::readResponseHeaders()
{
    const NXHTTPResponseReader::Head& head = responseReader_->head();
    setResponseHeaders(head.headers);
    responseStatusCode_ = head.statusCode;
    setResponseStatusMessage(head.statusLine);
    // The request has been answered from the cache; handleBytesAvailable() sees that it is
    // complete and reads no further.
    if (answerFromCacheAfterHeaders())
        return;
    // 1 stands for a challenge by the server, 2 for one by the proxy, 0 for none.
    authenticationNeeded_ = head.statusCode == 401 ? 1 : head.statusCode == 407 ? 2 : 0;
    // Credentials sent before any challenge and accepted serve later requests too.
    if (authenticationNeeded_ == 0 && !requestAuthentication() && useSessionPersistence_
        && authenticationScheme() == BasicAuthenticationScheme) {
        const QString user = username();
        const QString secret = password();
        const QList<NXHTTPSessionCredentials> held = sessionCredentialsStore();
        // Without this test each accepted request would add the same entry to the session store
        // again.
        const bool known = std::any_of(held.begin(), held.end(), [&](const auto& entry) {
            return entry.url == url_ && entry.credentials
                   && *entry.credentials == *NXHTTPAuthentication::credentials(user, secret);
        });
        if (!user.isNull() && !secret.isNull() && !known) {
            NXHTTPSessionCredentials entry;
            entry.credentials = NXHTTPAuthentication::credentials(user, secret);
            entry.url = url_;
            entry.authenticationScheme = NXHTTPAuthentication::BasicScheme;
            storeAuthenticationCredentialsInSessionStore(entry);
        }
    }

    parseStringEncodingFromHeaders(head.headers);

    QList<NXHTTPCookie> cookies;
    for (const QByteArray& value : head.setCookieValues) {
        for (NXHTTPCookie cookie : NXHTTPCookie::parseCookies(value)) {
            cookie.normalize(url_);
            cookies.append(cookie);
        }
    }
    setResponseCookies(cookies);
    // The cookies of a redirect reply are stored as well, before willRedirect() below prepares the
    // next request.
    if (useCookiePersistence_ && !cookies.isEmpty()) {
        NXCookieStorage::sharedStorage().setCookies(cookies, url_);
        for (const NXHTTPCookie& cookie : cookies)
            addSessionCookie(cookie);
    }

    if (!willRedirect()) {
        std::shared_ptr<NXHTTPRequest> main = mainRequest();
        // A HEAD request made for a main request writes the size into that request, not into
        // itself.
        NXHTTPRequest& target = main ? *main : *this;
        const QString length = head.headers.value(QStringLiteral("Content-Length"));
        // A HEAD request learning the size for its main request counts by its own settings:
        // the main request's reset is off so that it does not count the size again.
        const bool counting = showAccurateProgress_ && shouldResetDownloadProgress_;
        if (!length.isNull()) {
            // For a resumed download Content-Length covers the remaining part only: 2000 announced
            // and 1000 on disk add up to a size of 3000.
            target.contentLength_ = NXHTTPResponseReader::contentLengthForProgress(length);
            if (counting)
                target.incrementDownloadSizeBy(
                    int64_t(target.contentLength_ + target.partialDownloadSize_));
        } else if (counting) {
            // Without a length the reply counts as one step, at its end.
            target.showAccurateProgress_ = false;
            target.incrementDownloadSizeBy(1);
        }
    }
    if (shouldAttemptPersistentConnection_) {
        const NXHTTPResponseReader::Reuse reuse = NXHTTPResponseReader::connectionReuse(head);
        // A body that ends only when the connection closes leaves nothing to reuse, whatever the
        // headers allow.
        connectionCanBeReused_ = reuse.reusable && !responseReader_->isReadToClose();
        // A negative value means the server named no time, and the present one stays.
        // releasePersistentConnection() works out the idle connection's expiry from it.
        if (reuse.reusable && reuse.timeoutSeconds >= 0)
            persistentConnectionTimeout_ = reuse.timeoutSeconds;
    }
    // Comes last, so that whoever is told finds the status, cookies and sizes already set.
    requestReceivedResponseHeaders(head.headers);
}

// More than a question: when it answers true, it has already rewritten method, body and headers
// for the next request. The reply's body is still read to its end before the redirect is followed.
// Other statuses, 308 among them, count as ordinary replies.
bool NXHTTPRequest::willRedirect()
{
    const int status = responseStatusCode_;
    const QString location = responseHeaders().value(QStringLiteral("Location"));
    if (!shouldRedirect_ || location.isNull()
        || (status != 301 && status != 302 && status != 303 && status != 307))
        return false;
    requestRedirected();
    const QUrl target = url_.resolved(QUrl(location));
    const bool leavesOrigin = !sameOrigin(url_, target);
    // 307 keeps the method in all cases and 303 changes it to GET in all cases; 301 and 302 keep
    // it only when the flag asks for that.
    if (status == 307 || (shouldUseRFC2616RedirectBehaviour_ && status != 303)) {
        // Method, body and headers stay, but not what proves who the caller is elsewhere.
        if (leavesOrigin) {
            NXHTTPHeaders headers = requestHeaders();
            headers.remove(QStringLiteral("Authorization"));
            headers.remove(QStringLiteral("Cookie"));
            setRequestHeaders(headers);
        }
        applyCookieHeader();
    } else {
        setRequestMethod(QStringLiteral("GET"));
        setPostBody(QByteArray());
        postLength_ = 0;
        compressedPostBody_.clear();
        const NXHTTPHeaders old = requestHeaders();
        NXHTTPHeaders kept;
        // Every other header goes, even within one origin: those that describe the body no longer
        // fit a GET without one.
        for (const char* name : {"User-Agent", "Accept"}) {
            const QString value = old.value(QString::fromLatin1(name));
            if (!value.isNull())
                kept.set(QString::fromLatin1(name), value);
        }
        setRequestHeaders(kept);
        // Makes the next run build its headers anew on top of the two kept.
        haveBuiltRequestHeaders_ = false;
    }
    if (leavesOrigin)
        withholdCredentials_ = true;
    redirectURL_ = target;
    needsRedirect_ = true;
    // A fresh list rather than clearing the old one, which others may share.
    setRequestCookies(std::make_shared<QList<NXHTTPCookie>>());
    return true;
}

// True means the redirect is now in the delegate's or queue's hands, and the request rests until
// redirectToURL() is called.
bool NXHTTPRequest::willAskDelegateToConfirmRedirect()
{
    std::lock_guard guard(cancelledLock_);
    std::shared_ptr<NXHTTPRequestDelegate> delegate = delegate_.lock();
    const bool delegateAsks = delegate
                              && (!willRedirectSelectorIsDefault_
                                  || delegate->respondsToWillRedirect());
    const bool queueAsks = queue_ && queue_->respondsToWillRedirect();
    if (!delegateAsks && !queueAsks)
        return false;
    // The target is taken out of the member; redirectToURL() puts in the one to follow, which may
    // differ.
    const QUrl target = std::exchange(redirectURL_, QUrl());
    requestWillRedirectToURL(target);
    return true;
}

void NXHTTPRequest::redirectToURL(const QUrl& url)
{
    std::shared_ptr<NXHTTPRequest> self = sharedSelf();
    // May be called from another thread, so the work moves to the request's own. The strong
    // reference keeps the request alive until then.
    threadForRequest(this).perform([self, url] {
        self->redirectURL_ = url;
        self->performRedirect();
    });
}

void NXHTTPRequest::performRedirect()
{
    setURL(redirectURL_);
    setComplete(true);
    needsRedirect_ = false;
    ++redirectCount_;
    // Five redirects are followed; the sixth fails the request.
    if (redirectCount_ < 6) {
        // Goes through main() and not straight to startRequest(), so that the run is prepared
        // afresh for the new URL.
        main();
        return;
    }
    static const NXHTTPErrorPtr tooMany = NXHTTPError::requestError(
        9, QStringLiteral("The request failed because it redirected too many times"));
    failWithError(tooMany);
    setComplete(true);
}

// Reads until the stream has nothing more for now. Each piece passes through the reader, which
// strips head and framing, then through the inflater if wanted, and ends with the receiver, in the
// file or in memory.
void NXHTTPRequest::handleBytesAvailable()
{
    if (!readStream_)
        return;
    qsizetype size = 16384;
    // Larger bodies get larger reads: a stated length of 100000 uses 65536. Before the head is
    // known the length is 0 and the smallest size applies.
    if (contentLength_ > 262144)
        size = 262144;
    else if (contentLength_ > 65536)
        size = 65536;
    QByteArray buffer(size, Qt::Uninitialized);
    // The body bytes of one read; emptied, not dropped, between reads so that its room is kept.
    QByteArray raw;
    // Tested anew each time round, because handling a piece may complete the request or drop the
    // stream.
    while (!complete() && readStream_ && readStream_->hasBytesAvailable()) {
        if (isBandwidthThrottled()) {
            // One throttled piece at a time, each measured: the stream may have to pause.
            performThrottling();
            if (!readStreamIsScheduled_)
                return;
        }
        const qsizetype read = readStream_->read(buffer.data(), throttledReadLength(size));
        if (read < 0) {
            handleStreamError();
            return;
        }
        if (read == 0)
            return;
        // Noted before feeding, to recognise the one read in which the head becomes complete.
        const bool hadHead = responseReader_->isHeadComplete();
        raw.resize(0);
        const qsizetype used = responseReader_->feed(buffer.constData(), read, &raw);
        if (used < 0) {
            failWithError(connectionFailure(std::make_shared<const NXHTTPError>(
                NXHTTPRequestErrorDomain, 1, responseReader_->errorText())));
            return;
        }
        // Bytes beyond this reply: the server is out of step, so the connection is not reused.
        if (used < read)
            connectionCanBeReused_ = false;
        if (!hadHead && responseReader_->isHeadComplete()) {
            readResponseHeaders();
            if (complete())
                return; // answered from the cache
        }
        lastActivityTime_ = std::chrono::steady_clock::now();
        if (!raw.isEmpty()) {
            // Counted as received, before inflating, because Content-Length also states the
            // compressed size.
            totalBytesRead_ += uint64_t(raw.size());
            incrementBandwidthUsedInLastSecond(uint64_t(raw.size()));
            // Written out, a redirect's body would end up behind the part of the download already
            // on disk.
            if (needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_)
                raw.clear();
        }
        if (!raw.isEmpty()) {
            std::shared_ptr<NXHTTPRequestDelegate> delegate = this->delegate();
            const bool delegateTakesData
                = (delegate
                   && (!didReceiveDataSelectorIsDefault_ || delegate->respondsToDidReceiveData()))
                  || blockOf(&Blocks::dataReceived);
            // A receiver of the data comes before the file: with both set, nothing is written to
            // disk.
            const bool toFile = !delegateTakesData && !downloadDestinationPath().isNull();
            // Only a body held in memory is bounded: a file or a receiver keeps nothing here.
            const uint64_t bound = delegateTakesData || toFile ? 0 : maximumResponseBodyLength_;
            QByteArray chunk = raw;
            if (isResponseCompressed() && !shouldWaitToInflate_) {
                // Made at the first compressed bytes and kept for the rest of the body, as one
                // compressed stream spans many reads. Its bound is fixed at that moment.
                if (!inflater_) {
                    inflater_ = NXDataDecompressor::decompressor();
                    inflater_->setMaximumOutputLength(bound);
                }
                NXHTTPErrorPtr inflateError;
                std::optional<QByteArray> inflated
                    = inflater_->uncompressBytes(raw.constData(), size_t(raw.size()),
                                                 &inflateError);
                if (!inflated) {
                    // The limit error is recognised by its text, so the wording has to come from
                    // outputLimitError() with the same bound.
                    const bool overLimit
                        = bound != 0 && inflateError
                          && inflateError->localizedDescription()
                                 == NXDataDecompressor::outputLimitError(bound)
                                        ->localizedDescription();
                    failWithError(overLimit ? bodyTooLarge(bound) : inflateError);
                    return;
                }
                chunk = *inflated;
            }
            if (delegateTakesData) {
                passOnReceivedData(chunk);
            } else if (toFile) {
                // On false the request has already been failed with the reason, so nothing is
                // added here.
                if (!writeDownloadedBytes(raw, chunk))
                    return;
            } else if (!appendRawResponseData(chunk, bound)) {
                failWithError(bodyTooLarge(bound));
                return;
            }
        }
        // Looked at after the bytes are handled, since the last piece of the body arrives in the
        // same read that completes the reply.
        if (responseReader_->state() == NXHTTPResponseReader::State::Complete) {
            handleStreamComplete();
            return;
        }
    }
}

// Ends a reply that was read in full. With a redirect or a challenge pending it stops before
// reporting a finish, and handleNetworkEvent() carries on from downloadComplete_.
void NXHTTPRequest::handleStreamComplete()
{
    replyReadAt_ = std::chrono::steady_clock::now();
    // Decoded later, a body held in memory must still fit its bound once decoded: passing it
    // fails the request now, as decoding on receipt would have.
    if (maximumResponseBodyLength_ != 0 && shouldWaitToInflate_ && isResponseCompressed()
        && downloadDestinationPath().isNull()
        && !NXDataDecompressor::decodedLengthFits(rawResponseData(), maximumResponseBodyLength_)) {
        failWithError(bodyTooLarge(maximumResponseBodyLength_));
        return;
    }
    downloadComplete_ = true;
    // Set before progress is updated: a request without accurate progress, or without a known
    // length, counts its single step only when complete.
    setComplete(true);
    if (contentLength_ == 0)
        contentLength_ = totalBytesRead_;
    if (readStream_) {
        // The last periodic check may lie a moment back; this picks up the bytes sent since for
        // the final report.
        lastBytesSent_ = totalBytesSent_;
        totalBytesSent_ = readStream_->requestBytesWritten();
    }
    updateProgressIndicators();
    inflater_.reset();
    // Moves the file into place before anyone hears of the finish. An error waits until the
    // connection has been given back.
    const NXHTTPErrorPtr fileError = finishFileDownload();
    // Answering a challenge may send the body again, so this step is left out while one is
    // pending.
    if (didCreateTemporaryPostDataFile_ && authenticationNeeded_ == 0)
        cancelLoad();
    destroyReadStream();
    // Comes after the stream is parked: from here on the pool entry counts as idle, and another
    // request may take the connection.
    releasePersistentConnection();
    if (std::shared_ptr<NXCacheDelegate> cache = downloadCache();
        cache && !didUseCachedResponse_ && !fileError)
        cache->storeResponseForRequest(*this, secondsToCache_);
    if (needsRedirect_)
        return;
    // A challenge waits for attemptToApplyCredentialsAndResume, once the event is handled.
    if (authenticationNeeded_ != 0)
        return;
    if (fileError) {
        failWithError(fileError);
        return;
    }
    requestFinished();
    markAsFinished();
}

void NXHTTPRequest::handleStreamError()
{
    // Fetched first, as the stream that holds it is gone after destroyReadStream().
    const NXHTTPErrorPtr underlying = readStream_ ? readStream_->streamError() : nullptr;
    // The first error recorded stands; a later one from the stream only stops the load.
    if (error()) {
        cancelLoad();
        return;
    }
    const bool lostConnection =
        underlying
        && ((underlying->domain() == NXPOSIXErrorDomain
             && (underlying->code() == ENOTCONN || underlying->code() == EPIPE))
            || underlying->code() == -1005);
    // A server may close a kept-alive connection just as it is used again, so one more attempt on
    // a new one is made, provided nothing has been retried yet.
    if (lostConnection && retryUsingNewConnection())
        return;
    connectionCanBeReused_ = false;
    destroyReadStream();
    if (underlying && underlying->domain() == QLatin1String("kCFStreamErrorDomainSSL")) {
        failWithError(NXHTTPError::requestError(
            1,
            QStringLiteral("%1: SSL problem (Possible causes may include a bad/expired/self-signed "
                           "certificate, clock set to wrong date)")
                .arg(QStringLiteral("A connection failure occurred")),
            underlying));
        return;
    }
    failWithError(connectionFailure(underlying));
}

void NXHTTPRequest::destroyReadStream()
{
    if (!readStream_)
        return;
    // A parked stream is still held by its pool entry, so dropping the pointer below does not end
    // the connection; a refused one is closed here.
    if (!parkReadStream())
        readStream_->close();
    readStream_.reset();
}
