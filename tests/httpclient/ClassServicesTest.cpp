// The class-wide services: bandwidth throttling, session cookies, the user agent, MIME types, the
// request thread and the shared queue, and reading a request's error while another thread fails it.
#include "RecordingRequest.h"

#include "EventLoop.h"

#include "httpclient/NXCookieStorage.h"
#include "httpclient/NXInputStream.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>


#include <thread>

namespace {

using Clock = NXHTTPRequest::BandwidthClock;

// Checks the state NXHTTPRequest keeps for the whole process, much of which outlives a single
// test. The throttling tests swap the bandwidth clock for a variable they move by hand, open a
// period with measureBandwidthUsage, count bytes into it and then ask for the allowance, the
// wake-up time or the average. The later tests run requests and count the reports that reach
// delegates and blocks. The last one reads a request's error on one thread while another sets it.
class ThrottlingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        now = Clock::time_point(std::chrono::seconds(1000));
        NXHTTPRequest::resetBandwidthForTesting();
        // The lambda reads now through this at every call, so a test moves the limiter's time just
        // by changing the member.
        NXHTTPRequest::setBandwidthClockForTesting([this] { return now; });
    }
    void TearDown() override
    {
        NXHTTPRequest::resetBandwidthForTesting();
        // The installed clock points into this fixture, which is destroyed after the test, so it
        // must be taken out here; a later call would otherwise read a dead object.
        NXHTTPRequest::setBandwidthClockForTesting({});
    }

    Clock::time_point now;
};

} // namespace

TEST_F(ThrottlingTest, AllowanceAndWakeUpFollowTheUseOfThePeriod)
{
    struct Case {
        uint64_t used;
        // Wake-up after the start of the period, in milliseconds, as the measurement sets it
        // and then as the upload allowance does; -1 for none.
        int measuredWakeMs;
        uint64_t allowance;
        int allowanceWakeMs;
    };
    // Limit 1000 bytes per second; the period runs from 1000 s to 1001 s. An overrun of 500
    // bytes is paid for with half a second after the period.
    const Case cases[] = {
        {0, -1, 250, -1},
        {700, -1, 250, -1},
        {900, -1, 100, -1},
        {1000, -1, 0, 1000},
        {1500, 1500, 0, 1000},
    };
    const auto expectWake = [this](int afterMs) {
        const auto wake = NXHTTPRequest::throttleWakeUpTime();
        if (afterMs < 0) {
            EXPECT_FALSE(wake);
        } else {
            ASSERT_TRUE(wake);
            EXPECT_EQ(*wake, now + std::chrono::milliseconds(afterMs));
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        NXHTTPRequest::resetBandwidthForTesting();
        NXHTTPRequest::setMaxBandwidthPerSecond(1000);
        EXPECT_TRUE(NXHTTPRequest::isBandwidthThrottled());
        NXHTTPRequest::measureBandwidthUsage();
        ASSERT_EQ(NXHTTPRequest::bandwidthMeasurementDate(), now + std::chrono::seconds(1));
        NXHTTPRequest::incrementBandwidthUsedInLastSecond(c.used);
        // The clock has not moved, so this second call does not close the period but judges the
        // use so far; only the overrun of the last row gives it a wake-up time.
        NXHTTPRequest::measureBandwidthUsage();
        expectWake(c.measuredWakeMs);
        // Asking for the allowance can itself set the wake-up time, so the value from the
        // measurement has to be checked before this call.
        EXPECT_EQ(NXHTTPRequest::maxUploadReadLength(), c.allowance);
        expectWake(c.allowanceWakeMs);
    }
}

TEST_F(ThrottlingTest, BodyReadsAskForWhatTheLimiterAllows)
{
    const QByteArray data(5000, 'b');
    char buffer[5000];
    struct Case {
        uint64_t limit;
        uint64_t used;
        qsizetype maximum;
        qsizetype expected;
        // After 250 of 1000 bytes 750 are left and the quarter rule gives 250 again; after 900 +
        // 100 nothing is left. Without a limit the allowance is 0 too, so 0 alone does not mean
        // that reading has to stop.
        uint64_t allowanceAfter; // the read counts towards the period
    };
    const Case cases[] = {
        {0, 0, 1000, 1000, 0},      // no limit: exactly the caller's maximum
        {1000, 0, 1000, 250, 250},  // a quarter of the limit per read
        {1000, 0, 100, 100, 250},   // a smaller maximum stands
        {1000, 900, 1000, 100, 0},  // what is left of the period, then nothing
        {1000, 1000, 1000, 1, 0},   // nothing allowed now: one byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        NXHTTPRequest::resetBandwidthForTesting();
        NXHTTPRequest::setMaxBandwidthPerSecond(c.limit);
        NXHTTPRequest::measureBandwidthUsage();
        NXHTTPRequest::incrementBandwidthUsedInLastSecond(c.used);
        auto stream = NXInputStream::inputStreamWithData(data);
        EXPECT_EQ(stream->read(buffer, c.maximum), c.expected);
        EXPECT_EQ(NXHTTPRequest::maxUploadReadLength(), c.allowanceAfter);
    }
}

TEST_F(ThrottlingTest, PeriodsCloseAndAverageTheLastOnes)
{
    NXHTTPRequest::setMaxBandwidthPerSecond(1000);
    NXHTTPRequest::measureBandwidthUsage();
    for (const uint64_t used : {400u, 600u, 800u}) {
        NXHTTPRequest::incrementBandwidthUsedInLastSecond(used);
        // Moving exactly one second reaches the end of the period, and that is enough for the next
        // measurement to close it and track its bytes.
        now += std::chrono::milliseconds(1000);
        NXHTTPRequest::measureBandwidthUsage();
    }
    // Tracked: the empty opening period, then 400, 600 and 800.
    EXPECT_EQ(NXHTTPRequest::averageBandwidthUsedPerSecond(), (0 + 400 + 600 + 800) / 4u);
    // A period without use forgets the history.
    now += std::chrono::milliseconds(1000);
    NXHTTPRequest::measureBandwidthUsage();
    EXPECT_EQ(NXHTTPRequest::averageBandwidthUsedPerSecond(), 0u);

    NXHTTPRequest::setMaxBandwidthPerSecond(0);
    EXPECT_FALSE(NXHTTPRequest::isBandwidthThrottled());
}

TEST(SessionCookies, AddReplacesTheSameCookieAndClearingEmptiesTheStorage)
{
    const QUrl url(QStringLiteral("http://example.com/"));
    NXHTTPCookie first("id", "1");
    first.setDomain(QStringLiteral("example.com"));
    first.setPath(QStringLiteral("/"));
    NXHTTPCookie second = first;
    second.setValue("2");
    NXHTTPCookie other("other", "x");
    other.setDomain(QStringLiteral("example.com"));
    other.setPath(QStringLiteral("/"));

    NXHTTPRequest::addSessionCookie(first);
    NXHTTPRequest::addSessionCookie(other);
    NXHTTPRequest::addSessionCookie(second);
    const QList<NXHTTPCookie> cookies = NXHTTPRequest::sessionCookies();
    ASSERT_EQ(cookies.size(), 2);
    // The replaced cookie goes to the end: adding id, other and id again leaves other first and
    // id=2 second.
    EXPECT_EQ(cookies[0].name(), QByteArray("other"));
    EXPECT_EQ(cookies[1].value(), QByteArray("2"));

    // The cookies are put into the shared jar as well, so the last check can tell that clearing
    // the session list empties that jar too.
    NXCookieStorage::sharedStorage().setCookies(cookies, url);
    ASSERT_EQ(NXCookieStorage::sharedStorage().cookiesForURL(url).size(), 2);
    NXHTTPRequest::setSessionCookies({});
    EXPECT_TRUE(NXHTTPRequest::sessionCookies().isEmpty());
    EXPECT_TRUE(NXCookieStorage::sharedStorage().cookiesForURL(url).isEmpty());
}

TEST(UserAgent, VersionAndShape)
{
    EXPECT_EQ(NXHTTPRequest::userAgentVersion(QStringLiteral("2.1"), QStringLiteral("345")),
              QStringLiteral("2.1 rv:345"));
    EXPECT_EQ(NXHTTPRequest::userAgentVersion(QStringLiteral("2.1"), QStringLiteral("2.1")),
              QStringLiteral("2.1"));
    EXPECT_EQ(NXHTTPRequest::userAgentVersion(QString(), QStringLiteral("345")),
              QStringLiteral("345"));
    EXPECT_EQ(NXHTTPRequest::userAgentVersion(QStringLiteral("2.1"), QString()),
              QStringLiteral("2.1"));

    const QString agent = NXHTTPRequest::defaultUserAgentString();
    static const QRegularExpression shape(
        QStringLiteral("^Brivanta \\S+( rv:\\S+)? \\(X11; Linux \\d+\\.\\d+\\.\\d+; en_US\\)$"));
    EXPECT_TRUE(shape.match(agent).hasMatch()) << qPrintable(agent);
}

TEST(MimeTypes, ByExtensionOfAnExistingFile)
{
    QTemporaryDir folder;
    const auto make = [&folder](const char* name) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    };
    EXPECT_EQ(NXHTTPRequest::mimeTypeForFileAtPath(make("notes.txt")), QStringLiteral("text/plain"));
    EXPECT_EQ(NXHTTPRequest::mimeTypeForFileAtPath(make("page.html")), QStringLiteral("text/html"));
    EXPECT_EQ(NXHTTPRequest::mimeTypeForFileAtPath(make("blob.zzqq")),
              QStringLiteral("application/octet-stream"));
    // A missing file gives a null string, even with a known extension, and not the octet-stream
    // fallback of an unknown one.
    EXPECT_TRUE(NXHTTPRequest::mimeTypeForFileAtPath(folder.filePath(QStringLiteral("none.txt")))
                    .isNull());
}

TEST(RequestThread, EveryAsynchronousRequestRunsOnTheOneThread)
{
    auto first = RecordingRequest::make(QStringLiteral("http://example.com/a"));
    auto second = RecordingRequest::make(QStringLiteral("http://example.org/b"));
    EXPECT_EQ(&NXHTTPRequest::threadForRequest(first.get()),
              &NXHTTPRequest::threadForRequest(second.get()));
    auto delegate = std::make_shared<CountingDelegate>();
    first->setDelegate(delegate);
    second->setDelegate(delegate);
    first->startAsynchronous();
    second->startAsynchronous();
    // Waits for the two finished calls to the delegate as well as for the requests, since the
    // event loop has to run for reports to arrive on this thread.
    ASSERT_TRUE(runEventLoopUntil([&] {
        return first->isFinished() && second->isFinished() && delegate->finished == 2;
    }));
    const std::thread::id requestThread = NXHTTPRequest::threadForRequest().id();
    EXPECT_EQ(first->startThread, requestThread);
    EXPECT_EQ(second->startThread, requestThread);
    EXPECT_NE(requestThread, std::this_thread::get_id());
    EXPECT_EQ(delegate->started, 2);
    // A finished request may still be in the queue for a moment, so either an empty list now or a
    // count that soon reaches 0 will do.
    EXPECT_TRUE(NXHTTPRequest::sharedQueue()->operations().empty()
                || runEventLoopUntil([] { return NXHTTPRequest::sharedQueue()->operationCount() == 0; }));
    EXPECT_EQ(NXHTTPRequest::sharedQueue()->maxConcurrentOperationCount(), 4);
}

TEST(RequestRun, ARequestWithoutAStreamFailsWithCode6AndReportsIt)
{
    // No stream serves this scheme, so nothing reaches the network.
    auto request = NXHTTPRequest::requestWithURL(QUrl(QStringLiteral("gopher://example.com/")));
    auto delegate = std::make_shared<CountingDelegate>();
    int failedBlock = 0;
    request->setDelegate(delegate);
    request->setFailedBlock([&failedBlock] { ++failedBlock; });
    // No event loop is run after this call, so the delegate and the block must both have been told
    // before it returns.
    request->startSynchronous();
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), 6);
    EXPECT_EQ(request->error()->localizedDescription(),
              QStringLiteral("Unable to create read stream"));
    EXPECT_TRUE(request->isFinished());
    EXPECT_FALSE(request->inProgress());
    // Reported on the main thread, which is this one.
    EXPECT_EQ(delegate->failed, 1);
    EXPECT_EQ(delegate->finished, 0);
    EXPECT_EQ(failedBlock, 1);
}

TEST(RequestRun, ClearingDelegatesStopsEveryReport)
{
    auto request = RecordingRequest::make(QStringLiteral("http://example.com/"));
    auto delegate = std::make_shared<CountingDelegate>();
    int blocks = 0;
    request->setDelegate(delegate);
    request->setCompletionBlock([&blocks] { ++blocks; });
    request->setCompletionBlock([&blocks] { blocks += 10; });
    request->setStartedBlock([&blocks] { ++blocks; });
    request->clearDelegatesAndCancel();
    ASSERT_TRUE(runEventLoopUntil([&] { return request->isCancelled(); }));
    // After the cancellation the loop runs for 20 ms more, so a report that was queued late would
    // still show up in the counts.
    runEventLoopFor(20);
    EXPECT_EQ(delegate->failed + delegate->finished + delegate->started, 0);
    EXPECT_EQ(blocks, 0);
    // A block set twice keeps only the second.
    auto again = RecordingRequest::make(QStringLiteral("http://example.com/"));
    again->setCompletionBlock([&blocks] { ++blocks; });
    // The two blocks add different amounts, so the total tells which ran: 10 for the second alone,
    // 11 for both, 1 for the first alone.
    again->setCompletionBlock([&blocks] { blocks += 10; });
    again->startSynchronous();
    EXPECT_EQ(blocks, 10);
}

TEST(RequestRun, ReadingTheErrorWhileAnotherThreadFailsSeesNothingOrTheWholeError)
{
    for (int round = 0; round < 20; ++round) {
        auto request = RecordingRequest::make(QStringLiteral("http://example.com/"));
        std::atomic<bool> stop{false};
        std::atomic<int> seen{0};
        std::thread reader([&] {
            while (!stop) {
                if (NXHTTPErrorPtr error = request->error()) {
                    EXPECT_EQ(error->code(), 2);
                    EXPECT_EQ(error->localizedDescription(),
                              QStringLiteral("The request timed out"));
                    ++seen;
                }
            }
        });
        std::thread failer([&] {
            request->fail(NXHTTPError::requestError(2, QStringLiteral("The request timed out")));
        });
        failer.join();
        // The reader may stop only after it has seen the error at least once; otherwise it could
        // end without having checked anything.
        while (seen == 0)
            std::this_thread::yield();
        stop = true;
        // Both threads use the request and the atomics by reference, so they are joined before the
        // round's variables go out of scope.
        reader.join();
    }
}
