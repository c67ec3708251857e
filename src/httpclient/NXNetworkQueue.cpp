// NXNetworkQueue: adding requests (with HEAD requests for accurate download sizes), forwarding
// their events, summing their progress, and cancelling after a failure.
#include "httpclient/NXNetworkQueue.h"

#include "httpclient/NXMainThread.h"

// What a request holds as its queue: the calls go on to the queue while it exists.
class NXNetworkQueue::Relay : public NXHTTPRequestDelegate, public NXHTTPProgressDelegate {
public:
    explicit Relay(std::weak_ptr<NXNetworkQueue> queue)
        : queue_(std::move(queue))
    {
    }

    void requestStarted(NXHTTPRequest& request) override
    {
        // The locked pointer keeps the queue alive for the whole call, even if its owner lets go
        // of it inside a delegate's handler. Once the queue is gone, the event is dropped.
        if (auto queue = queue_.lock())
            queue->requestStarted(request);
    }
    void requestDidReceiveResponseHeaders(NXHTTPRequest& request,
                                          const NXHTTPHeaders& headers) override
    {
        if (auto queue = queue_.lock())
            queue->requestDidReceiveResponseHeaders(request, headers);
    }
    void requestWillRedirectToURL(NXHTTPRequest& request, const QUrl& url) override
    {
        if (auto queue = queue_.lock())
            queue->requestWillRedirectToURL(request, url);
    }
    void requestFinished(NXHTTPRequest& request) override
    {
        if (auto queue = queue_.lock())
            queue->requestFinished(request);
    }
    void requestFailed(NXHTTPRequest& request) override
    {
        if (auto queue = queue_.lock())
            queue->requestFailed(request);
    }
    bool respondsToWillRedirect() const override
    {
        auto queue = queue_.lock();
        // With the queue gone the answer is false, as there is no one left to ask about a
        // redirect.
        return queue && queue->respondsToWillRedirect();
    }
    void requestDidReceiveBytes(NXHTTPRequest& request, int64_t amount) override
    {
        if (auto queue = queue_.lock())
            queue->requestDidReceiveBytes(request, amount);
    }
    void requestDidSendBytes(NXHTTPRequest& request, int64_t amount) override
    {
        if (auto queue = queue_.lock())
            queue->requestDidSendBytes(request, amount);
    }
    void requestIncrementDownloadSizeBy(NXHTTPRequest& request, int64_t amount) override
    {
        if (auto queue = queue_.lock())
            queue->requestIncrementDownloadSizeBy(request, amount);
    }
    void requestIncrementUploadSizeBy(NXHTTPRequest& request, int64_t amount) override
    {
        if (auto queue = queue_.lock())
            queue->requestIncrementUploadSizeBy(request, amount);
    }

private:
    std::weak_ptr<NXNetworkQueue> queue_;
};

NXNetworkQueue::NXNetworkQueue()
{
    operations_->setMaxConcurrentOperationCount(MaxConcurrentRequests);
    // Starting suspended lets requests be added before go(). Accurate progress relies on it:
    // addOperation() makes HEAD requests only while the queue is suspended.
    operations_->setSuspended(true);
}

NXNetworkQueue::~NXNetworkQueue()
{
    // The operation queue deals in plain operations, so the cast picks out the requests. Their
    // relay already leads nowhere at this point, because the weak pointer to this queue has
    // expired before the destructor runs.
    for (const std::shared_ptr<NXOperation>& operation : operations_->operations()) {
        if (auto request = std::dynamic_pointer_cast<NXHTTPRequest>(operation))
            request->setQueue(nullptr);
    }
}

std::shared_ptr<NXNetworkQueue> NXNetworkQueue::queue()
{
    // Shared ownership is what makes weak_from_this() work. A queue created in another way would
    // give its relay an empty pointer, and no event would arrive.
    return std::make_shared<NXNetworkQueue>();
}

// ---- Running ----

void NXNetworkQueue::go()
{
    setSuspended(false);
}

bool NXNetworkQueue::isSuspended() const
{
    return operations_->isSuspended();
}

void NXNetworkQueue::setSuspended(bool suspended)
{
    operations_->setSuspended(suspended);
}

void NXNetworkQueue::reset()
{
    // Runs before lock_ is taken: an event raised during the cancelling goes through
    // tellDelegate(), which locks the same non-recursive mutex. It also means such an event can
    // still reach the old delegate.
    cancelAllOperations();
    {
        std::lock_guard guard(lock_);
        delegate_.reset();
        uploadProgressDelegate_.reset();
        downloadProgressDelegate_.reset();
        didStart_ = nullptr;
        didReceiveResponseHeaders_ = nullptr;
        didFinish_ = nullptr;
        didFail_ = nullptr;
        queueDidFinish_ = nullptr;
    }
    setSuspended(true);
}

void NXNetworkQueue::cancelAllOperations()
{
    // The sums are zeroed first, so whatever requests report while they are cancelled counts from
    // zero. requestsCount_ is left alone; it goes down only in requestEnded().
    bytesUploadedSoFar_ = 0;
    totalBytesToUpload_ = 0;
    bytesDownloadedSoFar_ = 0;
    totalBytesToDownload_ = 0;
    operations_->cancelAllOperations();
}

void NXNetworkQueue::addOperation(const std::shared_ptr<NXHTTPRequest>& request)
{
    if (!request)
        return;
    {
        std::lock_guard guard(lock_);
        // Made on first need and not in the constructor, where weak_from_this() would still be
        // empty. One relay then serves all requests of this queue.
        if (!relay_)
            relay_ = std::make_shared<Relay>(weak_from_this());
    }
    // Counted before the request is handed over, so that a quick end cannot bring the count to 0
    // or below too early.
    ++requestsCount_;
    if (showAccurateProgress_) {
        // The body decides the method (a GET with a body is sent as a POST).
        request->buildPostBody();
        if (request->requestMethod() == QLatin1String("GET") && isSuspended()) {
            std::shared_ptr<NXHTTPRequest> head = request->HEADRequest();
            addHEADOperation(head);
            // The dependency holds the main request back until its HEAD request has finished, so
            // the length can be known before the body starts to arrive.
            request->addDependency(head);
            if (request->shouldResetDownloadProgress()) {
                resetProgressDelegate(downloadProgressDelegate());
                // The flag is cleared so that this request does not ask for another reset of the
                // bar later.
                request->setShouldResetDownloadProgress(false);
            }
        }
        request->buildPostBody();
        // The length is read after the body is built, since it is the built body that gets
        // counted.
        totalBytesToUpload_ += request->postLength();
    } else {
        // Without accurate progress each request weighs 1 in both totals, whatever its size. With
        // three requests added, one unit reported moves the bar by a third.
        totalBytesToDownload_ += 1;
        totalBytesToUpload_ += 1;
    }
    if (request->shouldResetUploadProgress()) {
        resetProgressDelegate(uploadProgressDelegate());
        request->setShouldResetUploadProgress(false);
    }
    request->setShowAccurateProgress(showAccurateProgress_);
    request->setQueue(relay_);
    // Handed over last: a running queue may start the request at once, and by then its relay,
    // progress flag, dependency and share of the totals must be in place.
    operations_->addOperation(request);
}

void NXNetworkQueue::addHEADOperation(const std::shared_ptr<NXHTTPRequest>& request)
{
    if (!request)
        return;
    request->setRequestMethod(QStringLiteral("HEAD"));
    // Above the highest named priority, VeryHigh at 8, so HEAD requests rank before main requests
    // that use the named ones.
    request->setQueuePriority(10);
    // Set whatever the queue's own flag says, unlike in addOperation().
    request->setShowAccurateProgress(true);
    {
        std::lock_guard guard(lock_);
        if (!relay_)
            relay_ = std::make_shared<Relay>(weak_from_this());
        request->setQueue(relay_);
    }
    operations_->addOperation(request);
}

std::shared_ptr<NXNetworkQueue> NXNetworkQueue::copy() const
{
    // Created before the lock is taken. Only this queue's lock is needed below, as no one else
    // knows the new queue yet. Requests, counts, sums and the relay are not carried over; the new
    // queue makes its own relay with its first request.
    auto other = queue();
    std::lock_guard guard(lock_);
    other->delegate_ = delegate_;
    other->didStart_ = didStart_;
    other->didReceiveResponseHeaders_ = didReceiveResponseHeaders_;
    other->willRedirect_ = willRedirect_;
    other->didFinish_ = didFinish_;
    other->didFail_ = didFail_;
    other->queueDidFinish_ = queueDidFinish_;
    other->uploadProgressDelegate_ = uploadProgressDelegate_;
    other->downloadProgressDelegate_ = downloadProgressDelegate_;
    // Atomics cannot be copied, so the value is loaded and then stored.
    other->cancelOnFailure_ = cancelOnFailure_.load();
    other->showAccurateProgress_ = showAccurateProgress_.load();
    other->userInfo_ = userInfo_;
    return other;
}

// ---- Configuration ----

std::shared_ptr<NXHTTPRequestDelegate> NXNetworkQueue::delegate() const
{
    std::lock_guard guard(lock_);
    // Null when no delegate was set or when it has since been destroyed.
    return delegate_.lock();
}

void NXNetworkQueue::setDelegate(const std::shared_ptr<NXHTTPRequestDelegate>& delegate)
{
    std::lock_guard guard(lock_);
    delegate_ = delegate;
}

void NXNetworkQueue::setRequestDidStartSelector(RequestSelector selector)
{
    // Replaces the selector under the lock; an empty one turns the call off. An event for which
    // tellDelegate() has already taken its copy still uses the old selector.
    setSelector(&NXNetworkQueue::didStart_, std::move(selector));
}

void NXNetworkQueue::setRequestDidReceiveResponseHeadersSelector(HeadersSelector selector)
{
    setSelector(&NXNetworkQueue::didReceiveResponseHeaders_, std::move(selector));
}

void NXNetworkQueue::setRequestWillRedirectSelector(URLSelector selector)
{
    setSelector(&NXNetworkQueue::willRedirect_, std::move(selector));
}

void NXNetworkQueue::setRequestDidFinishSelector(RequestSelector selector)
{
    setSelector(&NXNetworkQueue::didFinish_, std::move(selector));
}

void NXNetworkQueue::setRequestDidFailSelector(RequestSelector selector)
{
    setSelector(&NXNetworkQueue::didFail_, std::move(selector));
}

void NXNetworkQueue::setQueueDidFinishSelector(QueueSelector selector)
{
    setSelector(&NXNetworkQueue::queueDidFinish_, std::move(selector));
}

std::shared_ptr<NXHTTPProgressDelegate> NXNetworkQueue::uploadProgressDelegate() const
{
    std::lock_guard guard(lock_);
    return uploadProgressDelegate_.lock();
}

void NXNetworkQueue::setUploadProgressDelegate(
    const std::shared_ptr<NXHTTPProgressDelegate>& delegate)
{
    {
        std::lock_guard guard(lock_);
        uploadProgressDelegate_ = delegate;
    }
    // Done after the lock is released: the reset calls into the receiver, at once when already on
    // the main thread, and the receiver may call back into this queue.
    resetProgressDelegate(delegate);
}

std::shared_ptr<NXHTTPProgressDelegate> NXNetworkQueue::downloadProgressDelegate() const
{
    std::lock_guard guard(lock_);
    return downloadProgressDelegate_.lock();
}

void NXNetworkQueue::setDownloadProgressDelegate(
    const std::shared_ptr<NXHTTPProgressDelegate>& delegate)
{
    {
        std::lock_guard guard(lock_);
        downloadProgressDelegate_ = delegate;
    }
    resetProgressDelegate(delegate);
}

QVariantMap NXNetworkQueue::userInfo() const
{
    std::lock_guard guard(lock_);
    return userInfo_;
}

void NXNetworkQueue::setUserInfo(const QVariantMap& userInfo)
{
    std::lock_guard guard(lock_);
    userInfo_ = userInfo;
}

// ---- Events of the requests ----

void NXNetworkQueue::requestStarted(NXHTTPRequest& request)
{
    tellDelegate(&NXNetworkQueue::didStart_, request);
}

void NXNetworkQueue::requestDidReceiveResponseHeaders(NXHTTPRequest& request,
                                                      const NXHTTPHeaders& headers)
{
    tellDelegate(&NXNetworkQueue::didReceiveResponseHeaders_, request, headers);
}

void NXNetworkQueue::requestWillRedirectToURL(NXHTTPRequest& request, const QUrl& url)
{
    tellDelegate(&NXNetworkQueue::willRedirect_, request, url);
}

bool NXNetworkQueue::respondsToWillRedirect() const
{
    std::lock_guard guard(lock_);
    // A selector alone is not enough. Without a living delegate no one could call redirectToURL(),
    // and a request that asked would be left waiting.
    return willRedirect_ && !delegate_.expired();
}

void NXNetworkQueue::requestFinished(NXHTTPRequest& request)
{
    requestEnded(request, false);
}

void NXNetworkQueue::requestFailed(NXHTTPRequest& request)
{
    requestEnded(request, true);
}

void NXNetworkQueue::requestEnded(NXHTTPRequest& request, bool failed)
{
    // Keeps the value this decrement produced instead of reading the counter again. If the
    // delegate adds a request in its handler below, the counter rises, but the decision about the
    // queue's end still rests on this request.
    const int32_t left = --requestsCount_;
    tellDelegate(failed ? &NXNetworkQueue::didFail_ : &NXNetworkQueue::didFinish_, request);
    // The queue's end is told after the last request's own event, so the delegate has heard of
    // every counted request by then.
    if (left == 0)
        tellDelegate(&NXNetworkQueue::queueDidFinish_, *this);
    // The flag is read after the delegate was told, so its failure handler can still change it.
    // With nothing left there is nothing to cancel, and the progress sums keep their final values.
    if (failed && cancelOnFailure_ && left > 0)
        cancelAllOperations();
}

// ---- Progress ----

void NXNetworkQueue::addAmount(std::atomic<uint64_t>& sum, int64_t amount)
{
    // A negative amount takes back what was counted, never below nothing.
    uint64_t current = sum.load();
    uint64_t next;
    // A failed exchange reloads `current`, so the result is worked out afresh from what another
    // thread stored. From 100, an amount of -30 gives 70 and -150 gives 0, where a plain unsigned
    // subtraction would wrap to a huge number.
    do {
        next = amount >= 0 ? current + uint64_t(amount)
                           : current - std::min(current, uint64_t(-amount));
    } while (!sum.compare_exchange_weak(current, next));
}

void NXNetworkQueue::showProgress(const std::shared_ptr<NXHTTPProgressDelegate>& receiver,
                                  uint64_t soFar, uint64_t total)
{
    // A total of 0 means nothing is known yet and would divide by zero. The conversion to double
    // keeps the fraction: 50 of 200 gives 0.25. The receiver is called directly on the current
    // thread, unlike in resetProgressDelegate().
    if (receiver && total > 0 && receiver->showsProgressBar())
        receiver->setDoubleValue(double(soFar) / double(total));
}

void NXNetworkQueue::requestDidReceiveBytes(NXHTTPRequest&, int64_t amount)
{
    addAmount(bytesDownloadedSoFar_, amount);
    showProgress(downloadProgressDelegate(), bytesDownloadedSoFar_, totalBytesToDownload_);
}

void NXNetworkQueue::requestDidSendBytes(NXHTTPRequest&, int64_t amount)
{
    addAmount(bytesUploadedSoFar_, amount);
    showProgress(uploadProgressDelegate(), bytesUploadedSoFar_, totalBytesToUpload_);
}

void NXNetworkQueue::requestIncrementDownloadSizeBy(NXHTTPRequest&, int64_t amount)
{
    // Changes only the total; the bar shows it with the next bytes received.
    addAmount(totalBytesToDownload_, amount);
}

void NXNetworkQueue::requestIncrementUploadSizeBy(NXHTTPRequest&, int64_t amount)
{
    addAmount(totalBytesToUpload_, amount);
}

void NXNetworkQueue::resetProgressDelegate(const std::shared_ptr<NXHTTPProgressDelegate>& delegate)
{
    if (!delegate || !delegate->showsProgressBar())
        return;
    // Captured weakly, because the work may run later and must not keep the receiver alive until
    // then.
    std::weak_ptr<NXHTTPProgressDelegate> weak = delegate;
    NXMainThread::perform([weak] {
        if (auto receiver = weak.lock()) {
            // The range of 1 matches the fractions that showProgress() sends.
            receiver->setMaxValue(1.0);
            receiver->setDoubleValue(0.0);
        }
    });
}
