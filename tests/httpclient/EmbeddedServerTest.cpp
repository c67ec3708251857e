// Requests against the project's own HTTP server on loopback: the kept-alive pool as the server
// sees it, downloads under a bandwidth limit, and progress reaching the queue and a progress bar.
#include "EventLoop.h"

#include "httpclient/NXHTTPProgressDelegate.h"
#include "httpclient/NXHTTPRequest.h"
#include "httpclient/NXHTTPRequestDelegate.h"

#include "httpserver/NXHTTPConnection.h"
#include "httpserver/NXHTTPDataResponse.h"
#include "httpserver/NXHTTPServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>

namespace {

// Counts constructed connection objects, which shows how many connections the client really
// opened. It is atomic, so the count holds whichever thread constructs them.
std::atomic<int> connectionsMade{0};

// Files of the document root for GET; a POST is answered "ok".
class CountingConnection : public NXHTTPConnection {
public:
    CountingConnection(std::shared_ptr<NXAsyncSocket> socket, std::shared_ptr<NXHTTPConfig> config)
        : NXHTTPConnection(std::move(socket), std::move(config))
    {
        ++connectionsMade;
    }

protected:
    bool supportsMethod(const QString& method, const QString& path) override
    {
        // POST is accepted for any path, while other methods are left to the base class.
        return method == QLatin1String("POST") || NXHTTPConnection::supportsMethod(method, path);
    }
    std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString& method,
                                                          const QString& path) override
    {
        // The path plays no part here, so a POST gets "ok" even for /up, which is not in the
        // document root.
        if (method == QLatin1String("POST"))
            return std::make_shared<NXHTTPDataResponse>(QByteArrayLiteral("ok"));
        return NXHTTPConnection::httpResponseForMethod(method, path);
    }
};

// Keeps the size of every piece of the reply as the request read it.
class PieceRecorder : public NXHTTPRequestDelegate {
public:
    bool respondsToDidReceiveData() const override { return true; }
    void requestDidReceiveData(NXHTTPRequest&, const QByteArray& data) override
    {
        // Sizes and contents are kept apart, so a test can check both how the reply was cut up and
        // that the pieces join into the original.
        pieces.push_back(data.size());
        bytes += data;
    }
    std::vector<qsizetype> pieces;
    QByteArray bytes;
};

// Sums amounts as a queue keeping its requests' progress does, and records a bar's values.
class ProgressSums : public NXHTTPRequestDelegate, public NXHTTPProgressDelegate {
public:
    // Amounts are signed and simply added, so a negative amount, which takes back bytes counted
    // earlier, lowers the sum.
    void requestDidReceiveBytes(NXHTTPRequest&, int64_t amount) override { received += amount; }
    void requestDidSendBytes(NXHTTPRequest&, int64_t amount) override { sent += amount; }
    void requestIncrementDownloadSizeBy(NXHTTPRequest&, int64_t amount) override
    {
        downloadSize += amount;
    }
    void requestIncrementUploadSizeBy(NXHTTPRequest&, int64_t amount) override
    {
        uploadSize += amount;
    }
    // One class serves both roles: left false it stands for a queue that adds up amounts, and set
    // to true it also acts as a bar that is given values.
    bool showsProgressBar() const override { return bar; }
    void setMaxValue(double value) override { maxValue = value; }
    // The whole series is kept, not just the latest value, so a test can check that the bar does
    // not move backwards.
    void setDoubleValue(double value) override { values.push_back(value); }

    bool bar = false;
    int64_t received = 0, sent = 0, downloadSize = 0, uploadSize = 0;
    double maxValue = 0;
    std::vector<double> values;
};

class EmbeddedServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its folder, file or server.
        ASSERT_TRUE(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("big.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fileBytes());
        // Multiplying by 7 and cutting to a byte runs through all 256 values before repeating,
        // since 7 is odd: 0, 7, 14 and so on to 252, then 3.
        file.close();
        server->setInterface(QStringLiteral("127.0.0.1"));
        server->setDocumentRoot(folder.path());
        // The class is set before the server starts, so the first connection is already counted.
        server->setConnectionClass(NXHTTPServer::connectionClass<CountingConnection>());
        ASSERT_TRUE(server->start());
        connectionsMade = 0;
    }
    void TearDown() override
    {
        // The bandwidth state is static and shared by the requests of the whole process. Without
        // the reset, one test's limit would slow down the tests after it.
        NXHTTPRequest::resetBandwidthForTesting();
        server->stop();
    }

    // The caller's setUp runs after the defaults and can therefore override them. On return the
    // exchange has ended, but reports to delegates may still be waiting for the main thread's
    // event loop, which is why tests run that loop before they check such reports.
    std::shared_ptr<NXHTTPRequest> run(const QString& path,
                                       const std::function<void(NXHTTPRequest&)>& setUp = {})
    {
        auto request = NXHTTPRequest::requestWithURL(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server->listeningPort()).arg(path)));
        request->setUseCookiePersistence(false);
        request->setTimeOutSeconds(10);
        if (setUp)
            setUp(*request);
        request->startSynchronous();
        return request;
    }

    // 24576 bytes, which is one and a half times the 16384 a second allowed in the bandwidth test.
    static constexpr int kFileLength = 24 * 1024;
    static QByteArray fileBytes()
    {
        QByteArray bytes(kFileLength, Qt::Uninitialized);
        for (int index = 0; index < kFileLength; ++index)
            bytes[index] = char(index * 7);
        return bytes;
    }
    QTemporaryDir folder;
    std::shared_ptr<NXHTTPServer> server = std::make_shared<NXHTTPServer>();
};

} // namespace

TEST_F(EmbeddedServerTest, GetsShareOneConnectionAndPostsNeverReuse)
{
    struct Case {
        const char* method;
        int connections;
    };
    for (const Case c : {Case{"GET", 1}, Case{"POST", 2}}) {
        SCOPED_TRACE(c.method);
        // Idle connections are kept between requests, also from an earlier case or test. One left
        // in the pool would serve the first GET here and make the count 0 instead of 1.
        NXHTTPRequest::expirePersistentConnections();
        connectionsMade = 0;
        // The finished requests stay alive during the case, so the second GET has to get the
        // connection while the first request object still exists.
        std::vector<std::shared_ptr<NXHTTPRequest>> done;
        for (int index = 0; index < 2; ++index) {
            done.push_back(run(QStringLiteral("/big.bin"), [&](NXHTTPRequest& r) {
                r.setRequestMethod(QString::fromLatin1(c.method));
                if (QLatin1String(c.method) == QLatin1String("POST"))
                    r.appendPostData("body");
            }));
            ASSERT_FALSE(done.back()->error());
        }
        EXPECT_EQ(connectionsMade, c.connections);
    }
}

TEST_F(EmbeddedServerTest, ALimitCutsReadsToAQuarterOfTheAllowanceAndPausesTheRestToTheNextSecond)
{
    struct Case {
        uint64_t limit;
        qsizetype largestPiece; // at most
        double seconds;         // at least
    };
    // 24 KiB at 16 KiB a second: the second's allowance is used up, then the stream waits.
    for (const Case c : {Case{0, 16384, 0}, Case{16384, 4096, 0.9}}) {
        SCOPED_TRACE(c.limit);
        NXHTTPRequest::resetBandwidthForTesting();
        NXHTTPRequest::setMaxBandwidthPerSecond(c.limit);
        auto recorder = std::make_shared<PieceRecorder>();
        QElapsedTimer timer;
        timer.start();
        auto request = run(QStringLiteral("/big.bin"),
                           [&](NXHTTPRequest& r) { r.setDelegate(recorder); });
        // The time is taken before the event loop runs below, so waiting for the delegate's
        // reports doesn't count as transfer time.
        const double elapsed = double(timer.elapsed()) / 1000;
        ASSERT_FALSE(request->error());
        // Testing for at least the file length ends the wait even if too many bytes come, and the
        // exact comparison below then reports the excess.
        ASSERT_TRUE(runEventLoopUntil([&] {
            return std::accumulate(recorder->pieces.begin(), recorder->pieces.end(),
                                   qsizetype(0))
                >= kFileLength;
        }));
        EXPECT_EQ(std::accumulate(recorder->pieces.begin(), recorder->pieces.end(), qsizetype(0)),
                  kFileLength);
        // Pieces smaller than what each socket read brought: every byte once, in order.
        EXPECT_EQ(recorder->bytes, fileBytes());
        // Dereferencing the maximum needs at least one piece, which the wait above has ensured.
        EXPECT_LE(*std::max_element(recorder->pieces.begin(), recorder->pieces.end()),
                  c.largestPiece);
        EXPECT_GE(elapsed, c.seconds);
    }
}

TEST_F(EmbeddedServerTest, ProgressReachesTheQueueAndTheBarEndsFull)
{
    auto queue = std::make_shared<ProgressSums>();
    auto bar = std::make_shared<ProgressSums>();
    // The queue object keeps the flag false, so of the two only this one asks for bar values.
    bar->bar = true;
    auto download = run(QStringLiteral("/big.bin"), [&](NXHTTPRequest& r) {
        r.setQueue(queue);
        r.setDownloadProgressDelegate(bar);
    });
    ASSERT_FALSE(download->error());
    // This waits for the sum of the amounts, since the run can return before the last of them is
    // delivered.
    ASSERT_TRUE(runEventLoopUntil([&] { return queue->received == kFileLength; }));
    EXPECT_EQ(queue->downloadSize, kFileLength);
    ASSERT_TRUE(runEventLoopUntil([&] { return !bar->values.empty() && bar->values.back() == 1; }));
    // The bar works with fractions: the maximum is 1 and the last value is 1, whatever the file's
    // length.
    EXPECT_EQ(bar->maxValue, 1.0);
    EXPECT_TRUE(std::is_sorted(bar->values.begin(), bar->values.end()));
    // A bar is given the raw byte amounts as well as its fractions.
    EXPECT_EQ(bar->received, kFileLength);

    auto uploadBar = std::make_shared<ProgressSums>();
    uploadBar->bar = true;
    auto upload = run(QStringLiteral("/up"), [&](NXHTTPRequest& r) {
        // The queue keeps its sums from the download. The GET had no body, so its sent sum is
        // still 0 and can be compared with 5000 directly. Its received sum now also grows by this
        // reply and is not checked again.
        r.setQueue(queue);
        r.setUploadProgressDelegate(uploadBar);
        // No method is set: adding a body is enough to make this a POST, as the reply "ok" below
        // confirms.
        r.appendPostData(QByteArray(5000, 'u'));
    });
    ASSERT_FALSE(upload->error());
    EXPECT_EQ(upload->responseData(), QByteArray("ok"));
    ASSERT_TRUE(runEventLoopUntil([&] { return queue->sent == 5000; }));
    EXPECT_EQ(queue->uploadSize, 5000);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return !uploadBar->values.empty() && uploadBar->values.back() == 1; }));
}
