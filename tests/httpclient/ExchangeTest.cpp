// One request against canned replies: status, body, cookies and charset; compressed bodies;
// redirects with what they keep and drop; bounds on bodies; malformed and cut replies.
#include "RecordingRequest.h"
#include "ScriptedStream.h"

#include "EventLoop.h"

#include "httpclient/NXCookieStorage.h"
#include "httpclient/NXDataCompressor.h"

#include <gtest/gtest.h>

namespace {

// Each line in headers must bring its own line end, because Content-Length follows directly. The
// length is computed from the body: "done" gives 4. Tests that need a wrong or missing length
// write the reply by hand.
QByteArray reply(const QByteArray& status, const QByteArray& headers, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray gzip(const QByteArray& data)
{
    // A failed compression yields an empty body, which then shows up as a failed comparison in the
    // tests.
    return NXDataCompressor::compressData(data, nullptr).value_or(QByteArray());
}

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cookie storage is shared by the whole process, so a cookie left by an earlier test
        // could otherwise be sent or counted here.
        NXCookieStorage::sharedStorage().removeAllCookies();
        script = std::make_shared<Script>();
    }
    // The script is read at the time of the call, so a test that puts a new one in place affects
    // the runs after that. setUp has to run before the start, because startSynchronous returns
    // only after the run has ended.
    std::shared_ptr<ScriptedRequest> run(const QString& url,
                                         const std::function<void(NXHTTPRequest&)>& setUp = {})
    {
        auto request = ScriptedRequest::make(url, script);
        if (setUp)
            setUp(*request);
        request->startSynchronous();
        return request;
    }
    QByteArray sentHead(int index)
    {
        // Heads are recorded by the run, possibly on another thread, hence the lock. An index
        // beyond the recorded heads gives an empty array instead of reading past the end.
        std::lock_guard guard(script->lock);
        return index < script->heads.size() ? script->heads[index] : QByteArray();
    }

    std::shared_ptr<Script> script;
};

} // namespace

TEST_F(ExchangeTest, AReplyGivesStatusBodyCookiesAndCharset)
{
    // The body is 6 bytes, and the two pairs c3 bc and c3 9f are one character each in UTF-8, so
    // the announced charset has to turn them into 4 characters.
    script->replies.push_back(reply("200 OK",
                                    "Content-Type: text/plain; charset=utf-8\r\n"
                                    "Set-Cookie: JSESSIONID=abc; Path=/\r\n",
                                    "gr\xc3\xbc\xc3\x9f"));
    // With persistence off, the cookie is still parsed for this request but must not reach the
    // shared storage. Both halves are checked below.
    auto request = run(QStringLiteral("http://example.com/sync/sync.begin?x=1"),
                       [](NXHTTPRequest& r) { r.setUseCookiePersistence(false); });
    ASSERT_FALSE(request->error()) << qPrintable(request->error()->localizedDescription());
    EXPECT_EQ(request->responseStatusCode(), 200);
    // The status message is the complete status line, not just the reason phrase.
    EXPECT_EQ(request->responseStatusMessage(), QStringLiteral("HTTP/1.1 200 OK"));
    EXPECT_EQ(request->responseString(), QStringLiteral("grüß"));
    ASSERT_EQ(request->responseCookies().size(), 1);
    EXPECT_EQ(request->responseCookies()[0].value(), QByteArray("abc"));
    EXPECT_TRUE(NXCookieStorage::sharedStorage().allCookies().isEmpty());
    const QByteArray head = sentHead(0);
    // The query stays in the request line, and Host carries no port because the URL uses the
    // default one.
    EXPECT_TRUE(head.startsWith("GET /sync/sync.begin?x=1 HTTP/1.1\r\nHost: example.com\r\n"));
    EXPECT_TRUE(head.contains("\r\nAccept-Encoding: gzip\r\n"));
    EXPECT_TRUE(head.endsWith("\r\n\r\n"));
}

TEST_F(ExchangeTest, ErrorStatusesFinishWithTheirBodies)
{
    // A status of 404 or 500 is a completed exchange: error() stays empty and the caller has to
    // look at the status code. The script is not renewed, since each round adds one reply and uses
    // it up.
    for (const QByteArray status : {"404 Not Found", "500 Internal Server Error"}) {
        SCOPED_TRACE(status.toStdString());
        script->replies.push_back(reply(status, "", "the error page"));
        auto request = run(QStringLiteral("http://example.com/"));
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->responseStatusCode(), status.left(3).toInt());
        EXPECT_EQ(request->responseData(), QByteArray("the error page"));
    }
}

TEST_F(ExchangeTest, CompressedBodiesDecodeDeferredOrOnReceipt)
{
    const QByteArray text = QByteArray("<rsp stat=\"ok\"/>").repeated(500);
    const QByteArray packed = gzip(text);
    QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: "
                         "chunked\r\n\r\n";
    // Each chunk carries up to 100 compressed bytes after its size in hexadecimal, so a full one
    // is announced as 64. mid() clips the last one at the end of the data, and its size is taken
    // after the clipping.
    for (qsizetype i = 0; i < packed.size(); i += 100)
        chunked += QByteArray::number(packed.mid(i, 100).size(), 16) + "\r\n" + packed.mid(i, 100)
                   + "\r\n";
    // The chunk of size zero ends the body. There is no Content-Length to end it otherwise.
    chunked += "0\r\n\r\n";
    for (const bool deferred : {true, false}) {
        for (const QByteArray& bytes :
             {reply("200 OK", "Content-Encoding: gzip\r\n", packed), chunked}) {
            SCOPED_TRACE(deferred);
            script->replies.push_back(bytes);
            auto request = run(QStringLiteral("http://example.com/"), [deferred](NXHTTPRequest& r) {
                r.setShouldWaitToInflateCompressedResponses(deferred);
            });
            ASSERT_FALSE(request->error());
            EXPECT_EQ(request->responseData(), text);
            // Raw data is what was stored on receipt. Deferred decoding leaves it compressed,
            // while decoding on receipt stores the 8000 decoded bytes, so there the raw size
            // equals that of the text.
            EXPECT_EQ(request->rawResponseData().size(), deferred ? packed.size() : text.size());
        }
    }
}

TEST_F(ExchangeTest, RedirectsChangeMethodAndHeadersByStatus)
{
    struct Case {
        const char* status;
        bool rfc2616;
        const char* secondMethod;
        bool bodyKept;
    };
    // The first and last rows share the status 302 and differ in the flag: by default a POST turns
    // into a GET, and with RFC 2616 behaviour it stays a POST. 303 gives a GET even with the flag
    // set, and 307 keeps the method without it.
    const Case cases[] = {
        {"302 Found", false, "GET", false},
        {"301 Moved Permanently", false, "GET", false},
        {"303 See Other", true, "GET", false},
        {"307 Temporary Redirect", false, "POST", true},
        {"302 Found", true, "POST", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A new script for each case makes index 1 mean the second request of this case, not of
        // the whole test.
        script = std::make_shared<Script>();
        script->replies.push_back(reply(c.status, "Location: /next\r\n", ""));
        script->replies.push_back(reply("200 OK", "", "done"));
        auto request = run(QStringLiteral("http://example.com/first"), [&](NXHTTPRequest& r) {
            r.setRequestMethod(QStringLiteral("POST"));
            r.appendPostData("payload");
            r.addRequestHeader(QStringLiteral("Accept"), QStringLiteral("text/xml"));
            r.addRequestHeader(QStringLiteral("X-Custom"), QStringLiteral("1"));
            r.setShouldUseRFC2616RedirectBehaviour(c.rfc2616);
        });
        ASSERT_FALSE(request->error());
        EXPECT_EQ(request->responseData(), QByteArray("done"));
        // The relative Location is resolved against the first URL. url() follows the redirect,
        // while originalURL() keeps the starting point.
        EXPECT_EQ(request->url(), QUrl(QStringLiteral("http://example.com/next")));
        EXPECT_EQ(request->originalURL(), QUrl(QStringLiteral("http://example.com/first")));
        const QByteArray second = sentHead(1);
        EXPECT_TRUE(second.startsWith(QByteArray(c.secondMethod) + " /next HTTP/1.1"));
        // The default user agent can be null, and then no such header is expected.
        EXPECT_TRUE(second.contains("\r\nUser-Agent: ") || NXHTTPRequest::defaultUserAgentString().isNull());
        EXPECT_TRUE(second.contains("\r\nAccept: text/xml\r\n"));
        // The custom header shares the body's fate: it is dropped when the request turns into a
        // GET. Accept and User-Agent survive in both cases.
        EXPECT_EQ(second.contains("\r\nX-Custom: 1\r\n"), c.bodyKept);
        EXPECT_EQ(script->bodies[1], c.bodyKept ? QByteArray("payload") : QByteArray());
    }
}

TEST_F(ExchangeTest, FiveRedirectsAreFollowedAndTheSixthFails)
{
    for (const int redirects : {5, 6}) {
        SCOPED_TRACE(redirects);
        script = std::make_shared<Script>();
        // Replies point to /r0, /r1 and so on, with a final 200 after them. Five redirects make
        // six requests in total. With six redirects, the sixth redirect reply ends the run and the
        // 200 stays unused, so the next case couldn't share this script.
        for (int i = 0; i < redirects; ++i)
            script->replies.push_back(
                reply("302 Found", "Location: /r" + QByteArray::number(i) + "\r\n", ""));
        script->replies.push_back(reply("200 OK", "", "end"));
        auto request = run(QStringLiteral("http://example.com/"));
        if (redirects == 5) {
            EXPECT_FALSE(request->error());
            EXPECT_EQ(request->responseData(), QByteArray("end"));
        } else {
            ASSERT_TRUE(request->error());
            EXPECT_EQ(request->error()->code(), 9);
            EXPECT_EQ(request->error()->localizedDescription(),
                      QStringLiteral("The request failed because it redirected too many times"));
        }
    }
}

TEST_F(ExchangeTest, CredentialsAndCookiesStayWithTheirOrigin)
{
    struct Case {
        const char* status;
        const char* location;
        bool sentAgain;
    };
    // The origin includes the port as well as the host, so example.com:8080 counts as foreign. A
    // 307 keeps the request's headers on the same origin, which leaves the change of origin as the
    // reason for dropping them in the second and third rows. The last row checks the same for a
    // 302.
    const Case cases[] = {
        {"307 Temporary Redirect", "/same", true},
        {"307 Temporary Redirect", "http://other.example.org/", false},
        {"307 Temporary Redirect", "http://example.com:8080/", false},
        {"302 Found", "http://other.example.org/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        script = std::make_shared<Script>();
        script->replies.push_back(
            reply(c.status, QByteArray("Location: ") + c.location + "\r\n", ""));
        script->replies.push_back(reply("200 OK", "", ""));
        auto request = run(QStringLiteral("http://example.com/"), [](NXHTTPRequest& r) {
            r.setUseCookiePersistence(false);
            r.setUsername(QStringLiteral("anna"));
            r.setPassword(QStringLiteral("secret"));
            // Choosing Basic up front sends the credentials with the first request, without
            // waiting for a challenge. Otherwise there would be no header whose repetition could
            // be checked.
            r.setAuthenticationScheme(NXHTTPRequest::BasicAuthenticationScheme);
            // This cookie is set by hand and persistence is off, so the shared storage plays no
            // part in whether it is sent again.
            r.addRequestHeader(QStringLiteral("Cookie"), QStringLiteral("session=1"));
        });
        ASSERT_FALSE(request->error());
        EXPECT_TRUE(sentHead(0).contains("\r\nAuthorization: Basic "));
        const QByteArray second = sentHead(1);
        EXPECT_EQ(second.contains("\r\nAuthorization: "), c.sentAgain) << second.constData();
        EXPECT_EQ(second.contains("\r\nCookie: session=1"), c.sentAgain);
    }
}

TEST_F(ExchangeTest, BodiesBeyondTheBoundFailWithCode1InEveryDecodingMode)
{
    // 4 MiB and 80 MiB of one byte: a few kilobytes each once compressed.
    const QByteArray bomb = gzip(QByteArray(4 * 1024 * 1024, 'a'));
    const QByteArray bigBomb = gzip(QByteArray(80 * 1024 * 1024, 'a'));
    // What travels stays below 200 KiB, so a failure under the default bound must come from
    // counting decoded bytes, not received ones.
    ASSERT_LT(bigBomb.size(), 200 * 1024);
    // For this test to hold, the default has to lie below 80 MiB, where the large body fails, and
    // at or above 4 MiB, which the last loop reads completely.
    const uint64_t byDefault = NXHTTPRequest::kDefaultMaximumResponseBodyLength;
    struct Case {
        const char* what;
        QByteArray bytes;
        bool deferred;
        uint64_t bound; // 0: the default
    };
    // The deferred case uses 100000 rather than 4096 because the compressed data alone takes a few
    // kilobytes. The larger bound lets it arrive whole, so the failure comes from the later
    // decoding.
    const Case cases[] = {
        {"plain", reply("200 OK", "", QByteArray(5000, 'x')), true, 4096},
        {"inflated on receipt", reply("200 OK", "Content-Encoding: gzip\r\n", bomb), false, 4096},
        {"inflated later", reply("200 OK", "Content-Encoding: gzip\r\n", bomb), true, 100000},
        {"default bound, on receipt", reply("200 OK", "Content-Encoding: gzip\r\n", bigBomb),
         false, 0},
        {"default bound, later", reply("200 OK", "Content-Encoding: gzip\r\n", bigBomb), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script->replies.push_back(c.bytes);
        auto request = run(QStringLiteral("http://example.com/"), [&](NXHTTPRequest& r) {
            // Here 0 means that the setter is not called and the default stays. That differs from
            // passing 0 to the setter, which switches the bound off.
            if (c.bound != 0)
                r.setMaximumResponseBodyLength(c.bound);
            r.setShouldWaitToInflateCompressedResponses(c.deferred);
        });
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), 1);
        const uint64_t bound = c.bound != 0 ? c.bound : byDefault;
        // Code 1 also stands for a broken connection. The bound in the message tells the two
        // failures apart.
        EXPECT_TRUE(request->error()->localizedDescription().contains(QString::number(bound)));
    }
    // Within the bound both modes read the whole body.
    for (const bool deferred : {false, true}) {
        // The small body is 4194304 bytes once decoded, and no bound is set here, so the default
        // applies.
        script->replies.push_back(reply("200 OK", "Content-Encoding: gzip\r\n", bomb));
        auto request = run(QStringLiteral("http://example.com/"), [&](NXHTTPRequest& r) {
            r.setShouldWaitToInflateCompressedResponses(deferred);
        });
        ASSERT_FALSE(request->error()) << deferred;
        EXPECT_EQ(request->responseData().size(), 4 * 1024 * 1024);
    }
}

TEST_F(ExchangeTest, MalformedOrCutRepliesFailWithCode1)
{
    // The hexadecimal length is refused although 0x10 would match the 16 bytes that follow, so its
    // form alone is the reason. The others are 9 bytes of an announced 100, text without a status
    // line, and a stream that ends without a byte.
    for (const QByteArray& bytes :
         {QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n0123456789abcdef"),
          QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"),
          QByteArray("garbage that is no reply"), QByteArray()}) {
        SCOPED_TRACE(bytes.toStdString());
        script->replies.push_back(bytes);
        auto request = run(QStringLiteral("http://example.com/"));
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), 1);
        EXPECT_EQ(request->error()->localizedDescription(),
                  QStringLiteral("A connection failure occurred"));
    }
}

// The body's room is taken from the announced length at its first piece: a head that announces
// far more than comes (or than memory holds) must still end as a cut reply, bound or none.
TEST_F(ExchangeTest, AnAnnouncedLengthFarBeyondWhatComesEndsAsACutReply)
{
    // 0 switches the bound off, and the other two lie far below the announced 99999999999. Code 1
    // covers a cut reply and a body beyond the bound alike, so one check serves the three runs.
    for (const uint64_t bound : {uint64_t(0), uint64_t(4096), uint64_t(200) * 1024 * 1024}) {
        SCOPED_TRACE(bound);
        script->replies.push_back(
            QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nonly this"));
        auto request = run(QStringLiteral("http://example.com/"), [&](NXHTTPRequest& r) {
            r.setMaximumResponseBodyLength(bound);
        });
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), 1);
    }
}

TEST_F(ExchangeTest, AChallengeWithoutCredentialsFailsWithCode3)
{
    // One reply is enough: with no credentials to offer, the request gives up instead of asking
    // again.
    script->replies.push_back(reply("401 Unauthorized", "WWW-Authenticate: Basic realm=x\r\n", ""));
    auto request = run(QStringLiteral("http://example.com/"));
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), 3);
}

TEST_F(ExchangeTest, CancellingFromAnotherThreadEndsAWaitingRun)
{
    // The stream stays open after its last byte, so the run waits for the missing 96 of 100 bytes
    // instead of seeing a cut reply.
    script->holdOpen = true;
    script->replies.push_back("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
    auto request = ScriptedRequest::make(QStringLiteral("http://example.com/"), script);
    std::atomic<int> reports{0};
    request->setFailedBlock([&reports] { ++reports; });
    // The thread holds its own reference to the request. It waits for the headers before
    // cancelling, so the cancellation meets a run that is under way and waiting for the body.
    std::thread canceller([request] {
        while (request->responseHeaders().isEmpty())
            std::this_thread::yield();
        request->clearDelegatesAndCancel();
    });
    request->startSynchronous();
    // The join has to come before the checks, so that clearDelegatesAndCancel() has returned and
    // the thread no longer touches the request.
    canceller.join();
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), 4);
    EXPECT_EQ(request->error()->localizedDescription(), QStringLiteral("The request was cancelled"));
    EXPECT_TRUE(request->isCancelled());
    // The blocks went with the delegates, so the failure reached no one.
    EXPECT_EQ(reports, 0);
    // A later cancel changes nothing.
    request->cancel();
    EXPECT_EQ(request->error()->code(), 4);
}

TEST_F(ExchangeTest, AsynchronousRequestsFinishOnTheQueueAndReportOnTheMainThread)
{
    // One delegate serves the six requests, so its counters are totals over them.
    auto delegate = std::make_shared<CountingDelegate>();
    std::vector<std::shared_ptr<ScriptedRequest>> requests;
    // All replies are in place before the first request runs and reads them on its thread.
    for (int i = 0; i < 6; ++i)
        script->replies.push_back(reply("200 OK", "Connection: keep-alive\r\n", "body"));
    for (int i = 0; i < 6; ++i) {
        auto request = ScriptedRequest::make(QStringLiteral("http://example.com/"), script);
        request->setDelegate(delegate);
        request->startAsynchronous();
        requests.push_back(request);
    }
    // The requests are started without waiting, and their reports need this thread's event loop.
    // The objects are examined after the last finish report.
    ASSERT_TRUE(runEventLoopUntil([&] { return delegate->finished == 6; }, 20000));
    for (const auto& request : requests) {
        EXPECT_TRUE(request->isFinished());
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->responseData(), QByteArray("body"));
        // Reuse is possible here because the reply asks for keep-alive and its body was read to
        // the announced length.
        EXPECT_TRUE(request->connectionCanBeReused());
    }
    EXPECT_EQ(delegate->started, 6);
    EXPECT_EQ(delegate->failed, 0);
}

TEST_F(ExchangeTest, ASilentServerTimesOutAfterItsRetries)
{
    struct Case {
        double timeout;
        int retries;
        int streams;
    };
    // The number of streams is one more than the number of retries. With two retries, three tries
    // of 0.3 s each must take at least 0.9 s together.
    for (const Case c : {Case{0.3, 0, 1}, Case{0.3, 2, 3}}) {
        SCOPED_TRACE(c.retries);
        script = std::make_shared<Script>();
        script->holdOpen = true;
        // Each try uses up one reply. It stops after 4 of 10 bytes, and holdOpen turns that into
        // silence rather than a cut reply.
        for (int i = 0; i < c.streams; ++i)
            script->replies.push_back("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nslow");
        const auto started = std::chrono::steady_clock::now();
        auto request = run(QStringLiteral("http://example.com/"), [&c](NXHTTPRequest& r) {
            r.setTimeOutSeconds(c.timeout);
            r.setNumberOfTimesToRetryOnTimeout(c.retries);
        });
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), 2);
        EXPECT_EQ(request->error()->localizedDescription(), QStringLiteral("The request timed out"));
        // One recorded head for each try shows that the request was really sent again.
        EXPECT_EQ(script->heads.size(), c.streams);
        EXPECT_EQ(request->retryCount(), c.retries);
        // The time is checked from below only, since a loaded machine can make the run longer but
        // not shorter.
        EXPECT_GE(elapsed, c.timeout * c.streams);
    }
}

TEST_F(ExchangeTest, ARetryTakesTheSentBodyBackBeforeSendingItAgain)
{
    script->holdOpen = true;
    // Both tries stall in the same way, so the run ends with a time-out after the body has gone
    // out twice.
    for (int i = 0; i < 2; ++i)
        script->replies.push_back("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nslow");
    // The mutex covers amounts, which the block fills and the test reads. Both are declared before
    // the request, so they outlive it and the block it holds.
    std::mutex lock;
    std::vector<int64_t> amounts;
    auto request = run(QStringLiteral("http://example.com/"), [&](NXHTTPRequest& r) {
        r.appendPostData("0123456789");
        // Sent bytes are counted by the 0.25 s status check; a time-out of several check
        // periods lets a loaded machine's late check still count them before the try ends.
        r.setTimeOutSeconds(0.8);
        r.setNumberOfTimesToRetryOnTimeout(1);
        r.setBytesSentBlock([&](int64_t amount, int64_t) {
            std::lock_guard guard(lock);
            amounts.push_back(amount);
        });
    });
    ASSERT_TRUE(request->error());
    // The run has returned by now, but reports may still be waiting for the event loop. Three are
    // expected, so the wait ends at the third.
    EXPECT_TRUE(runEventLoopUntil([&] {
        std::lock_guard guard(lock);
        return amounts.size() >= 3;
    }));
    std::lock_guard guard(lock);
    // The second report takes back what the first try sent before the retry counts it again: 10 -
    // 10 + 10 leaves 10, the length of the body sent once.
    EXPECT_EQ(amounts, (std::vector<int64_t>{10, -10, 10}));
}

TEST_F(ExchangeTest, ProgressAddsUpToTheBodyOrIsOneStepWithoutALength)
{
    struct Receiver : NXHTTPProgressDelegate {
        std::atomic<int64_t> received{0};
        std::atomic<int64_t> expected{0};
        std::atomic<int> steps{0};
        void requestDidReceiveBytes(NXHTTPRequest&, int64_t amount) override
        {
            received += amount;
            ++steps;
        }
        void requestIncrementDownloadSizeBy(NXHTTPRequest&, int64_t amount) override
        {
            expected += amount;
        }
    };
    struct Case {
        QByteArray bytes;
        int64_t received;
        int64_t expected;
    };
    const QByteArray body(3000, 'p');
    // The HTTP/1.0 reply names no length, so its body ends when the stream does and no total is
    // known beforehand. Progress is then reported as 1 of 1 instead of 3000 of 3000.
    const Case cases[] = {
        {reply("200 OK", "", body), 3000, 3000},
        {"HTTP/1.0 200 OK\r\n\r\n" + body, 1, 1},
    };
    for (const Case& c : cases) {
        script->replies.push_back(c.bytes);
        auto receiver = std::make_shared<Receiver>();
        int64_t sentInBlock = 0;
        auto request = run(QStringLiteral("http://example.com/"), [&](NXHTTPRequest& r) {
            r.setDownloadProgressDelegate(receiver);
            // The 10-byte body gives the upload something to report, so both directions are
            // checked in one exchange.
            r.appendPostData("0123456789");
            r.setBytesSentBlock([&sentInBlock](int64_t amount, int64_t) { sentInBlock += amount; });
        });
        ASSERT_FALSE(request->error());
        // Reports reach the main thread, which is this one, through its event loop.
        ASSERT_TRUE(runEventLoopUntil([&] { return receiver->received == c.received; }))
            << c.received << " got " << receiver->received << " expected size " << receiver->expected;
        EXPECT_EQ(receiver->expected, c.expected);
        // Without accurate progress the upload is one step as well.
        const int64_t sent = c.received == 1 ? 1 : 10;
        EXPECT_TRUE(runEventLoopUntil([&] { return sentInBlock == sent; }));
        if (c.received == 1) {
            // A sum of 1 alone could hide amounts that cancel out, so the number of calls is
            // checked too.
            EXPECT_EQ(receiver->steps, 1);
        }
    }
}

// Every kind of receiver hears of a finished exchange on the main thread; an exchange with none
// (a sync run's thousands) posts nothing there, so the main thread is not woken for it.
TEST_F(ExchangeTest, EachReceiverHearsOnTheMainThreadAndAnExchangeWithNoneLeavesItAlone)
{
    // Counts the calls handed to the main thread through the application object.
    struct PostCounter : QObject {
        std::atomic<int> posted{0};
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Qt delivers queued calls as MetaCall events. Returning false below lets each event
            // go on to its receiver, so counting changes nothing.
            if (event->type() == QEvent::MetaCall)
                ++posted;
            return false;
        }
    };
    struct Progress : NXHTTPProgressDelegate {
        std::atomic<int64_t> received{0};
        void requestDidReceiveBytes(NXHTTPRequest&, int64_t amount) override { received += amount; }
    };
    struct Heard {
        std::atomic<int> count{0};
    };
    struct Case {
        const char* receiver;
        // Gives the request its receiver; answers how to tell it heard.
        std::function<std::function<bool()>(NXHTTPRequest&)> give;
    };
    // The case without a receiver comes first, so late reports from the other cases can't be taken
    // for its own.
    const Case cases[] = {
        {"none", [](NXHTTPRequest&) { return std::function<bool()>(); }},
        {"delegate",
         [](NXHTTPRequest& r) {
             auto delegate = std::make_shared<CountingDelegate>();
             r.setDelegate(delegate);
             // The request holds its delegate weakly: the check keeps it.
             return std::function<bool()>(
                 [delegate] { return delegate->started == 1 && delegate->finished == 1; });
         }},
        {"completion block",
         [](NXHTTPRequest& r) {
             // The counter is shared by the block and the check, so it lives as long as either of
             // them does.
             auto heard = std::make_shared<Heard>();
             r.setCompletionBlock([heard] { ++heard->count; });
             return std::function<bool()>([heard] { return heard->count == 1; });
         }},
        {"headers block",
         [](NXHTTPRequest& r) {
             auto heard = std::make_shared<Heard>();
             r.setHeadersReceivedBlock([heard](const NXHTTPHeaders&) { ++heard->count; });
             return std::function<bool()>([heard] { return heard->count == 1; });
         }},
        {"bytes-received block",
         [](NXHTTPRequest& r) {
             auto heard = std::make_shared<Heard>();
             // The amounts are added up, so the check holds whether the 4 bytes of "body" arrive
             // in one piece or several.
             r.setBytesReceivedBlock([heard](int64_t amount, int64_t) { heard->count += int(amount); });
             return std::function<bool()>([heard] { return heard->count == 4; });
         }},
        {"download progress delegate",
         [](NXHTTPRequest& r) {
             auto progress = std::make_shared<Progress>();
             r.setDownloadProgressDelegate(progress);
             return std::function<bool()>([progress] { return progress->received == 4; });
         }},
    };
    PostCounter counter;
    // A filter on the application object sees the events of other main-thread objects too,
    // whichever of them a call is addressed to.
    QCoreApplication::instance()->installEventFilter(&counter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.receiver);
        script->replies.push_back(reply("200 OK", "", "body"));
        std::function<bool()> heard;
        // setUp runs before the start, so heard is already filled in when the exchange begins.
        auto request = run(QStringLiteral("http://example.com/"),
                           [&](NXHTTPRequest& r) { heard = c.give(r); });
        ASSERT_FALSE(request->error());
        // An empty function marks the case without a receiver, which goes on to the count below.
        // The others have to hear within the wait.
        if (heard) {
            EXPECT_TRUE(runEventLoopUntil(heard));
            continue;
        }
        // Calls posted during the run are counted when the loop below delivers them, so clearing
        // the counter now does not lose them.
        counter.posted = 0;
        // The request is released before the loop runs, so a call posted by its destruction would
        // be counted as well.
        request.reset();
        runEventLoopFor(50);
        EXPECT_EQ(counter.posted, 0);
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

// Work given for a run's end is done once, by whatever ends the run (a whole reply, a cut one,
// a cancellation), and is seen done by the caller as soon as its wait for the end returns.
TEST_F(ExchangeTest, WorkForTheEndIsDoneOnceBeforeTheWaiterWakes)
{
    struct Case {
        const char* what;
        QByteArray reply;
        bool holdOpen; // the reply never ends: the run is cancelled
        bool fails;
    };
    // The cut reply brings 4 of 10 bytes. The cancelled one brings a head and no body, and its
    // stream stays open so that nothing but the cancellation ends it before a time-out.
    const Case cases[] = {
        {"a whole reply", reply("200 OK", "", "body"), false, false},
        {"a cut reply", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nbody", false, true},
        {"cancelled", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script->replies.push_back(c.reply);
        script->holdOpen = c.holdOpen;
        auto request = ScriptedRequest::make(QStringLiteral("http://example.com/"), script);
        std::atomic<int> done{0};
        std::atomic<bool> sawError{false};
        std::atomic<bool> sawBody{false};
        // The error and the body are read inside the work itself, which shows that the outcome is
        // settled before the work runs. The counter is raised last, once both results are
        // recorded.
        request->setWhenEnded([&](NXHTTPRequest& ended) {
            sawError = bool(ended.error());
            sawBody = ended.responseData() == "body";
            ++done;
        });
        // Starting and waiting are separate steps here, which leaves room to cancel in between.
        // The cancellation may meet the run before or after the head has arrived, and the expected
        // result is the same.
        request->beginSynchronous();
        if (c.holdOpen)
            request->cancel();
        request->waitUntilEnded();
        // The count is checked before any event loop runs, so the work cannot depend on the main
        // thread delivering it.
        EXPECT_EQ(done.load(), 1);
        EXPECT_EQ(sawError.load(), c.fails);
        if (!c.fails) {
            EXPECT_TRUE(sawBody.load());
        }
        EXPECT_EQ(bool(request->error()), c.fails);
        // The request must go while the captured counters still exist, because its work refers to
        // them. Its destruction and the short loop after it give a second call the chance to show,
        // and the count must still be 1.
        request.reset();
        runEventLoopFor(20);
        EXPECT_EQ(done.load(), 1);
    }
    script->holdOpen = false;
}
