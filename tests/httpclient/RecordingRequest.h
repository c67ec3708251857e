// A request whose run ends where the connection would open: it records the built message, the
// thread it ran on and how often it started, and can fail itself on demand.
#pragma once

#include "httpclient/NXHTTPRequest.h"

#include <atomic>
#include <thread>

class RecordingRequest : public NXHTTPRequest {
public:
    using NXHTTPRequest::NXHTTPRequest;

    static std::shared_ptr<RecordingRequest> make(const QString& url)
    {
        return std::make_shared<RecordingRequest>(QUrl(url));
    }

    std::atomic<int> starts{0};
    std::thread::id startThread;

    void fail(const NXHTTPErrorPtr& error) { failWithError(error); }

protected:
    void startRequest() override
    {
        startThread = std::this_thread::get_id();
        ++starts;
        requestStarted();
        setComplete(true);
        requestFinished();
        markAsFinished();
    }
    std::shared_ptr<NXHTTPRequest> newRequestWithURL(const QUrl& url) const override
    {
        return std::make_shared<RecordingRequest>(url);
    }
};

// Counts what a delegate is told.
class CountingDelegate : public NXHTTPRequestDelegate {
public:
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> failed{0};

    void requestStarted(NXHTTPRequest&) override { ++started; }
    void requestFinished(NXHTTPRequest&) override { ++finished; }
    void requestFailed(NXHTTPRequest&) override { ++failed; }
};
