// The server against curl: the everyday requests, kept-alive connections, a large file streamed
// in bounded pieces, and requests that try to leave the document root.
#include "HTTPServerTestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include "httpserver/NXHTTPDigest.h"
#include "httpserver/NXHTTPNonces.h"

#include <fcntl.h>

namespace {

struct CurlResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class HTTPServerCurlTest : public HTTPServerFixture {
protected:
    // A skip in SetUp also keeps the test body from running. No server is started here: each test
    // chooses its own connection class.
    void SetUp() override
    {
        HTTPServerFixture::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            GTEST_SKIP() << "curl is not installed";
    }

    CurlResult curl(QStringList arguments)
    {
        // The steps build "-sS --max-time 120" before the caller's arguments. -sS hides the
        // progress output but keeps error text for err. QProcess passes the arguments without a
        // shell, so nothing in them needs quoting.
        arguments.prepend(QStringLiteral("--max-time"));
        arguments.insert(1, QStringLiteral("120"));
        arguments.prepend(QStringLiteral("-sS"));
        QProcess process;
        process.start(QStringLiteral("curl"), arguments);
        CurlResult result;
        // Longer than curl's own limit of 120 seconds, so a stuck request normally ends with
        // curl's exit code and error text.
        if (!process.waitForFinished(180000))
            return result;
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    QString url(const QString& path) const
    {
        // The path goes in last, so the "%2" in one such as "/%2e%2e/secret.txt" is not taken for
        // a place marker.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    }
};

} // namespace

TEST_F(HTTPServerCurlTest, GetHeadAndPostsByLengthAndChunked)
{
    startServer();
    CurlResult got = curl({url(QStringLiteral("/files/a.txt")), QStringLiteral("-i")});
    ASSERT_EQ(got.exitCode, 0) << got.err.toStdString();
    EXPECT_TRUE(got.out.startsWith("HTTP/1.1 200 OK\r\n"));
    // -i puts the header before the body, so a blank line followed by "alpha" at the very end
    // shows that nothing else is sent.
    EXPECT_TRUE(got.out.endsWith("\r\n\r\nalpha"));

    CurlResult head = curl({url(QStringLiteral("/files/a.txt")), QStringLiteral("-I")});
    ASSERT_EQ(head.exitCode, 0) << head.err.toStdString();
    EXPECT_TRUE(head.out.contains("Content-Length: 5\r\n"));

    CurlResult posted = curl({url(QStringLiteral("/rest/sync.beginBinding?x=1")),
                              QStringLiteral("--data-binary"), QStringLiteral("<a>body</a>"),
                              QStringLiteral("-i")});
    ASSERT_EQ(posted.exitCode, 0) << posted.err.toStdString();
    EXPECT_TRUE(posted.out.contains("Set-Cookie: JSESSIONID=00000001\r\n"));
    // The reply repeats the method, the path with its query, the body's length and the body:
    // "<a>body</a>" is 3 + 4 + 4 = 11 bytes.
    EXPECT_TRUE(posted.out.endsWith("POST /rest/sync.beginBinding?x=1 11:<a>body</a>"));

    const QByteArray big(100000, 'q');
    write(folder.filePath(QStringLiteral("body.bin")), big);
    // The header makes curl send the body in chunks instead of giving its length, so the 100000
    // must come from decoded chunks. For this body the reply gives only the count, with nothing
    // after the colon.
    CurlResult chunked = curl({url(QStringLiteral("/up")), QStringLiteral("-H"),
                               QStringLiteral("Transfer-Encoding: chunked"),
                               QStringLiteral("--data-binary"),
                               QLatin1Char('@') + folder.filePath(QStringLiteral("body.bin"))});
    ASSERT_EQ(chunked.exitCode, 0) << chunked.err.toStdString();
    EXPECT_EQ(chunked.out, QByteArray("POST /up 100000:"));

    CurlResult twoPieces = curl({url(QStringLiteral("/chunked"))});
    EXPECT_EQ(twoPieces.out, QByteArray("hello world"));

    CurlResult missing = curl({url(QStringLiteral("/missing")), QStringLiteral("-o"),
                               QStringLiteral("/dev/null"), QStringLiteral("-w"),
                               QStringLiteral("%{http_code}")});
    EXPECT_EQ(missing.out, QByteArray("404"));
}

TEST_F(HTTPServerCurlTest, SeveralURLsShareOneKeptAliveConnection)
{
    startServer();
    CurlResult result = curl({url(QStringLiteral("/one")), url(QStringLiteral("/files/a.txt")),
                              url(QStringLiteral("/files/sub/b.txt")), url(QStringLiteral("/two"))});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // curl joins the four bodies in the order of the URLs: an echoed request, two files, another
    // echo. The count of 1 below means that one connection carried them all.
    EXPECT_EQ(result.out, QByteArray("GET /one 0:alphabetaGET /two 0:"));
    EXPECT_EQ(TestConnectionSettings::made.load(), 1);

    // HTTP/1.0 closes after each reply.
    CurlResult old = curl({QStringLiteral("--http1.0"), url(QStringLiteral("/a")),
                           url(QStringLiteral("/b"))});
    EXPECT_EQ(old.out, QByteArray("GET /a 0:GET /b 0:"));
    EXPECT_EQ(TestConnectionSettings::made.load(), 3);
}

TEST_F(HTTPServerCurlTest, LargeFileStreamsInBoundedPieces)
{
    constexpr qint64 size = 256ll * 1024 * 1024;
    const QString path = root + QStringLiteral("/large.bin");
    {
        // Sparse: no disk is spent on it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    startServer();
    CurlResult result = curl({url(QStringLiteral("/files/large.bin")), QStringLiteral("-o"),
                              QStringLiteral("/dev/null"), QStringLiteral("-w"),
                              QStringLiteral("%{size_download}")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out.toLongLong(), size);
    // Without this check the limit below would also hold if no read had been recorded.
    EXPECT_GT(TestConnectionSettings::largestResponseRead.load(), 0u);
    EXPECT_LE(TestConnectionSettings::largestResponseRead.load(), 524288u);

    // The server reads the file only as fast as the peer takes it: what it has read and the
    // peer has not received stays within one piece and the kernel's socket buffers.
    TestConnectionSettings::handedOut = 0;
    TestClient client(port);
    ASSERT_TRUE(client.send("GET /files/large.bin HTTP/1.1\r\n\r\n"));
    const Reply head = client.readReply(true);
    ASSERT_EQ(head.status, 200);
    uint64_t received = 0;
    uint64_t largestLag = 0;
    char buffer[65536];
    while (received < 64ull * 1024 * 1024) {
        // A server that stops sending fails the test after ten seconds instead of blocking the
        // read.
        pollfd poller{client.fd(), POLLIN, 0};
        ASSERT_GT(::poll(&poller, 1, 10000), 0);
        const ssize_t n = ::read(client.fd(), buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        received += uint64_t(n);
        // Both counts are unsigned, so the difference has a meaning only while the bytes handed
        // out are at least the bytes received. The largest value is kept because the lag can
        // shrink again while the client catches up.
        largestLag = std::max(largestLag, TestConnectionSettings::handedOut.load() - received);
    }
    EXPECT_LT(largestLag, 16ull * 1024 * 1024);
}

TEST_F(HTTPServerCurlTest, LargeRequestBodyArrivesInBoundedPieces)
{
    // The extra 17 bytes keep the size off a multiple of the 524288-byte limit: 3145745 bytes are
    // six full pieces and a rest of 17, so a lost or padded rest would change the echoed count.
    const QByteArray body(3 * 1024 * 1024 + 17, 'b');
    write(folder.filePath(QStringLiteral("large-body.bin")), body);
    startServer();
    CurlResult result = curl({url(QStringLiteral("/large")), QStringLiteral("--data-binary"),
                              QLatin1Char('@') + folder.filePath(QStringLiteral("large-body.bin"))});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "POST /large " + QByteArray::number(body.size()) + ':');
    EXPECT_LE(TestConnectionSettings::largestBodyPiece.load(), 524288u);
}

TEST_F(HTTPServerCurlTest, RequestsCannotLeaveTheDocumentRoot)
{
    ASSERT_EQ(::symlink(qPrintable(root + QStringLiteral("/a.txt")),
                        qPrintable(root + QStringLiteral("/linked.txt"))),
              0);
    startServer(NXHTTPServer::connectionClass<NXHTTPConnection>());
    struct Case {
        const char* path;
        int status;
        QByteArray body;
    };
    // Encoded paths are judged by what they decode to: "%61" is "a" and serves the file, while
    // "%2e%2e" and "..%2f" become ".." steps and are refused like plain ones. A ".." that stays
    // inside, as in "/sub/../a.txt", is fine. "%00" would cut the name short at "/a.txt" in a C
    // string, and "%ff" is not valid UTF-8. The root gives its index page, but the folder "/sub"
    // gives 404 with or without the slash. Each refusal is the same empty 404.
    const Case cases[] = {
        {"/a.txt", 200, "alpha"},
        {"/", 200, "<p>index</p>"},
        {"/sub/../a.txt", 200, "alpha"},
        {"/%61.txt", 200, "alpha"},
        {"/linked.txt", 200, "alpha"},
        {"/a.txt?query=1", 200, "alpha"},
        {"/sub/", 404, ""},
        {"/sub", 404, ""},
        {"/sub/b.txt", 200, "beta"},
        {"/../secret.txt", 404, ""},
        {"/%2e%2e/secret.txt", 404, ""},
        {"/%2E%2E/secret.txt", 404, ""},
        {"/..%2fsecret.txt", 404, ""},
        {"/sub/..%2f..%2fsecret.txt", 404, ""},
        {"//etc/passwd", 404, ""},
        {"/../www2/secret.txt", 404, ""},
        {"/a.txt%00.html", 404, ""},
        {"/%ff.txt", 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Raw, byte for byte as written.
        TestClient client(port);
        ASSERT_TRUE(client.send(QByteArray("GET ") + c.path + " HTTP/1.1\r\n\r\n"));
        const Reply reply = client.readReply();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        // And through curl, which would otherwise clean the path itself.
        CurlResult result = curl({QStringLiteral("--path-as-is"), QStringLiteral("-w"),
                                  QStringLiteral("%{http_code}"),
                                  url(QString::fromLatin1(c.path))});
        // -w adds the code after the body, so a hit reads "alpha200" and a refusal just "404".
        EXPECT_EQ(result.out, c.body + QByteArray::number(c.status));
    }
}

TEST_F(HTTPServerCurlTest, RangesOfFileAndDataRepliesStreamInBoundedPieces)
{
    constexpr qint64 size = 256ll * 1024 * 1024;
    {
        QFile file(root + QStringLiteral("/large.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    startServer();
    // A 200 MiB range of the file.
    CurlResult big = curl({QStringLiteral("--range"), QStringLiteral("1000-209716199"),
                           url(QStringLiteral("/files/large.bin")), QStringLiteral("-o"),
                           QStringLiteral("/dev/null"), QStringLiteral("-w"),
                           QStringLiteral("%{http_code} %{size_download}")});
    ASSERT_EQ(big.exitCode, 0) << big.err.toStdString();
    // Both ends of a range count: 209716199 - 1000 + 1 = 209715200 bytes, which is 200 MiB.
    EXPECT_EQ(big.out, QByteArray("206 209715200"));
    EXPECT_LE(TestConnectionSettings::largestResponseRead.load(), 524288u);
    // A range of a reply made in memory.
    CurlResult data = curl({QStringLiteral("--range"), QStringLiteral("4-8"),
                            url(QStringLiteral("/in-memory"))});
    // The whole echo would be "GET /in-memory 0:". Bytes 0 to 3 are "GET ", so 4 to 8 are the five
    // characters "/in-m".
    EXPECT_EQ(data.out, QByteArray("/in-m"));
}

namespace {

// Each line in extra must bring its own line end; the last one added here is the blank line that
// closes the header.
QByteArray requestFor(const QByteArray& path, const QByteArray& extra = QByteArray())
{
    return "GET " + path + " HTTP/1.1\r\n" + extra + "\r\n";
}

// Protects "/secret" for the user "ann" (password "pw"); Digest unless told Basic.
template<bool digest>
class ProtectingConnection : public CollectingConnection {
public:
    using CollectingConnection::CollectingConnection;

protected:
    bool isPasswordProtected(const QString& path) override
    {
        // A prefix test, so it also covers longer names such as "/secrets".
        return path.startsWith(QLatin1String("/secret"));
    }
    // startServer takes a class, not an object, so the scheme has to be part of the type.
    bool useDigestAccessAuthentication() override { return digest; }
    QString passwordForUser(const QString& user) override
    {
        return user == QLatin1String("ann") ? QStringLiteral("pw") : QString();
    }
};

} // namespace

TEST_F(HTTPServerCurlTest, DigestAndBasicAuthenticationProtectAPath)
{
    const QString codeOnly = QStringLiteral("%{http_code}");
    for (bool digest : {true, false}) {
        SCOPED_TRACE(digest ? "digest" : "basic");
        startServer(digest ? NXHTTPServer::connectionClass<ProtectingConnection<true>>()
                           : NXHTTPServer::connectionClass<ProtectingConnection<false>>());
        const QString scheme = digest ? QStringLiteral("--digest") : QStringLiteral("--basic");
        // With --digest curl first asks without a password, takes the challenge from the 401 and
        // asks again; only the final body reaches out. With --basic it sends the name and password
        // at once.
        CurlResult right = curl({scheme, QStringLiteral("-u"), QStringLiteral("ann:pw"),
                                 url(QStringLiteral("/secret/a"))});
        EXPECT_EQ(right.out, QByteArray("GET /secret/a 0:"));
        CurlResult wrong = curl({scheme, QStringLiteral("-u"), QStringLiteral("ann:nope"),
                                 QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                 QStringLiteral("-w"), codeOnly, url(QStringLiteral("/secret/a"))});
        EXPECT_EQ(wrong.out, QByteArray("401"));
        CurlResult none = curl({QStringLiteral("-D"), QStringLiteral("-"), QStringLiteral("-o"),
                                QStringLiteral("/dev/null"), url(QStringLiteral("/secret/a"))});
        EXPECT_TRUE(none.out.startsWith("HTTP/1.1 401"));
        EXPECT_TRUE(none.out.contains(digest ? "WWW-Authenticate: Digest realm=\"" 
                                             : "WWW-Authenticate: Basic realm=\""));
        CurlResult open = curl({url(QStringLiteral("/open"))});
        EXPECT_EQ(open.out, QByteArray("GET /open 0:"));
        server->stop();
    }
}

TEST_F(HTTPServerFixture, ReplayedDigestIsRefusedOnTheSameAndANewConnection)
{
    startServer(NXHTTPServer::connectionClass<ProtectingConnection<true>>());
    TestClient client(port);
    ASSERT_TRUE(client.send(requestFor("/secret/x")));
    const Reply challenge = client.readReply();
    ASSERT_EQ(challenge.status, 401);
    const QString header = challenge.field("WWW-Authenticate");
    // Takes what follows the first nonce=" and cuts it at the next quote: a field holding
    // nonce="abc" gives abc.
    const QString nonce = header.section(QStringLiteral("nonce=\""), 1).section(QLatin1Char('"'), 0, 0);
    ASSERT_FALSE(nonce.isEmpty());
    // The count is part of the hashed text, so each count needs its own response value. The same
    // count gives the same bytes again, which is what makes the repeated requests below true
    // replays.
    auto authorization = [&](const char* nc) {
        const QString response = NXHTTPDigest::expectedResponse(
            QStringLiteral("ann"), QStringLiteral("server@brivanta.local"), QStringLiteral("pw"),
            QStringLiteral("GET"), QStringLiteral("/secret/x"), nonce, QString::fromLatin1(nc),
            QStringLiteral("c1"), QStringLiteral("auth"));
        // "cnonce" before "nonce", as some clients send it.
        return QStringLiteral("Authorization: Digest username=\"ann\", realm=\"server@brivanta.local\", "
                              "cnonce=\"c1\", nonce=\"%1\", uri=\"/secret/x\", qop=auth, nc=%2, "
                              "response=\"%3\"\r\n")
            .arg(nonce, QString::fromLatin1(nc), response)
            .toUtf8();
    };
    ASSERT_TRUE(client.send(requestFor("/secret/x", authorization("00000001"))));
    EXPECT_EQ(client.readReply().status, 200);
    // The same field again, on this connection and on a new one.
    ASSERT_TRUE(client.send(requestFor("/secret/x", authorization("00000001"))));
    EXPECT_EQ(client.readReply().status, 401);
    TestClient other(port);
    ASSERT_TRUE(other.send(requestFor("/secret/x", authorization("00000001"))));
    EXPECT_EQ(other.readReply().status, 401);
    // A higher count goes through once.
    ASSERT_TRUE(other.send(requestFor("/secret/x", authorization("00000002"))));
    // Use counts belong to the nonce, not to a connection: 1 used on client is refused on other,
    // and 2 used here is refused on client below. The nonce itself stays good after a refusal, and
    // so does the connection.
    EXPECT_EQ(other.readReply().status, 200);
    ASSERT_TRUE(client.send(requestFor("/secret/x", authorization("00000002"))));
    EXPECT_EQ(client.readReply().status, 401);
}

TEST_F(HTTPServerFixture, NoncePastItsLifetimeIsRefusedOnTheConnectionThatUsedIt)
{
    // Set before the server hands out a nonce. The first use below has to come within these 300 ms
    // to get its 200.
    NXHTTPNonces::setLifetimeForTesting(std::chrono::milliseconds(300));
    startServer(NXHTTPServer::connectionClass<ProtectingConnection<true>>());
    TestClient client(port);
    ASSERT_TRUE(client.send(requestFor("/secret/y")));
    const QString header = client.readReply().field("WWW-Authenticate");
    const QString nonce = header.section(QStringLiteral("nonce=\""), 1).section(QLatin1Char('"'), 0, 0);
    auto authorization = [&](const char* nc) {
        const QString response = NXHTTPDigest::expectedResponse(
            QStringLiteral("ann"), QStringLiteral("r"), QStringLiteral("pw"), QStringLiteral("GET"),
            QStringLiteral("/secret/y"), nonce, QString::fromLatin1(nc), QStringLiteral("c"),
            QStringLiteral("auth"));
        return QStringLiteral("Authorization: Digest username=\"ann\", realm=\"r\", nonce=\"%1\", "
                              "uri=\"/secret/y\", qop=auth, nc=%2, cnonce=\"c\", response=\"%3\"\r\n")
            .arg(nonce, QString::fromLatin1(nc), response)
            .toUtf8();
    };
    ASSERT_TRUE(client.send(requestFor("/secret/y", authorization("1"))));
    EXPECT_EQ(client.readReply().status, 200);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Asks for the state instead of sleeping a fixed time; the ten-second limit keeps the loop
    // from running forever if the nonce is never dropped.
    while (NXHTTPNonces::hasRecentNonce(nonce) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The count goes up and the response value is computed for it, so the nonce's age is the only
    // reason left for a 401.
    ASSERT_TRUE(client.send(requestFor("/secret/y", authorization("2"))));
    EXPECT_EQ(client.readReply().status, 401);
    // The lifetime is not tied to this server object, so it would otherwise carry over to later
    // tests in the same process.
    NXHTTPNonces::setLifetimeForTesting(std::chrono::milliseconds(0));
}
