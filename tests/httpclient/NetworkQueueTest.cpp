// The network queue with requests against the project's server: nothing runs before go(),
// HEAD requests for accurate sizes, cancelling after a failure, and progress summed over its
// requests.
#include "EventLoop.h"
#include "ScriptedSite.h"

#include "httpclient/NXNetworkQueue.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// Only requests go into a network queue: another operation does not even compile.
static_assert(!std::is_invocable_v<decltype(&NXNetworkQueue::addOperation), NXNetworkQueue&,
                                   std::shared_ptr<NXOperation>>);
// The positive half gives the assertion above its meaning: without it, that one would also hold if
// addOperation could not be called with requests either.
static_assert(std::is_invocable_v<decltype(&NXNetworkQueue::addOperation), NXNetworkQueue&,
                                  std::shared_ptr<NXHTTPRequest>>);

// Hears what the queue forwards through the selectors set below.
class QueueListener : public NXHTTPRequestDelegate {
public:
    // Each entry is a verb, a space and the path of the request's URL at the time of the report,
    // such as "finished /file10000". count() relies on the verb coming first.
    std::vector<QString> events;
    int queueFinished = 0;

    // The casts in the selectors below hold only because the same call makes a QueueListener the
    // queue's delegate. Giving the queue another kind of delegate afterwards would make them
    // undefined behaviour.
    static void attach(NXNetworkQueue& queue, const std::shared_ptr<QueueListener>& listener)
    {
        queue.setDelegate(listener);
        // The inner lambda keeps only the pointer, so what has to be a string that outlives the
        // queue, as the literals below do.
        const auto note = [](const char* what) {
            return [what](NXHTTPRequestDelegate& delegate, NXHTTPRequest& request) {
                static_cast<QueueListener&>(delegate).events.push_back(
                    QLatin1String(what) + u' ' + request.url().path());
            };
        };
        queue.setRequestDidStartSelector(note("started"));
        queue.setRequestDidFinishSelector(note("finished"));
        queue.setRequestDidFailSelector(note("failed"));
        // Counting instead of setting a flag lets a test tell one final report from two, while
        // waitForTheQueue() only needs the count to leave zero.
        queue.setQueueDidFinishSelector([](NXHTTPRequestDelegate& delegate, NXNetworkQueue&) {
            ++static_cast<QueueListener&>(delegate).queueFinished;
        });
    }
    // Matches from the start of an entry, so "finished" counts that event for every path.
    int count(const QString& prefix) const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const QString& event) { return event.startsWith(prefix); }));
    }
};

// An operation that is finished only once the test opens it.
class Gate : public NXOperation {
public:
    // Overriding this makes open() the one way to finish. The gate is never put into a queue, it
    // only serves as a dependency of requests that are.
    bool isFinished() const override { return open_; }
    void open()
    {
        // The flag has to change before the notification: whoever asks isFinished() in response
        // must already see true, or the operations waiting on the gate could stay blocked.
        open_ = true;
        stateDidChange();
    }

private:
    // Atomic, so that isFinished() may be asked on a thread other than the one that calls open().
    std::atomic<bool> open_{false};
};

// Keeps every value it is given, not just the last, so that a test can check the start, the end
// and the range of the whole course.
class ProgressBar : public NXHTTPProgressDelegate {
public:
    bool showsProgressBar() const override { return true; }
    void setMaxValue(double value) override { maxValue = value; }
    void setDoubleValue(double value) override { values.push_back(value); }
    double maxValue = 0;
    std::vector<double> values;
};

class NetworkQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path names the length of the body, so /file10000 answers with 10000 bytes and the
        // progress test can work out its totals from the paths.
        for (const int size : {10000, 20000, 30000}) {
            site.answer(QStringLiteral("/file%1").arg(size),
                        ScriptedReply{200, {}, QByteArray(size, 'f')});
        }
        ASSERT_TRUE(site.start());
        // Comes after the assertion on the server: if that fails, SetUp returns here and the test
        // body is not run.
        QueueListener::attach(*queue, listener);
    }
    std::shared_ptr<NXHTTPRequest> request(const QString& path)
    {
        auto made = NXHTTPRequest::requestWithURL(site.url(path));
        // Without this, cookies kept by one request could change what a later one sends.
        made->setUseCookiePersistence(false);
        made->setTimeOutSeconds(20);
        return made;
    }
    // Reacts to the first final report of the current listener. A test that runs several queues
    // therefore needs a new listener for each, or the wait would end at once on the old count.
    bool waitForTheQueue() { return runEventLoopUntil([&] { return listener->queueFinished > 0; }, 20000); }

    // Declared before the queue and so destroyed after it: the server is still there when the
    // fixture lets go of the queue.
    ScriptedSite site;
    std::shared_ptr<NXNetworkQueue> queue = NXNetworkQueue::queue();
    std::shared_ptr<QueueListener> listener = std::make_shared<QueueListener>();
};

} // namespace

TEST_F(NetworkQueueTest, ANewQueueRunsNothingUntilGo)
{
    // These are the defaults the other tests build on: suspended until go(), four requests at
    // once, and one failure cancelling the rest.
    EXPECT_TRUE(queue->isSuspended());
    EXPECT_EQ(queue->operationQueue()->maxConcurrentOperationCount(), 4);
    EXPECT_TRUE(queue->shouldCancelAllRequestsOnFailure());
    queue->addOperation(request(QStringLiteral("/file10000")));
    EXPECT_EQ(queue->requestsCount(), 1);
    // A request of its own reaches the server meanwhile; the queued one does not.
    auto direct = request(QStringLiteral("/file20000"));
    // A full round trip to the same server gives a wrongly started queued request time to show up,
    // which makes the zero hits below mean something.
    direct->startSynchronous();
    ASSERT_FALSE(direct->error());
    EXPECT_EQ(site.hits(QStringLiteral("/file10000")), 0);
    EXPECT_TRUE(listener->events.empty());

    queue->go();
    ASSERT_TRUE(waitForTheQueue());
    EXPECT_EQ(site.hits(QStringLiteral("/file10000")), 1);
    // Comparing the whole list also shows that the direct request, which does not belong to the
    // queue, reported nothing to this listener.
    EXPECT_EQ(listener->events,
              (std::vector<QString>{QStringLiteral("started /file10000"),
                                    QStringLiteral("finished /file10000")}));
    EXPECT_EQ(queue->requestsCount(), 0);
}

TEST_F(NetworkQueueTest, WithAccurateProgressAGetAddedBeforeGoLearnsItsSizeFromAHeadRequest)
{
    queue->setShowAccurateProgress(true);
    queue->addOperation(request(QStringLiteral("/file10000")));
    // The position of this call is the point of the test: the request added before it gets a HEAD
    // request first, the one added after it does not.
    queue->go();
    queue->addOperation(request(QStringLiteral("/file20000")));
    ASSERT_TRUE(waitForTheQueue());
    const QStringList log = site.log();
    EXPECT_EQ(log.count(QStringLiteral("HEAD /file10000")), 1);
    // The count above has shown that the HEAD entry exists. A missing GET would give index -1 and
    // fail here as well.
    EXPECT_LT(log.indexOf(QStringLiteral("HEAD /file10000")),
              log.indexOf(QStringLiteral("GET /file10000")));
    EXPECT_FALSE(log.contains(QStringLiteral("HEAD /file20000")));
    // HEAD requests are neither counted nor reported.
    EXPECT_EQ(listener->count(QStringLiteral("finished")), 2);
    EXPECT_EQ(listener->count(QStringLiteral("started")), 2);
}

TEST_F(NetworkQueueTest, AFailureCancelsTheOthersUnlessTheQueueIsToldOtherwise)
{
    // A port nothing listens on any more.
    ScriptedSite gone;
    // Starting a server and stopping it again yields a port that was free a moment ago, so
    // connecting to it should be refused quickly.
    ASSERT_TRUE(gone.start());
    const QUrl unreachable = gone.url(QStringLiteral("/nothing"));
    gone.stop();

    for (const bool cancelOnFailure : {true, false}) {
        SCOPED_TRACE(cancelOnFailure);
        // A new queue and listener for each pass, since the events and the finish count have to
        // begin empty.
        queue = NXNetworkQueue::queue();
        listener = std::make_shared<QueueListener>();
        QueueListener::attach(*queue, listener);
        queue->setShouldCancelAllRequestsOnFailure(cancelOnFailure);
        // The others wait behind a gate, so they are still queued when the first one fails.
        auto gate = std::make_shared<Gate>();
        auto failing = NXHTTPRequest::requestWithURL(unreachable);
        queue->addOperation(failing);
        std::vector<std::shared_ptr<NXHTTPRequest>> others{request(QStringLiteral("/file10000")),
                                                           request(QStringLiteral("/file20000"))};
        for (const auto& other : others) {
            // The dependency is set before the request enters the queue, so there is no moment at
            // which it could start without the gate.
            other->addDependency(gate);
            queue->addOperation(other);
        }
        queue->go();
        // The failure has to be seen before the gate opens. Opened earlier, the others might
        // finish before they could be cancelled, and the counts below would depend on timing.
        ASSERT_TRUE(runEventLoopUntil([&] { return listener->count(QStringLiteral("failed")); }));
        gate->open();
        ASSERT_TRUE(waitForTheQueue());
        EXPECT_EQ(listener->queueFinished, 1);
        EXPECT_EQ(queue->requestsCount(), 0);
        ASSERT_TRUE(failing->error());
        // Code 1 is the failed connection. The cancelled requests below carry code 4, so the cause
        // can be told from its consequences.
        EXPECT_EQ(failing->error()->code(), 1);
        for (const auto& other : others) {
            if (cancelOnFailure) {
                ASSERT_TRUE(other->error());
                EXPECT_EQ(other->error()->code(), 4);
            } else {
                EXPECT_FALSE(other->error());
            }
        }
        // Cancelled requests are reported as failed too: 1 failure + 2 cancelled = 3 failed and 0
        // finished. Without cancelling it is 1 failed and 2 finished.
        EXPECT_EQ(listener->count(QStringLiteral("failed")), cancelOnFailure ? 3 : 1);
        EXPECT_EQ(listener->count(QStringLiteral("finished")), cancelOnFailure ? 0 : 2);
    }
}

TEST_F(NetworkQueueTest, ProgressIsSummedOverTheRequests)
{
    struct Case {
        bool accurate;
        // The accurate total is in bytes, 10000 + 20000 + 30000 = 60000. Otherwise each request
        // counts as one unit whatever its size, which gives 3.
        uint64_t total;
    };
    for (const Case c : {Case{true, 60000}, Case{false, 3}}) {
        SCOPED_TRACE(c.accurate);
        queue = NXNetworkQueue::queue();
        listener = std::make_shared<QueueListener>();
        QueueListener::attach(*queue, listener);
        auto bar = std::make_shared<ProgressBar>();
        queue->setShowAccurateProgress(c.accurate);
        queue->setDownloadProgressDelegate(bar);
        for (const int size : {10000, 20000, 30000})
            queue->addOperation(request(QStringLiteral("/file%1").arg(size)));
        queue->go();
        ASSERT_TRUE(waitForTheQueue());
        // The last progress report may follow the last finishing report.
        ASSERT_TRUE(runEventLoopUntil([&] { return queue->bytesDownloadedSoFar() == c.total; }));
        EXPECT_EQ(queue->totalBytesToDownload(), c.total);
        // The bar is driven in fractions from 0 to 1 in both modes, so its maximum does not depend
        // on whether bytes or requests are counted.
        EXPECT_EQ(bar->maxValue, 1.0);
        ASSERT_FALSE(bar->values.empty());
        // The bar is set to zero before any progress is shown.
        EXPECT_EQ(bar->values.front(), 0.0);
        EXPECT_DOUBLE_EQ(bar->values.back(), 1.0);
        for (const double value : bar->values) {
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, 1.0);
        }
    }
}

TEST_F(NetworkQueueTest, RequestsAskBeforeARedirectOnlyWhenTheQueueForwardsTheQuestion)
{
    site.answer(QStringLiteral("/moved"),
                ScriptedReply{302, {{"Location", "/file10000"}}, QByteArray()});
    for (const bool asks : {false, true}) {
        SCOPED_TRACE(asks);
        queue = NXNetworkQueue::queue();
        listener = std::make_shared<QueueListener>();
        QueueListener::attach(*queue, listener);
        // Stays empty unless the selector runs. The selector holds a reference to it, so this pass
        // must not end before the queue has finished.
        QUrl asked;
        if (asks) {
            queue->setRequestWillRedirectSelector(
                [&](NXHTTPRequestDelegate&, NXHTTPRequest& request, const QUrl& url) {
                    asked = url;
                    request.redirectToURL(url);
                });
        }
        auto moved = request(QStringLiteral("/moved"));
        queue->addOperation(moved);
        queue->go();
        ASSERT_TRUE(waitForTheQueue());
        EXPECT_FALSE(moved->error());
        // Both passes end at the target: without the selector the redirect is followed unasked,
        // and with it redirectToURL() carries it on.
        EXPECT_EQ(moved->url().path(), QStringLiteral("/file10000"));
        EXPECT_EQ(asked.path(), asks ? QStringLiteral("/file10000") : QString());
    }
}

TEST_F(NetworkQueueTest, RequestsOutliveAQueueThatGoesAway)
{
    auto held = request(QStringLiteral("/file10000"));
    queue->addOperation(held);
    // Drops the fixture's reference while the request still sits in a queue that was never
    // started. The request must then report no queue instead of pointing at one that is gone.
    queue.reset();
    EXPECT_FALSE(held->queue());
}
