// NXNetworkQueue: a queue of HTTP requests that starts suspended, runs at most 4 at once, tells
// one delegate of its requests' events, sums their upload and download progress for two
// queue-wide progress receivers and, by default, cancels the rest when one request fails.
#pragma once

#include "httpclient/NXHTTPProgressDelegate.h"
#include "httpclient/NXHTTPRequest.h"
#include "httpclient/NXHTTPRequestDelegate.h"
#include "httpclient/NXOperationQueue.h"

#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class NXNetworkQueue : public NXHTTPRequestDelegate,
                       public NXHTTPProgressDelegate,
                       public std::enable_shared_from_this<NXNetworkQueue> {
public:
    // Calls on the delegate; one not set is not made.
    using RequestSelector = std::function<void(NXHTTPRequestDelegate&, NXHTTPRequest&)>;
    using HeadersSelector
        = std::function<void(NXHTTPRequestDelegate&, NXHTTPRequest&, const NXHTTPHeaders&)>;
    using URLSelector = std::function<void(NXHTTPRequestDelegate&, NXHTTPRequest&, const QUrl&)>;
    using QueueSelector = std::function<void(NXHTTPRequestDelegate&, NXNetworkQueue&)>;

    static constexpr int MaxConcurrentRequests = 4;

    // Use queue(): a queue is owned by a shared pointer, and its owner keeps it for as long as
    // it should hear of its requests (they do not keep it alive).
    NXNetworkQueue();
    // Requests still held forget the queue first; those running go on.
    ~NXNetworkQueue() override;
    static std::shared_ptr<NXNetworkQueue> queue();

    // Resumes the queue.
    void go();
    bool isSuspended() const;
    void setSuspended(bool suspended);
    // Cancels everything, forgets delegate, progress receivers and every selector but the
    // redirect one, and suspends the queue.
    void reset();
    // Zeroes the progress sums, then cancels every request held.
    void cancelAllOperations();
    // Adds a request (only a request can be added). With accurate progress, a GET added while
    // the queue is suspended first gets a HEAD request that learns its length.
    void addOperation(const std::shared_ptr<NXHTTPRequest>& request);
    // Turns the request into a HEAD request for a main request's length and adds it uncounted.
    void addHEADOperation(const std::shared_ptr<NXHTTPRequest>& request);
    // The operation queue underneath (its limit, its operations, waiting for it).
    const std::shared_ptr<NXOperationQueue>& operationQueue() const { return operations_; }
    // A new suspended queue with this one's delegate, selectors, progress receivers, flags and
    // user information.
    std::shared_ptr<NXNetworkQueue> copy() const;

    // ---- Configuration ----
    std::shared_ptr<NXHTTPRequestDelegate> delegate() const;
    // Not held.
    void setDelegate(const std::shared_ptr<NXHTTPRequestDelegate>& delegate);
    void setRequestDidStartSelector(RequestSelector selector);
    void setRequestDidReceiveResponseHeadersSelector(HeadersSelector selector);
    // Set, with a delegate, requests ask before they follow a redirect; they go on once the
    // delegate calls the request's redirectToURL().
    void setRequestWillRedirectSelector(URLSelector selector);
    void setRequestDidFinishSelector(RequestSelector selector);
    void setRequestDidFailSelector(RequestSelector selector);
    void setQueueDidFinishSelector(QueueSelector selector);
    std::shared_ptr<NXHTTPProgressDelegate> uploadProgressDelegate() const;
    // Not held; reset at once (a bar goes to 0 of 1).
    void setUploadProgressDelegate(const std::shared_ptr<NXHTTPProgressDelegate>& delegate);
    std::shared_ptr<NXHTTPProgressDelegate> downloadProgressDelegate() const;
    void setDownloadProgressDelegate(const std::shared_ptr<NXHTTPProgressDelegate>& delegate);
    bool shouldCancelAllRequestsOnFailure() const { return cancelOnFailure_; }
    void setShouldCancelAllRequestsOnFailure(bool value) { cancelOnFailure_ = value; }
    bool showAccurateProgress() const { return showAccurateProgress_; }
    void setShowAccurateProgress(bool value) { showAccurateProgress_ = value; }
    QVariantMap userInfo() const;
    void setUserInfo(const QVariantMap& userInfo);

    // ---- State ----
    // Requests added and not yet finished or failed.
    int32_t requestsCount() const { return requestsCount_; }
    uint64_t bytesUploadedSoFar() const { return bytesUploadedSoFar_; }
    uint64_t totalBytesToUpload() const { return totalBytesToUpload_; }
    uint64_t bytesDownloadedSoFar() const { return bytesDownloadedSoFar_; }
    uint64_t totalBytesToDownload() const { return totalBytesToDownload_; }

    // ---- What its requests tell it, on the main thread ----
    void requestStarted(NXHTTPRequest& request) override;
    void requestDidReceiveResponseHeaders(NXHTTPRequest& request,
                                          const NXHTTPHeaders& headers) override;
    void requestWillRedirectToURL(NXHTTPRequest& request, const QUrl& url) override;
    void requestFinished(NXHTTPRequest& request) override;
    void requestFailed(NXHTTPRequest& request) override;
    bool respondsToWillRedirect() const override;
    void requestDidReceiveBytes(NXHTTPRequest& request, int64_t amount) override;
    void requestDidSendBytes(NXHTTPRequest& request, int64_t amount) override;
    void requestIncrementDownloadSizeBy(NXHTTPRequest& request, int64_t amount) override;
    void requestIncrementUploadSizeBy(NXHTTPRequest& request, int64_t amount) override;

private:
    class Relay;

    // A receiver's bar to 0 of 1, on the main thread.
    static void resetProgressDelegate(const std::shared_ptr<NXHTTPProgressDelegate>& delegate);
    static void addAmount(std::atomic<uint64_t>& sum, int64_t amount);
    static void showProgress(const std::shared_ptr<NXHTTPProgressDelegate>& receiver,
                             uint64_t soFar, uint64_t total);
    // Ends a request's part in the count: the selector, then the queue-finished one at 0.
    void requestEnded(NXHTTPRequest& request, bool failed);
    template <typename Selector>
    void setSelector(Selector NXNetworkQueue::*member, Selector selector)
    {
        std::lock_guard guard(lock_);
        this->*member = std::move(selector);
    }
    // Makes the call of the selector in `member` on the delegate, when both exist. The call
    // itself runs without the queue's lock: the delegate may reconfigure the queue.
    template <typename Selector, typename... Arguments>
    void tellDelegate(Selector NXNetworkQueue::*member, Arguments&&... arguments)
    {
        std::shared_ptr<NXHTTPRequestDelegate> target;
        Selector selector;
        {
            std::lock_guard guard(lock_);
            target = delegate_.lock();
            selector = this->*member;
        }
        if (target && selector)
            selector(*target, std::forward<Arguments>(arguments)...);
    }

    std::shared_ptr<NXOperationQueue> operations_ = NXOperationQueue::create();
    // What requests hold as their queue: it forwards here without keeping the queue alive.
    std::shared_ptr<Relay> relay_;

    mutable std::mutex lock_; // the delegate, receivers, selectors and user information
    std::weak_ptr<NXHTTPRequestDelegate> delegate_;
    std::weak_ptr<NXHTTPProgressDelegate> uploadProgressDelegate_;
    std::weak_ptr<NXHTTPProgressDelegate> downloadProgressDelegate_;
    RequestSelector didStart_;
    HeadersSelector didReceiveResponseHeaders_;
    URLSelector willRedirect_;
    RequestSelector didFinish_;
    RequestSelector didFail_;
    QueueSelector queueDidFinish_;
    QVariantMap userInfo_;

    std::atomic<bool> cancelOnFailure_{true};
    std::atomic<bool> showAccurateProgress_{false};
    std::atomic<int32_t> requestsCount_{0};
    std::atomic<uint64_t> bytesUploadedSoFar_{0};
    std::atomic<uint64_t> totalBytesToUpload_{0};
    std::atomic<uint64_t> bytesDownloadedSoFar_{0};
    std::atomic<uint64_t> totalBytesToDownload_{0};
};
