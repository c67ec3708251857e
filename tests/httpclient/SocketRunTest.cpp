// Requests over real sockets against a loopback server: the kept-alive connection pool, a dropped
// kept-alive connection, TLS with a certificate authority made by the test, and curl as the
// reference for decoding replies.
#include "LoopbackHTTPServer.h"
#include "TestCertificates.h"

#include "EventLoop.h"

#include "httpclient/NXCookieStorage.h"
#include "httpclient/NXDataCompressor.h"
#include "httpclient/NXHTTPRequest.h"
#include "httpclient/NXSocketHTTPStream.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Reply = LoopbackHTTPServer::Reply;
using Request = LoopbackHTTPServer::Request;

// The plain answer of most servers here. The arguments of reply() are the status, any extra header
// lines, each with its line ending, and the body.
Reply hello(const Request&)
{
    return {LoopbackHTTPServer::reply("200 OK", "", "hello")};
}

// Runs one GET to its end and returns the finished request, failed or not; the caller checks
// error(). `setUp` is applied after the defaults and just before the start, so it can override
// them and even turn the request into a POST.
std::shared_ptr<NXHTTPRequest> get(const QString& url,
                                   const std::function<void(NXHTTPRequest&)>& setUp = {})
{
    auto request = NXHTTPRequest::requestWithURL(QUrl(url));
    // Keeps cookies from one test out of the requests of another.
    request->setUseCookiePersistence(false);
    // Bounds the wait, so a server that does not answer fails the test instead of hanging it.
    request->setTimeOutSeconds(10);
    if (setUp)
        setUp(*request);
    request->startSynchronous();
    return request;
}

// Text for a failed assertion. The underlying error is added where there is one, because the outer
// description alone may not name the cause in the socket or in TLS.
std::string describe(const std::shared_ptr<NXHTTPRequest>& request)
{
    const NXHTTPErrorPtr error = request->error();
    if (!error)
        return "no error";
    QString text = error->localizedDescription();
    if (error->underlyingError())
        text += QStringLiteral(" / ") + error->underlyingError()->localizedDescription() + ' '
                + error->underlyingError()->localizedFailureReason();
    return text.toStdString();
}

} // namespace

TEST(SocketRunTest, SequentialRequestsShareOneKeptAliveConnection)
{
    auto server = LoopbackHTTPServer::start(hello);
    ASSERT_TRUE(server);
    // The counter covers the whole process and other tests raise it too, so only the difference
    // from this value means anything.
    const uint64_t opened = NXSocketHTTPStream::connectionsOpened();
    auto first = get(server->url(QStringLiteral("/a")));
    auto second = get(server->url(QStringLiteral("/b")));
    ASSERT_FALSE(first->error()) << describe(first);
    ASSERT_FALSE(second->error()) << describe(second);
    EXPECT_EQ(second->responseData(), QByteArray("hello"));
    // The same connection is checked from three sides: the ID that the requests report, the
    // connections the server accepted and the sockets the client opened.
    EXPECT_EQ(first->connectionID(), second->connectionID());
    EXPECT_EQ(server->connectionCount(), 1);
    EXPECT_EQ(NXSocketHTTPStream::connectionsOpened() - opened, 1u);
    EXPECT_EQ(server->requests().size(), 2u);
    EXPECT_TRUE(server->requests()[1].head.startsWith("GET /b HTTP/1.1\r\n"));

    // Another port is another connection.
    auto other = LoopbackHTTPServer::start(hello);
    // The first connection is idle in the pool at this point, so a pool that ignored the port
    // would hand it out here.
    auto third = get(other->url());
    ASSERT_FALSE(third->error()) << describe(third);
    EXPECT_NE(third->connectionID(), first->connectionID());
    EXPECT_EQ(other->connectionCount(), 1);
}

TEST(SocketRunTest, ConcurrentRequestsGetConnectionsOfTheirOwn)
{
    auto server = LoopbackHTTPServer::start(hello);
    // No reply leaves before both requests have arrived. Without this the first could finish early
    // and give its connection back, and the second would rightly reuse it.
    server->holdRepliesUntil(2); // both requests are in flight at once
    std::shared_ptr<NXHTTPRequest> results[2];
    // Each thread writes only its own element, and the array is read after both joins, so it needs
    // no lock.
    std::thread a([&] { results[0] = get(server->url()); });
    std::thread b([&] { results[1] = get(server->url()); });
    a.join();
    b.join();
    ASSERT_FALSE(results[0]->error()) << describe(results[0]);
    ASSERT_FALSE(results[1]->error()) << describe(results[1]);
    EXPECT_NE(results[0]->connectionID(), results[1]->connectionID());
    EXPECT_EQ(server->connectionCount(), 2);
}

TEST(SocketRunTest, ExpiredIdleConnectionClosesAtTheNextStartWhereverItGoes)
{
    // A timeout of 0 makes the connection expire as soon as it is idle. The max=100 is needed with
    // it, since a Keep-Alive timeout without a max makes the connection not reusable and it would
    // not enter the pool.
    auto server = LoopbackHTTPServer::start([](const Request&) {
        return Reply{LoopbackHTTPServer::reply("200 OK", "Keep-Alive: timeout=0, max=100\r\n",
                                               "short")};
    });
    auto other = LoopbackHTTPServer::start(hello);
    const size_t pooled = NXHTTPRequest::persistentConnectionCount();
    auto first = get(server->url());
    ASSERT_FALSE(first->error()) << describe(first);
    // Expiry alone closes nothing: the entry is still pooled and the server has seen no close. It
    // takes the start of another request to sweep it out.
    EXPECT_EQ(NXHTTPRequest::persistentConnectionCount(), pooled + 1);
    EXPECT_EQ(server->closedConnectionCount(), 0);
    // Goes to a different server, so the old connection is not closed merely because someone
    // wanted to reuse it.
    auto second = get(other->url());
    ASSERT_FALSE(second->error()) << describe(second);
    // The server notices the close on its own time, so the test waits for it and does not compare
    // at once.
    EXPECT_TRUE(server->waitFor([&] { return server->closedConnectionCount() == 1; }));
    EXPECT_EQ(NXHTTPRequest::persistentConnectionCount(), pooled + 1); // only the new one
}

TEST(SocketRunTest, FailuresDropTheirConnectionExceptAuthenticationAndPostsNeverReuse)
{
    // /login is refused with a complete reply and /broken has a length that cannot be parsed,
    // although 16 bytes do follow. Other paths get the usual hello.
    auto server = LoopbackHTTPServer::start([](const Request& request) {
        if (request.head.startsWith("GET /login"))
            return Reply{LoopbackHTTPServer::reply("401 Unauthorized",
                                                   "WWW-Authenticate: Basic realm=\"x\"\r\n",
                                                   "who?")};
        if (request.head.startsWith("GET /broken"))
            return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n0123456789abcdef"};
        return hello(request);
    });
    auto denied = get(server->url(QStringLiteral("/login")));
    ASSERT_TRUE(denied->error());
    // Code 3 is the authentication failure. The 401 was read to its end, so the connection is in a
    // known state and the next request may use it.
    EXPECT_EQ(denied->error()->code(), 3);
    auto after = get(server->url());
    EXPECT_FALSE(after->error()) << describe(after);
    EXPECT_EQ(after->connectionID(), denied->connectionID());
    EXPECT_EQ(server->connectionCount(), 1);

    // Counts the connection left by `after`. /broken takes that one and loses it, hence one less
    // afterwards.
    const size_t pooled = NXHTTPRequest::persistentConnectionCount();
    auto broken = get(server->url(QStringLiteral("/broken")));
    ASSERT_TRUE(broken->error());
    // Code 1 is the general connection failure. Where the body ends is unknown after a bad length,
    // so leftover bytes could be taken for the start of the next reply if the connection were
    // kept.
    EXPECT_EQ(broken->error()->code(), 1);
    EXPECT_EQ(NXHTTPRequest::persistentConnectionCount(), pooled - 1);
    auto fresh = get(server->url());
    EXPECT_FALSE(fresh->error()) << describe(fresh);
    EXPECT_NE(fresh->connectionID(), broken->connectionID());
    EXPECT_EQ(server->connectionCount(), 2);

    // Each POST opens a connection although the one from `fresh` is idle. Two were open so far,
    // and two more make the 4 expected below.
    for (int i = 0; i < 2; ++i) {
        auto post = get(server->url(QStringLiteral("/post")), [](NXHTTPRequest& r) {
            r.appendPostData("x=1");
            r.setRequestMethod(QStringLiteral("POST"));
        });
        EXPECT_FALSE(post->error()) << describe(post);
        EXPECT_EQ(server->requests().back().body, QByteArray("x=1"));
    }
    EXPECT_EQ(server->connectionCount(), 4);
}

// The POST counterpart of get(), returned before its start so that a test can open its connection
// ahead. The caller holds the only reference it is given, and dropping that ends the request.
std::shared_ptr<NXHTTPRequest> unstartedPost(const QString& url)
{
    auto request = NXHTTPRequest::requestWithURL(QUrl(url));
    request->setUseCookiePersistence(false);
    request->setTimeOutSeconds(10);
    request->appendPostData("x=1");
    request->setRequestMethod(QStringLiteral("POST"));
    return request;
}

TEST(SocketRunTest, AConnectionIsOpenedAheadOnlyWhereTheRunWouldOpenTheSameNewOne)
{
    auto server = LoopbackHTTPServer::start(hello);
    ASSERT_TRUE(server);
    struct Case {
        const char* name;
        QString url;
        std::function<void(NXHTTPRequest&)> setUp;
        // Whether openConnectionAhead() is expected to open a socket. It should do so only if the
        // later run would open the same plain, new connection itself.
        bool ahead;
    };
    const QString plain = server->url(QStringLiteral("/a"));
    // The server speaks no TLS here, which does not matter: no connection is expected for this
    // address and the request is not run.
    const QString secure = server->url(QStringLiteral("/a"), QStringLiteral("https"));
    const Case cases[] = {
        {"post", plain, {}, true},
        {"kept-alive connection wanted", plain,
         [](NXHTTPRequest& r) { r.setShouldAttemptPersistentConnection(true); }, false},
        {"https", secure, {}, false},
        {"proxy set", plain,
         [](NXHTTPRequest& r) {
             // Nothing has to listen on this proxy port. With a proxy set the run would connect
             // there and not to the host of the URL, so nothing may be opened ahead.
             r.setProxyHost(QStringLiteral("127.0.0.1"));
             r.setProxyPort(1);
         },
         false},
        {"proxy script", plain,
         [](NXHTTPRequest& r) { r.setPACurl(QUrl(QStringLiteral("file:///nowhere.pac"))); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = unstartedPost(c.url);
        if (c.setUp)
            c.setUp(*request);
        // Read again for each row, because the first row opens a connection of its own.
        const uint64_t opened = NXSocketHTTPStream::connectionsOpened();
        request->openConnectionAhead();
        request->openConnectionAhead(); // once is all
        EXPECT_EQ(NXSocketHTTPStream::connectionsOpened() - opened, c.ahead ? 1u : 0u);
    }
}

TEST(SocketRunTest, APostSendsOverTheConnectionOpenedAheadOrClosesItWhenNeverRun)
{
    auto server = LoopbackHTTPServer::start(hello);
    ASSERT_TRUE(server);
    const uint64_t opened = NXSocketHTTPStream::connectionsOpened();
    auto request = unstartedPost(server->url(QStringLiteral("/a")));
    request->openConnectionAhead();
    // The socket is open on the client's side before the server has counted it, so the test waits
    // for the accept.
    ASSERT_TRUE(server->waitFor([&] { return server->connectionCount() == 1; }));
    // Opening ahead only connects. No byte of the request may leave before the run starts.
    EXPECT_TRUE(server->requests().empty());
    request->startSynchronous();
    ASSERT_FALSE(request->error()) << describe(request);
    EXPECT_EQ(request->responseData(), QByteArray("hello"));
    ASSERT_EQ(server->requests().size(), 1u);
    // The server numbers its connections from 1, so this is the one that was opened ahead. The
    // counts below confirm that the run did not open another.
    EXPECT_EQ(server->requests()[0].connection, 1);
    EXPECT_EQ(server->requests()[0].body, QByteArray("x=1"));
    EXPECT_EQ(server->connectionCount(), 1);
    EXPECT_EQ(NXSocketHTTPStream::connectionsOpened() - opened, 1u);

    // A request dropped before its run takes its connection with it.
    const int closed = server->closedConnectionCount();
    auto unused = unstartedPost(server->url(QStringLiteral("/b")));
    unused->openConnectionAhead();
    ASSERT_TRUE(server->waitFor([&] { return server->connectionCount() == 2; }));
    // Releases the last reference. The request was not started, so its destruction is what has to
    // close the socket.
    unused.reset();
    EXPECT_TRUE(server->waitFor([&] { return server->closedConnectionCount() == closed + 1; }));
    // Still only the request for /a: closing the second connection must not send the POST for /b.
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST(SocketRunTest, AConnectionMadeAheadThatTheServerClosedIsReplacedAtOpen)
{
    auto server = LoopbackHTTPServer::start(hello);
    ASSERT_TRUE(server);
    NXSocketHTTPStream::Target target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = server->port();
    NXSocketHTTPStream stream(target);
    // Only the first call connects. The second reports false because the stream already has its
    // connection.
    ASSERT_TRUE(stream.connectAhead());
    EXPECT_FALSE(stream.connectAhead());
    ASSERT_TRUE(server->waitFor([&] { return server->connectionCount() == 1; }));
    server->closeConnections();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The close takes a moment to reach the client. Without this wait open() could still find the
    // old connection alive, and the test would not reach the replacement. The deadline keeps a
    // close that is not noticed from looping forever.
    while (stream.isConnectionOpen() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(stream.isConnectionOpen());

    // The stream's callback and this test share the variables below. The callback may run on
    // another thread, so they are touched only under this lock.
    std::mutex lock;
    std::condition_variable changed;
    QByteArray received;
    bool ended = false;
    // open() must notice the dead connection and make a new one, and still report success.
    ASSERT_TRUE(stream.open("GET /b HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                            {}, [&](NXHTTPStream::Event event) {
                                char buffer[1024];
                                std::lock_guard guard(lock);
                                // Reads until nothing is left, because one event can stand for
                                // more bytes than the buffer holds.
                                for (qsizetype n; (n = stream.read(buffer, sizeof buffer)) > 0;)
                                    received.append(buffer, n);
                                ended = ended || event != NXHTTPStream::HasBytesAvailable;
                                changed.notify_all();
                            }));
    // The condition is checked under the lock before the first wait, so a reply that has already
    // arrived is not missed.
    std::unique_lock guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(10),
                                 [&] { return received.endsWith("hello"); }));
    // A callback may still be waiting for this lock. Holding it during close() could block both
    // sides if close() waits for the callback.
    guard.unlock();
    ASSERT_EQ(server->requests().size(), 1u);
    // Connection 1 was the one the server closed, so the request must have come over the second.
    EXPECT_EQ(server->requests()[0].connection, 2);
    // The callback refers to locals declared after the stream, which are destroyed before it.
    // Closing here ends its use of them while they still exist.
    stream.close();
}

TEST(SocketRunTest, AFileBodyLeavesInPiecesAndArrivesWhole)
{
    auto server = LoopbackHTTPServer::start(hello);
    // 300 KiB, that is 307200 bytes, enough that the body has to be sent in several pieces.
    QByteArray data(300 * 1024, '\0');
    // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks of a round
    // size. A piece that is lost, doubled or out of place changes the bytes and shows in the
    // comparison.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 % 251);
    // Atomic because the progress block may run on a different thread from the one that checks the
    // total.
    std::atomic<int64_t> sent{0};
    auto request = get(server->url(QStringLiteral("/upload")), [&](NXHTTPRequest& r) {
        // Puts the body in a file, from which it is then sent, instead of holding it in memory.
        r.setShouldStreamPostDataFromDisk(true);
        r.appendPostData(data);
        r.setRequestMethod(QStringLiteral("POST"));
        r.setBytesSentBlock([&](int64_t amount, int64_t) { sent += amount; });
    });
    ASSERT_FALSE(request->error()) << describe(request);
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].body, data);
    // The progress reports may still be queued when the run returns, so the event loop has to turn
    // until they have been delivered. Their amounts must add up to exactly the size of the body,
    // 307200.
    EXPECT_TRUE(runEventLoopUntil([&] { return sent == data.size(); })) << sent;
}

TEST(SocketRunTest, CancellingFromAnotherThreadClosesTheConnectionAndDropsItsEntry)
{
    // The server takes the request and never answers.
    auto server = LoopbackHTTPServer::start(hello);
    // Only one request is made, so the threshold of 1000 is not reached and the reply stays held.
    server->holdRepliesUntil(1000);
    auto request = NXHTTPRequest::requestWithURL(QUrl(server->url()));
    const size_t pooled = NXHTTPRequest::persistentConnectionCount();
    std::thread canceller([&] {
        // Waits until the request has reached the server, so that the cancel hits a run that is
        // waiting for its reply and not one yet to start.
        server->waitFor([&] { return server->requests().size() == 1; });
        request->cancel();
    });
    // Blocks this thread until the cancel from the other one ends the run.
    request->startSynchronous();
    canceller.join();
    ASSERT_TRUE(request->error());
    // Code 4 is the cancellation, which tells it apart from the connection failure with code 1.
    EXPECT_EQ(request->error()->code(), 4);
    EXPECT_TRUE(server->waitFor([&] { return server->closedConnectionCount() == 1; }));
    // The entry made for this request is gone again, so the pool is back at the count taken before
    // the run.
    EXPECT_EQ(NXHTTPRequest::persistentConnectionCount(), pooled);
}

TEST(SocketRunTest, DroppedKeptAliveConnectionIsRetriedOnceOnANewOne)
{
    struct Case {
        const char* name;
        bool dropFreshToo; // the server also drops the request on the new connection
        bool succeeds;
    };
    // In both rows the first request leaves a kept-alive connection and the second is dropped on
    // it, which leads to a retry on a new connection. "retried" is answered there. In "dropped
    // twice" `served` is already 1, so the retry is dropped as well and the request fails.
    for (const Case c : {Case{"retried", false, true}, Case{"dropped twice", true, false}}) {
        SCOPED_TRACE(c.name);
        std::atomic<int> served{0};
        auto server = LoopbackHTTPServer::start([&](const Request& request) {
            // The first request of all is answered; the second request of a connection is
            // always dropped, a first one only when asked.
            if (request.index > 0 || (c.dropFreshToo && served > 0))
                return Reply{{}, false, true};
            // Counts only the answered requests, so the very first one gets its reply even in the
            // "dropped twice" row.
            ++served;
            return hello(request);
        });
        auto first = get(server->url());
        ASSERT_FALSE(first->error()) << describe(first);
        auto second = get(server->url());
        // Two connections in both rows: the one that was dropped and the one for the retry. A
        // second retry would have opened a third.
        EXPECT_EQ(server->connectionCount(), 2);
        if (c.succeeds) {
            EXPECT_FALSE(second->error()) << describe(second);
            EXPECT_EQ(second->responseData(), QByteArray("hello"));
        } else {
            ASSERT_TRUE(second->error());
            EXPECT_EQ(second->error()->code(), 1);
        }
        // One retry whether or not it helped. The second drop came on a new connection, and that
        // is reported as an error and not tried again.
        EXPECT_EQ(second->retryCount(), 1);
    }
}

TEST(SocketRunTest, HttpsChecksTheServerCertificateUnlessTold)
{
    QTemporaryDir directory;
    testcert::Authority authority;
    // Not added to the trusted authorities, so what it issues is well formed but unknown to the
    // client.
    testcert::Authority stranger(QStringLiteral("Unknown Test CA"));
    const QString caFile = directory.filePath(QStringLiteral("ca.pem"));
    QFile file(caFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(authority.certificatePEM());
    // Closing writes out what QFile still buffers. The next step reads the file by its path and
    // could find it empty or cut short otherwise.
    file.close();
    ASSERT_TRUE(NXHTTPRequest::addTrustedCertificateAuthoritiesFromFile(caFile));

    struct Case {
        const char* name;
        testcert::Issued certificate;
        // Whether the request checks the certificate. Only the last row turns this off, and it
        // must then succeed with the same kind of certificate that fails two rows before it.
        bool validates;
        bool succeeds;
    };
    // issue() takes the host names, then the addresses, then the start and end of the validity.
    // "wrong host name" passes an empty address list, so no address can match either. "expired"
    // names the address only to reach the last two arguments, which put the whole period in the
    // past.
    const Case cases[] = {
        {"valid", authority.issue({QStringLiteral("localhost")}), true, true},
        {"wrong host name", authority.issue({QStringLiteral("other.example.test")}, {}), true,
         false},
        {"unknown authority", stranger.issue({QStringLiteral("localhost")}), true, false},
        {"expired", authority.issue({QStringLiteral("localhost")}, {QStringLiteral("127.0.0.1")},
                                    -10, -1),
         true, false},
        {"unknown authority, validation off", stranger.issue({QStringLiteral("localhost")}),
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has a server of its own, which presents the certificate of that row.
        auto server = LoopbackHTTPServer::start(
            hello, {{NXTLSSettings::kIsServer, true},
                    {NXTLSSettings::kCertificates, QVariantList{c.certificate.identity()}}});
        // Uses the name localhost and not the address, because that is the name the valid
        // certificate was issued for.
        const QString url = QStringLiteral("https://localhost:%1/").arg(server->port());
        auto request = get(url, [&](NXHTTPRequest& r) {
            r.setValidatesSecureCertificate(c.validates);
        });
        if (c.succeeds) {
            EXPECT_FALSE(request->error()) << describe(request);
            EXPECT_EQ(request->responseData(), QByteArray("hello"));
        } else {
            ASSERT_TRUE(request->error());
            // Other connection failures also have code 1, so the text is checked too, to make sure
            // that the certificate was the reason.
            EXPECT_EQ(request->error()->code(), 1);
            EXPECT_TRUE(request->error()->localizedDescription().contains(
                QStringLiteral("SSL problem")))
                << describe(request);
        }
    }
}

TEST(SocketRunTest, DecodedRepliesMatchCurl)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed";
    QByteArray text;
    // The lines come to 8690 bytes in all, enough for several chunks, and their numbers make a
    // missing or swapped part visible.
    for (int i = 0; i < 400; ++i)
        text += "line " + QByteArray::number(i) + " of the reply\n";
    const QByteArray zipped = NXDataCompressor::compressData(text, nullptr).value_or(QByteArray());
    // Cuts a body into chunks of 1000 bytes, with sizes in hexadecimal. The plain text becomes
    // eight chunks of 3e8 and a last one of 2b2, which is 690. Each size line has an extension and
    // the end has a trailer, and a decoder must skip both.
    auto chunked = [](const QByteArray& body) {
        QByteArray result;
        for (qsizetype i = 0; i < body.size(); i += 1000) {
            const QByteArray piece = body.mid(i, 1000);
            result += QByteArray::number(piece.size(), 16) + ";ext=1\r\n" + piece + "\r\n";
        }
        return result + "0\r\nX-Trailer: yes\r\n\r\n";
    };
    struct Case {
        const char* name;
        QByteArray reply;
        // Set for the rows whose reply states no length and is not chunked, where the close is the
        // only sign that the body has ended.
        bool close;
    };
    const Case cases[] = {
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(text),
         false},
        {"gzip", LoopbackHTTPServer::reply("200 OK", "Content-Encoding: gzip\r\n", zipped), false},
        {"chunked gzip",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n"
             + chunked(zipped),
         false},
        {"read to close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + text, true},
        {"HTTP/1.0", "HTTP/1.0 404 Not Found\r\n\r\n" + text, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = LoopbackHTTPServer::start([&](const Request&) {
            return Reply{c.reply, c.close};
        });
        QProcess process;
        // curl decodes the reply by itself, and the write-out option adds a line feed and the
        // status after the body.
        process.start(curl, {QStringLiteral("--silent"), QStringLiteral("--compressed"),
                             QStringLiteral("--write-out"), QStringLiteral("\n%{http_code}"),
                             server->url()});
        ASSERT_TRUE(process.waitForFinished(20000));
        QByteArray curlOutput = process.readAllStandardOutput();
        // The body has line feeds of its own, but the last one in the output is the one curl
        // added. For "...reply\n\n200" the cut falls on the second line feed: the status after it
        // is 200, and truncating there leaves the body with its own final line feed.
        const qsizetype cut = curlOutput.lastIndexOf('\n');
        const int curlStatus = curlOutput.mid(cut + 1).toInt();
        curlOutput.truncate(cut);

        // The server gives the same reply again, so both clients decode identical bytes.
        auto request = get(server->url());
        // A 404 is not an error of the request: the HTTP/1.0 row must pass here and report its
        // status below.
        ASSERT_FALSE(request->error()) << describe(request);
        EXPECT_EQ(request->responseStatusCode(), curlStatus);
        EXPECT_EQ(request->responseData(), curlOutput);
        // Comparing with the source text as well catches the case where both clients agree on a
        // wrong body, for example because the test built a bad reply.
        EXPECT_EQ(request->responseData(), text);
    }
}
