// The server and its connections over raw loopback sockets: hostile and odd requests, framing of
// bodies and replies, keep-alive, time limits, the connection limit and stopping.
#include "HTTPServerTestSupport.h"

#include <QRegularExpression>
#include <QSet>

#include <ctime>
#include <mutex>
#include <utility>

namespace {

// `extra` must consist of whole field lines, each with its own CRLF, because the CRLF appended
// after it is what ends the head. With no extra, get("/g") is a request line, a Host field and the
// blank line.
QByteArray get(const QByteArray& path, const QByteArray& extra = QByteArray())
{
    return "GET " + path + " HTTP/1.1\r\nHost: test\r\n" + extra + "\r\n";
}

QByteArray headWithLines(int lines)
{
    // The request line, lines - 1 fields, then the blank line.
    QByteArray head = "GET /many HTTP/1.1\r\n";
    // Counting starts at 1 because the request line is already there: headWithLines(100) adds
    // X-Field-1 to X-Field-99, which makes 100 lines before the blank one.
    for (int i = 1; i < lines; ++i)
        head += "X-Field-" + QByteArray::number(i) + ": v\r\n";
    return head + "\r\n";
}

// A chunked POST of "abc" whose head has `headLines` lines before its blank line and whose
// trailer has `trailerLines` field lines before its own: head and trailer lines share one bound.
QByteArray chunkedWithLines(int headLines, int trailerLines)
{
    QByteArray request = "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n";
    // Starts at 2 because the request line and Transfer-Encoding are already two lines; a
    // headLines below 2 would still give two. For 50 it adds X-Field-2 to X-Field-49, 48 fields in
    // all.
    for (int i = 2; i < headLines; ++i)
        request += "X-Field-" + QByteArray::number(i) + ": v\r\n";
    request += "\r\n3\r\nabc\r\n0\r\n";
    // The case names count one blank line besides these: 50 head lines, 49 trailers and 1 make the
    // 100 that is accepted, and one more trailer makes the 101 that is refused. Empty lines sent
    // ahead of the request line count too, so 2 + 3 + 95 + 1 is also 101.
    for (int i = 0; i < trailerLines; ++i)
        request += "X-Trailer-" + QByteArray::number(i) + ": t\r\n";
    return request + "\r\n";
}

// One request, sent as raw bytes on a fresh connection, and the outcome the server owes it. The
// name becomes part of the test's name, so it has to be unique and made of letters and digits.
struct HostileCase {
    const char* name;
    QByteArray request;
    int status; // 0: no reply
    // When true, the reply must carry "Connection: close" and the connection must end. When false,
    // the same connection must go on to answer another request, or, with status 0, just stay open
    // and silent.
    bool closes;
    // Null and empty differ here: QByteArray() skips the comparison, while a body that is empty
    // but not null would be compared.
    QByteArray body; // checked when not null
};

// Names the case in test listings instead of its bytes.
void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

// Cases mostly come in pairs around a bound, one just inside and one just past it, so moving a
// bound in the server means moving both. The body limit is 33554432 bytes: that length is accepted
// and waits for its body, 33554433 gets 413. In chunks, hexadecimal 2000001 is 33554433 at once,
// and a (10) plus 1fffff7 (33554423) reaches the same sum over two chunks.
std::vector<HostileCase> hostileCases()
{
    // 8 bytes of name and separator, 8181 of value and 2 of CRLF make a line of exactly 8191
    // bytes. The long request line is built to the same size: 5 + 8175 + 11.
    const QByteArray longLine = "X-Long: " + QByteArray(8191 - 10, 'a') + "\r\n";
    // HeadOver64KiB cuts the long line to 4000 bytes and repeats it 17 times, 68000 bytes in 18
    // lines. Each line and the number of lines stay within their own bounds, so only the total
    // size can cause the 431.
    return {
        {"HeadOf100Lines", headWithLines(100), 200, false, QByteArray()},
        // Heads past their bounds are answered before the connection closes.
        {"HeadOf101Lines", headWithLines(101), 431, true, QByteArray()},
        {"LineOf8191Bytes", "GET / HTTP/1.1\r\n" + longLine + "\r\n", 431, true, QByteArray()},
        {"RequestLineOf8191Bytes", "GET /" + QByteArray(8191 - 16, 'a') + " HTTP/1.1\r\n\r\n",
         414, true, QByteArray()},
        {"RequestLineWithoutEnd", "GET /" + QByteArray(70000, 'a'), 414, true, QByteArray()},
        {"HeadOver64KiB", "GET / HTTP/1.1\r\n" + longLine.left(4000 - 2).append("\r\n").repeated(17),
         431, true, QByteArray()},
        // The first line past a bound is refused, whatever follows; a malformed line before it
        // is refused as malformed.
        {"MalformedFieldAmongGoodOnes", get("/g", "X-A: 1\r\nBad Name: v\r\nX-B: 2\r\n"), 400,
         true, QByteArray()},
        {"MalformedFieldBeforeALongLine",
         "GET / HTTP/1.1\r\nBad\x01Name: v\r\n" + longLine + "\r\n", 400, true, QByteArray()},
        {"LongLineBeforeAMalformedField",
         "GET / HTTP/1.1\r\n" + longLine + "Bad Name: v\r\n\r\n", 431, true, QByteArray()},
        {"EmptyLinesBeforeTheRequestLine", "\r\n\r\n" + get("/g"), 200, false, "GET /g 0:"},
        {"HeadAndTrailerOf100Lines", chunkedWithLines(50, 49), 200, false, "POST /p 3:abc"},
        {"HeadAndTrailerOf101Lines", chunkedWithLines(50, 50), 431, true, QByteArray()},
        // A head this short is parsed whole; its lines still count once trailers follow.
        {"ShortHeadAndTrailerOf100Lines", chunkedWithLines(3, 96), 200, false, "POST /p 3:abc"},
        {"ShortHeadAndTrailerOf101Lines", chunkedWithLines(3, 97), 431, true, QByteArray()},
        {"EmptyLinesShortHeadAndTrailerOf101Lines", "\r\n\r\n" + chunkedWithLines(3, 95), 431,
         true, QByteArray()},
        {"GetWithLength0", get("/g", "Content-Length: 0\r\n"), 200, false, "GET /g 0:"},
        {"GetWithLength5", get("/g", "Content-Length: 5\r\n") + "hello", 400, true, QByteArray()},
        {"GetWithChunkedCoding", get("/g", "Transfer-Encoding: chunked\r\n") + "0\r\n\r\n", 400,
         true, QByteArray()},
        {"PostWithoutLength", "POST /p HTTP/1.1\r\n\r\n", 400, true, QByteArray()},
        {"LengthMinus1", "POST /p HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, true,
         QByteArray()},
        {"LengthPlus5", "POST /p HTTP/1.1\r\nContent-Length: +5\r\n\r\nhello", 400, true,
         QByteArray()},
        {"Length5x", "POST /p HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello", 400, true,
         QByteArray()},
        {"TwoLengths", "POST /p HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello",
         400, true, QByteArray()},
        {"LengthBesideChunked",
         "POST /p HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nhello\r\n0\r\n\r\n",
         400, true, QByteArray()},
        {"GzipCoding", "POST /p HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 400, true,
         QByteArray()},
        {"ChunkSizeWithExtension",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1a;name=value\r\n"
             + QByteArray(26, 'z') + "\r\n0\r\n\r\n",
         200, false, "POST /p 26:" + QByteArray(26, 'z')},
        {"ChunkedWithTrailers",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n"
         "X-Trailer: t\r\n\r\n",
         200, false, "POST /p 5:abcde"},
        {"OverflowingChunkSize",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", 400, true,
         QByteArray()},
        {"ChunkSizeWithoutDigits",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400, true, QByteArray()},
        {"NoCRLFAfterChunk",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY0\r\n\r\n", 400, true,
         QByteArray()},
        {"Version2", "GET /v HTTP/2.0\r\n\r\n", 505, false, QByteArray()},
        {"UnsupportedMethod", "DELETE /d HTTP/1.1\r\n\r\n", 405, true, QByteArray()},
        {"UnknownMethod", "BREW /pot HTTP/1.1\r\n\r\n", 400, true, QByteArray()},
        {"LengthOverTheLimit", "POST /p HTTP/1.1\r\nContent-Length: 33554433\r\n\r\n", 413, true,
         QByteArray()},
        {"LengthOfTheLimit", "POST /p HTTP/1.1\r\nContent-Length: 33554432\r\n\r\n", 0, false,
         QByteArray()},
        {"ChunkOverTheLimit",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2000001\r\n", 413, true,
         QByteArray()},
        {"ChunksAddingUpOverTheLimit",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n1fffff7\r\n",
         413, true, QByteArray()},
        {"HTTP10WithoutKeepAlive", "GET /old HTTP/1.0\r\n\r\n", 200, true, "GET /old 0:"},
        {"HTTP10WithKeepAlive", "GET /old HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200, false,
         "GET /old 0:"},
        {"HTTP11WithClose", get("/c", "Connection: close\r\n"), 200, true, "GET /c 0:"},
        // The first field's whole value decides.
        {"HTTP11WithCloseAfterKeepAlive", get("/c", "Connection: keep-alive\r\nConnection: close\r\n"),
         200, false, "GET /c 0:"},
        {"HTTP11WithCloseInAList", get("/c", "Connection: close, TE\r\n"), 200, false,
         "GET /c 0:"},
        {"HTTP10WithKeepAliveInAList", "GET /old HTTP/1.0\r\nConnection: keep-alive, TE\r\n\r\n",
         200, true, "GET /old 0:"},
        {"NoResponse", get("/missing"), 404, false, QByteArray()},
    };
}

// The fixture already derives from ::testing::Test, as TEST_F needs, so only the parameter
// interface is added; TestWithParam would bring in Test a second time.
class HostileRequestTest : public HTTPServerFixture,
                           public ::testing::WithParamInterface<HostileCase> {
};

} // namespace

TEST_P(HostileRequestTest, GetsTheExpectedReplyOrClose)
{
    // Three outcomes are told apart below: silence on an open connection, a close without a reply,
    // and a reply followed by either a close or further service.
    const HostileCase& c = GetParam();
    startServer();
    TestClient client(port);
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(client.send(c.request));
    if (c.status == 0 && !c.closes) {
        // Accepted and waiting for the body: no reply, still open.
        pollfd poller{client.fd(), POLLIN, 0};
        // A closed peer makes the socket readable just as data does, so a time-out after 200 ms
        // rules out both a reply and a close.
        EXPECT_EQ(::poll(&poller, 1, 200), 0);
        return;
    }
    if (c.status == 0) {
        EXPECT_TRUE(client.readToClose().isEmpty());
        return;
    }
    const Reply reply = client.readReply();
    EXPECT_EQ(reply.status, c.status) << reply.head.toStdString();
    if (!c.body.isNull()) {
        EXPECT_EQ(reply.body, c.body);
    }
    if (c.closes) {
        EXPECT_TRUE(client.waitForClose());
        // The last reply says so, whatever its status.
        EXPECT_EQ(reply.field("Connection"), QStringLiteral("close"));
    } else {
        EXPECT_NE(reply.field("Connection"), QStringLiteral("close"));
        // Still open: the next request is answered.
        ASSERT_TRUE(client.send(get("/next")));
        const Reply next = client.readReply();
        EXPECT_EQ(next.status, 200);
        // An exact body also proves the framing of the first request: had the server read too
        // little or too much of it, the leftover bytes or the missing ones would spoil this
        // request.
        EXPECT_EQ(next.body, QByteArray("GET /next 0:"));
    }
}

// The generator returns the case name as the suffix of the test name, which GoogleTest requires to
// be unique and free of spaces and punctuation. Without it the cases would be numbered, and
// inserting one would renumber those after it.
INSTANTIATE_TEST_SUITE_P(Requests, HostileRequestTest, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HTTPServerFixture, PipelinedRequestsAreAnsweredInOrderOverOneConnection)
{
    startServer();
    TestClient client(port);
    // All three requests go out in a single send, so only the framing separates them:
    // Content-Length 3 makes "abc" the body, and the very next byte starts "GET /three".
    ASSERT_TRUE(client.send(get("/one") + "POST /two HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
                            + get("/three")));
    EXPECT_EQ(client.readReply().body, QByteArray("GET /one 0:"));
    EXPECT_EQ(client.readReply().body, QByteArray("POST /two 3:abc"));
    const Reply third = client.readReply();
    EXPECT_EQ(third.body, QByteArray("GET /three 0:"));
    // One connection object has to serve all three requests; a second would mean that the server
    // or the client had reconnected.
    EXPECT_EQ(TestConnectionSettings::made.load(), 1);
    // Every reply carries the date, the ranges note and the response's own fields.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       "^[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} "
                                       "\\d{2}:\\d{2}:\\d{2} GMT$"))
                    .match(third.field("Date"))
                    .hasMatch())
        << third.field("Date").toStdString();
    EXPECT_EQ(third.field("Accept-Ranges"), QStringLiteral("bytes"));
    EXPECT_EQ(third.field("Set-Cookie"), QStringLiteral("JSESSIONID=00000001"));
    EXPECT_TRUE(third.head.startsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(HTTPServerFixture, ManyPipelinedRequestsOnSeveralConnectionsAreAnsweredInOrder)
{
    // Each connection sends all its requests at once, bodies among them; replies are written
    // as soon as each request is read, on whichever thread reads it, and must keep each
    // connection's order.
    startServer();
    constexpr int kConnections = 4;
    // 4 connections with 60 requests each make 240 replies. The path /c<connection>/<request> is
    // echoed in the body, so a reply that is out of order or on the wrong connection shows at
    // once.
    constexpr int kRequests = 60;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int c = 0; c < kConnections; ++c) {
        clients.push_back(std::make_unique<TestClient>(port));
        QByteArray requests;
        for (int i = 0; i < kRequests; ++i) {
            const QByteArray path = "/c" + QByteArray::number(c) + "/" + QByteArray::number(i);
            // Requests 3, 10, 17 and so on up to 59 carry a two-byte body, nine on each
            // connection. The expected body further down uses the same test, so the two have to
            // change together.
            if (i % 7 == 3)
                requests += "POST " + path + " HTTP/1.1\r\nContent-Length: 2\r\n\r\nok";
            else
                requests += get(path);
        }
        ASSERT_TRUE(clients.back()->send(requests));
    }
    // Reads one reply from each connection in turn rather than emptying one connection first, so
    // the replies of all four stay in flight together.
    for (int i = 0; i < kRequests; ++i) {
        for (int c = 0; c < kConnections; ++c) {
            const QByteArray path = "/c" + QByteArray::number(c) + "/" + QByteArray::number(i);
            const QByteArray expected = i % 7 == 3 ? "POST " + path + " 2:ok" : "GET " + path + " 0:";
            ASSERT_EQ(clients[size_t(c)]->readReply().body, expected) << "connection " << c;
        }
    }
}

TEST_F(HTTPServerFixture, ConnectionsDroppedMidReplyLeaveTheOthersAnsweredInOrder)
{
    // Some peers vanish (a reset) right after sending many requests, while the server is still
    // reading and answering them and writing the other connections' replies: each vanished one
    // is closed and forgotten, the rest get every reply in order, and connections opened
    // afterwards (on the freed descriptor numbers) are answered too.
    startServer();
    constexpr int kConnections = 8;
    constexpr int kRequests = 40;
    const auto requestsOf = [](int c) {
        QByteArray requests;
        for (int i = 0; i < kRequests; ++i)
            requests += get("/c" + QByteArray::number(c) + "/" + QByteArray::number(i));
        return requests;
    };
    // Odd connections are dropped: 1, 3, 5 and 7. The loop that reads replies steps through the
    // even ones by twos, and the later count expects half of them to remain, so both depend on
    // this rule.
    const auto dropped = [](int c) { return c % 2 == 1; };
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int c = 0; c < kConnections; ++c) {
        clients.push_back(std::make_unique<TestClient>(port));
        ASSERT_TRUE(clients.back()->isConnected());
    }
    // Makes sure the server already holds all eight before any of them sends or vanishes;
    // otherwise a dropped one might still be waiting to be accepted, and its reset would not hit a
    // connection in use.
    ASSERT_TRUE(waitForConnections(kConnections));
    for (int c = 0; c < kConnections; ++c)
        ASSERT_TRUE(clients[size_t(c)]->send(requestsOf(c)));
    for (int c = 0; c < kConnections; ++c) {
        if (!dropped(c))
            continue;
        // Closed with unread replies and a zero linger: the server's side is reset.
        const linger abort {1, 0};
        ::setsockopt(clients[size_t(c)]->fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        // Destroying the client closes its socket, and the linger setting turns that into a reset.
        // The slot stays in the vector as a null pointer, so later loops must not touch the odd
        // indexes.
        clients[size_t(c)].reset();
    }
    for (int i = 0; i < kRequests; ++i) {
        for (int c = 0; c < kConnections; c += 2) {
            const QByteArray path = "/c" + QByteArray::number(c) + "/" + QByteArray::number(i);
            ASSERT_EQ(clients[size_t(c)]->readReply().body, "GET " + path + " 0:")
                << "connection " << c;
        }
    }
    // The four dropped connections have to leave the server's list, while the four that were
    // answered stay open because their clients still live: 8 / 2.
    EXPECT_TRUE(waitForConnections(kConnections / 2));
    for (int c = 0; c < kConnections; ++c) {
        // Each fresh client lives for one round only, so descriptor numbers are given back and
        // taken again while the loop runs.
        TestClient fresh(port);
        ASSERT_TRUE(fresh.send(get("/again/" + QByteArray::number(c))));
        EXPECT_EQ(fresh.readReply().body, "GET /again/" + QByteArray::number(c) + " 0:");
    }
}

TEST_F(HTTPServerFixture, HeadGetsTheHeadOfGetWithoutBody)
{
    startServer();
    TestClient client(port);
    ASSERT_TRUE(client.send("HEAD /files/a.txt HTTP/1.1\r\n\r\n"));
    // `true` says that no body follows. Content-Length is 5 here as it would be for GET, so a
    // reader going by that field would wait for bytes that do not come.
    const Reply head = client.readReply(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.field("Content-Length"), QStringLiteral("5"));
    ASSERT_TRUE(client.send(get("/files/a.txt")));
    const Reply reply = client.readReply();
    EXPECT_EQ(reply.body, QByteArray("alpha")); // no stray body bytes came before it
}

TEST_F(HTTPServerFixture, ChunkedReplyIsFramedPieceByPiece)
{
    startServer();
    TestClient client(port);
    ASSERT_TRUE(client.send(get("/chunked")));
    const Reply reply = client.readReply();
    EXPECT_EQ(reply.field("Transfer-Encoding"), QStringLiteral("chunked"));
    // The two ways of framing exclude each other: a length beside the chunked coding would leave
    // the receiver with two answers to where the body ends.
    EXPECT_TRUE(reply.field("Content-Length").isNull());
    // The body is compared as it came over the wire, with the size lines and the closing zero
    // chunk. The second piece is 6 bytes long because its leading space counts.
    EXPECT_EQ(reply.body, QByteArray("5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"));
}

TEST_F(HTTPServerFixture, HeadLinesShareOneDeadline)
{
    // Set before the server starts, so that the connection made below already works with the short
    // limit.
    TestConnectionSettings::headerTimeout = 0.5;
    startServer();
    TestClient client(port);
    ASSERT_TRUE(client.send("GET /slow HTTP/1.1\r\n"));
    // A peer trickling whole field lines a byte at a time: each line alone would be in time.
    const QByteArray line = "X: y\r\n";
    const auto begin = std::chrono::steady_clock::now();
    bool closed = false;
    // One byte goes out every 50 ms, so a line of 6 bytes takes about 300 ms, less than the 0.5 s
    // limit. A limit that restarted with each line would therefore not strike. The 200 rounds last
    // about 10 s and make some 33 lines, too few to meet the bound on head lines instead.
    for (int i = 0; i < 200 && !closed; ++i) {
        pollfd poller{client.fd(), POLLIN, 0};
        // The wait paces the loop and watches for the close at the same time. When the socket
        // turns readable, recv() returning 0 or an error means closed; a byte of data would leave
        // `closed` false and fail the test.
        if (::poll(&poller, 1, 50) > 0) {
            char byte;
            closed = ::recv(client.fd(), &byte, 1, 0) <= 0;
            break;
        }
        // Sending to a connection the server has already closed can fail before the poll notices,
        // so a failed send counts as the close too.
        closed = !client.send(line.mid(i % line.size(), 1));
    }
    EXPECT_TRUE(closed);
    const double elapsed
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The clock starts only after the request line was sent, so slightly less than 0.5 s may be
    // measured; 0.4 leaves room for that. The upper bound is generous for slow machines, yet well
    // below the 10 s the loop could run.
    EXPECT_GE(elapsed, 0.4);
    EXPECT_LT(elapsed, 5.0);
}

TEST_F(HTTPServerFixture, StalledBodyTimesOutWhileATricklingOneGoesOn)
{
    // Limits the silence between pieces of a body, not the time for the whole body, which is what
    // the two halves of this test tell apart.
    TestConnectionSettings::bodyIdleTimeout = 0.5;
    startServer();
    {
        // Ten bytes, one each 100 ms: longer than the idle time-out, but never silent for it.
        TestClient client(port);
        ASSERT_TRUE(client.send("POST /trickle HTTP/1.1\r\nContent-Length: 10\r\n\r\n"));
        for (char c = '0'; c <= '9'; ++c) {
            pollfd poller{client.fd(), POLLIN, 0};
            // Serves as the 100 ms pause before each byte and as the check that the server has
            // neither answered nor closed. Ten pauses add up to 1 s, twice the time-out, so the
            // body completes only if each byte restarts the timer.
            ASSERT_EQ(::poll(&poller, 1, 100), 0) << "closed before the body was complete";
            ASSERT_TRUE(client.send(QByteArray(1, c)));
        }
        EXPECT_EQ(client.readReply().body, QByteArray("POST /trickle 10:0123456789"));
    }
    TestClient stalled(port);
    // Sends 3 of the 10 announced bytes and then falls silent, so the server is left waiting
    // inside the body.
    ASSERT_TRUE(stalled.send("POST /stalled HTTP/1.1\r\nContent-Length: 10\r\n\r\n012"));
    const auto begin = std::chrono::steady_clock::now();
    // The stalled connection ends without any reply, not even an error one, so its client reads
    // nothing before the close.
    EXPECT_TRUE(stalled.readToClose().isEmpty());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
              5.0);
}

TEST_F(HTTPServerFixture, ConnectionsBeyondTheLimitAreClosedAtOnce)
{
    startServer();
    // Set on a server that is already running; it has to hold for the connections accepted from
    // here on.
    server->setMaximumConnections(2);
    TestClient first(port);
    TestClient second(port);
    // Both must be counted before the third connects. Otherwise the third could be taken in while
    // there is still room, and one of the first two would be turned away.
    ASSERT_TRUE(waitForConnections(2));
    TestClient third(port);
    // The refused client sees a plain close, without an error reply. The two accepted earlier are
    // unaffected, as the count and the request on `first` show.
    EXPECT_TRUE(third.readToClose().isEmpty());
    EXPECT_EQ(server->numberOfHTTPConnections(), 2u);
    ASSERT_TRUE(first.send(get("/still")));
    EXPECT_EQ(first.readReply().status, 200);
}

TEST_F(HTTPServerFixture, StopClosesConnectionsUnlessAskedToKeepThem)
{
    startServer();
    {
        TestClient client(port);
        ASSERT_TRUE(waitForConnections(1));
        // Without an argument, stop() closes the open connections too. The client sees the close,
        // the count falls to 0, and the port reads 0 until the next start.
        server->stop();
        EXPECT_TRUE(client.waitForClose());
        EXPECT_EQ(server->numberOfHTTPConnections(), 0u);
        EXPECT_EQ(server->listeningPort(), 0);
        EXPECT_FALSE(server->isRunning());
    }
    ASSERT_TRUE(server->start());
    // Read anew, because the restarted server need not listen on the same port as before.
    port = server->listeningPort();
    TestClient kept(port);
    ASSERT_TRUE(waitForConnections(1));
    // With true, only the listening ends: `kept` stays connected and is still answered further
    // down, although the server takes no new connections.
    server->stop(true);
    // The listening descriptor closes on the socket's queue right after.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int refused;
    // Tries to connect until it is refused, which may take several rounds since the listener
    // closes a moment after stop() returns. Each attempt that succeeds is closed at once, so it
    // does not linger beside `kept`. After 10 s the loop gives up and the check below fails.
    while ((refused = connectLoopback(port)) != -1 && std::chrono::steady_clock::now() < until) {
        ::close(refused);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(refused, -1);
    ASSERT_TRUE(kept.send(get("/kept")));
    EXPECT_EQ(kept.readReply().body, QByteArray("GET /kept 0:"));
    // Only `kept` is left in the list. Shutting down its sending side then lets the server read
    // the end of the stream, after which the connection is expected to go and the count to reach
    // 0.
    EXPECT_EQ(server->numberOfHTTPConnections(), 1u);
    ::shutdown(kept.fd(), SHUT_WR);
    // It leaves the list when it dies.
    EXPECT_TRUE(waitForConnections(0));
}

namespace {

// Every field name of a reply head (lower case), with how often it came.
QMap<QByteArray, int> fieldCounts(const QByteArray& head)
{
    QMap<QByteArray, int> counts;
    const QList<QByteArray> lines = head.split('\n');
    // Starts at 1 to pass over the status line. Splitting at the line feed leaves the carriage
    // return at the end of each value, which does not matter since only names are counted.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Skips the blank line, which has no colon, and any line that begins with one. Names are
        // put in lower case, so "Date" and "date" in one head count as 2 and are caught as a
        // duplicate.
        if (colon > 0)
            ++counts[lines[i].left(colon).toLower()];
    }
    return counts;
}

// Replaces the date and adds a field before the default serialises, as a subclass may.
class StampingConnection : public CollectingConnection {
public:
    using CollectingConnection::CollectingConnection;

protected:
    // Changes the message before handing it on, because the default returns finished bytes. The
    // name "date" is in lower case here, and the test expects a single date field with this value,
    // so the default must recognise it whatever its case and not add its own.
    QByteArray preprocessResponse(NXHTTPMessage& response) override
    {
        response.setHeaderFieldBytes("date", "Thu, 01 Jan 1970 00:00:00 GMT");
        response.setHeaderFieldBytes("X-Stamp", "1");
        return NXHTTPConnection::preprocessResponse(response);
    }
};

// Keeps the line each malformed request was refused for, as a subclass may look at it.
class RefusingConnection : public CollectingConnection {
public:
    using CollectingConnection::CollectingConnection;

    // Hands out the lines and empties the list under one lock, so no line recorded by a connection
    // in between is lost or returned twice.
    static QList<QByteArray> takeLines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(lines_, {});
    }

protected:
    // Records the line before the default answers, so a test that has read the 400 reply can rely
    // on finding it. The inner block releases the lock first, which keeps the default's work out
    // of it.
    void handleInvalidRequest(const QByteArray& line) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.append(line);
        }
        NXHTTPConnection::handleInvalidRequest(line);
    }

private:
    // Static because the server makes the connection objects itself and the test has no pointer to
    // them. All connections share the list, so they need the lock, and a test has to empty it
    // before each case.
    static inline std::mutex mutex_;
    static inline QList<QByteArray> lines_;
};

} // namespace

TEST_F(HTTPServerFixture, ReplyHeadsCarryTheServerFieldsOnceAndSayWhetherTheConnectionStays)
{
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        // Kept as text, since it is compared with the field as sent. The numbers follow from the
        // echoed body: "GET /p 0:" has 9 characters and "POST /u 2:ab" has 12.
        const char* length; // null: chunked
        const char* connection; // null: no such field
        bool headOnly = false;
    };
    const Case cases[] = {
        {"plain", get("/p"), 200, "9", nullptr},
        {"duplicate and odd-case fields", get("/d", "X-A: 1\r\nx-a: 2\r\nhOsT: again\r\n"), 200,
         "9", nullptr},
        {"folded field", get("/f", "X-Fold: a\r\n b\r\n"), 200, "9", nullptr},
        {"HEAD", "HEAD /files/a.txt HTTP/1.1\r\n\r\n", 200, "5", nullptr, true},
        {"1.0 keep-alive", "GET /o HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 200, "9",
         "keep-alive"},
        {"1.0", "GET /o HTTP/1.0\r\n\r\n", 200, "9", "close"},
        {"1.1 close in capitals", get("/c", "CONNECTION: CLOSE\r\n"), 200, "9", "close"},
        {"chunked request", "POST /u HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         200, "12", nullptr},
        {"expecting to continue", "POST /e HTTP/1.1\r\nExpect: 100-continue\r\n"
                                  "Content-Length: 2\r\n\r\nab",
         200, "12", nullptr},
        {"chunked reply", get("/chunked"), 200, nullptr, nullptr},
        {"range", get("/files/a.txt", "Range: bytes=1-2\r\n"), 206, "2", nullptr},
        {"not found", get("/missing"), 404, "0", nullptr},
        {"version not supported", "GET /v HTTP/2.0\r\n\r\n", 505, "0", nullptr},
        {"malformed", get("/m", "Bad Name: v\r\n"), 400, "0", "close"},
    };
    const QRegularExpression date(QStringLiteral(
        "^[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT$"));
    // Runs the whole table twice, first with the default reply heads and then with the subclass
    // that sets its own date, so one set of expectations covers both.
    for (const bool stamping : {false, true}) {
        startServer(stamping ? NXHTTPServer::connectionClass<StampingConnection>()
                             : NXHTTPServer::connectionClass<CollectingConnection>());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (stamping ? " (stamping)" : ""));
            // A new connection for each case, because some of the cases end theirs.
            TestClient client(port);
            ASSERT_TRUE(client.send(c.request));
            const Reply reply = client.readReply(c.headOnly);
            ASSERT_EQ(reply.status, c.status) << reply.head.toStdString();
            const QMap<QByteArray, int> counts = fieldCounts(reply.head);
            // Checks each field the reply holds, not just the expected ones, so a field written by
            // both the hook and the default fails here with its name.
            for (auto it = counts.begin(); it != counts.end(); ++it)
                EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " in\n"
                                         << reply.head.toStdString();
            if (c.length) {
                EXPECT_EQ(reply.field("Content-Length"), QLatin1String(c.length));
                EXPECT_FALSE(counts.contains("transfer-encoding"));
            } else {
                EXPECT_EQ(reply.field("Transfer-Encoding"), QStringLiteral("chunked"));
                EXPECT_FALSE(counts.contains("content-length"));
            }
            EXPECT_EQ(reply.field("Connection"), c.connection ? QLatin1String(c.connection)
                                                              : QString());
            EXPECT_EQ(reply.field("Accept-Ranges"), QStringLiteral("bytes"));
            // Error replies are made without the hook.
            const bool stamped = stamping && c.status < 400;
            EXPECT_EQ(reply.field("X-Stamp"), stamped ? QStringLiteral("1") : QString());
            // Stamped replies must keep the hook's fixed date. The others, among them the 400, 404
            // and 505 of the stamping round, need a real one, of which only the form is checked
            // here.
            if (stamped) {
                EXPECT_EQ(reply.field("Date"), QStringLiteral("Thu, 01 Jan 1970 00:00:00 GMT"));
            } else {
                EXPECT_TRUE(date.match(reply.field("Date")).hasMatch())
                    << reply.field("Date").toStdString();
            }
            // Only these rows have a body to measure against the field: HEAD announces 5 bytes but
            // sends none, and a chunked reply has no length.
            if (c.status == 200 && c.length && !c.headOnly) {
                EXPECT_EQ(reply.body.size(), QByteArray(c.length).toInt());
            }
        }
        // The next round needs a new server, since the connection class is chosen when one is
        // started.
        server->stop();
        server.reset();
    }
}

namespace {

// "/len/<n>": n bytes; anything else: nothing there.
class LengthConnection : public NXHTTPConnection {
public:
    using NXHTTPConnection::NXHTTPConnection;

protected:
    // The number is what follows the 5 characters of "/len/", so "/len/13" gives 13 bytes of 'x'.
    // Text that is not a number turns into 0 and an empty body. Returning nullptr is what leads to
    // the 404 of the "/missing" row.
    std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString&,
                                                          const QString& uri) override
    {
        if (!uri.startsWith(QLatin1String("/len/")))
            return nullptr;
        return std::make_shared<NXHTTPDataResponse>(QByteArray(uri.mid(5).toInt(), 'x'));
    }
};

} // namespace

TEST_F(HTTPServerFixture, ReplyHeadsAreExactWhateverRepliesCameBeforeAndAcrossSeconds)
{
    // Replies that differ in status, length or what they say of the connection, in turn on the
    // same connections, while the seconds turn: each head is exactly what its own reply and
    // second make.
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray statusLine;
        int length;
        const char* connection; // null: no such field
        bool headOnly = false;
    };
    // The order matters, since all rows run on one connection. Neighbours differ in length, status
    // or Connection field, and "5 bytes again" shows that nothing of the 13-byte reply is left
    // over. The 1.0 row has to ask for keep-alive so that the rows after it can follow, and the
    // row that closes has to be last.
    const Case cases[] = {
        {"5 bytes", get("/len/5"), "HTTP/1.1 200 OK", 5, nullptr},
        {"13 bytes", get("/len/13"), "HTTP/1.1 200 OK", 13, nullptr},
        {"5 bytes again", get("/len/5"), "HTTP/1.1 200 OK", 5, nullptr},
        {"not found", get("/missing"), "HTTP/1.1 404 Not Found", 0, nullptr},
        {"HEAD", "HEAD /len/7 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", 7, nullptr, true},
        {"1.0 keep-alive", "GET /len/5 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         "HTTP/1.1 200 OK", 5, "keep-alive"},
        {"empty", get("/len/0"), "HTTP/1.1 200 OK", 0, nullptr},
        {"5 bytes, last", get("/len/5", "Connection: close\r\n"), "HTTP/1.1 200 OK", 5, "close"},
    };
    startServer(NXHTTPServer::connectionClass<LengthConnection>());
    // Holds each distinct date once. Dates change by the second, so the size of the set tells how
    // many different seconds the replies came from.
    QSet<QByteArray> dates;
    const auto started = std::chrono::steady_clock::now();
    // Until replies of three seconds came (two turns), for at most 5 s.
    while (dates.size() < 3 && std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
        TestClient client(port);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The clock is read before sending and again after the reply, so the date must name a
            // second in between. If the two readings are 100 and 101, either is right; if both are
            // 100, only that one is.
            const std::time_t before = std::time(nullptr);
            ASSERT_TRUE(client.send(c.request));
            const Reply reply = client.readReply(c.headOnly);
            const std::time_t after = std::time(nullptr);
            const QByteArray date = reply.field("Date").toLatin1();
            bool dateOfTheReply = false;
            for (std::time_t second = before; second <= after; ++second)
                dateOfTheReply |= date == NXHTTPConnection::dateAsString(
                                              std::chrono::system_clock::from_time_t(second));
            EXPECT_TRUE(dateOfTheReply) << date.toStdString();
            dates.insert(date);
            // Builds the complete head, so the order of the fields counts as well: length,
            // Connection if there is one, Date, Accept-Ranges. The date is taken from the reply
            // itself, having been checked just above.
            QByteArray expected = c.statusLine + "\r\nContent-Length: "
                + QByteArray::number(c.length) + "\r\n";
            if (c.connection)
                expected += QByteArray("Connection: ") + c.connection + "\r\n";
            expected += "Date: " + date + "\r\nAccept-Ranges: bytes\r\n\r\n";
            ASSERT_EQ(reply.head, expected);
            // The HEAD row states a length of 7 and still brings no body, so the next reply has to
            // follow directly after its head.
            EXPECT_EQ(reply.body, c.headOnly ? QByteArray() : QByteArray(c.length, 'x'));
        }
        // The last row asked for the close, so every pass ends its connection and the next one
        // opens another.
        EXPECT_TRUE(client.waitForClose());
    }
    EXPECT_EQ(dates.size(), 3);
}

TEST_F(HTTPServerFixture, AMalformedHeadIsRefusedForTheLineThatBreaksIt)
{
    // Short heads go to the parser whole, longer ones line by line: the refusal names the same
    // line either way.
    QByteArray padding;
    // Each line has 151 or 152 bytes, so 60 of them come to about 9 KB. That makes a long head
    // while staying below the bounds on lines, line length and total size, so the malformed line
    // is the only reason for a refusal.
    for (int i = 0; i < 60; ++i)
        padding += "X-Pad-" + QByteArray::number(i) + ": " + QByteArray(140, 'p') + "\r\n";
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray line;
    };
    // The expected line includes its CRLF. When adding names, mind that a hexadecimal escape takes
    // in every hexadecimal digit after it: "\x01N" ends before the N, whereas "\x01B" would become
    // a single character.
    const Case cases[] = {
        {"short head", get("/g", "X-A: 1\r\nBad\x01Name: v\r\nX-B: 2\r\n"), "Bad\x01Name: v\r\n"},
        {"long head", get("/g", padding + "Bad\x01Name: v\r\nX-B: 2\r\n"), "Bad\x01Name: v\r\n"},
        {"request line", "GET /a b c HTTP/1.1\r\nHost: test\r\n\r\n",
         "GET /a b c HTTP/1.1\r\n"},
        {"last line", get("/g", "X-A: 1\r\nBad\x01: v\r\n"), "Bad\x01: v\r\n"},
        {"after empty lines", "\r\n\r\n" + get("/g", "Bad\x01Name: v\r\n"), "Bad\x01Name: v\r\n"},
    };
    startServer(NXHTTPServer::connectionClass<RefusingConnection>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Throws away whatever earlier cases left in the shared list, so the comparison below sees
        // this request alone.
        RefusingConnection::takeLines();
        TestClient client(port);
        ASSERT_TRUE(client.send(c.request));
        EXPECT_EQ(client.readReply().status, 400);
        // Exactly one line is expected: the refusal comes once, for the first bad line, and the
        // good "X-B" field after it is not reported.
        EXPECT_EQ(RefusingConnection::takeLines(), QList<QByteArray>{c.line});
    }
}

TEST_F(HTTPServerFixture, ServerSettingsReachConnectionsAndPublication)
{
    server = std::make_shared<NXHTTPServer>();
    server->setDocumentRoot(root + QStringLiteral("/sub/.."));
    // The ".." is resolved and a closing slash added, so root + "/sub/.." comes back as the root
    // itself with "/" at its end.
    EXPECT_EQ(server->config()->documentRoot(), root + QLatin1Char('/'));
    EXPECT_EQ(server->domain(), QStringLiteral("local."));
    EXPECT_EQ(server->name(), QStringLiteral(""));
    EXPECT_TRUE(server->type().isNull());
    server->setInterface(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server->start());
    // No type: nothing is published.
    EXPECT_TRUE(server->publishedName().isNull());
    EXPECT_NE(server->listeningPort(), 0);

    auto other = std::make_shared<NXHTTPServer>();
    other->setInterface(QStringLiteral("127.0.0.1"));
    // `server` is still listening on this address and port, so the second start has to fail, fill
    // in the error and leave `other` not running.
    other->setPort(server->listeningPort());
    platform::Error error;
    EXPECT_FALSE(other->start(&error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(other->isRunning());
}

TEST(HTTPConnectionFraming, LengthsAndCodingsAreParsedStrictly)
{
    using F = NXHTTPConnection::BodyFraming;
    // The lists hold the values of all Content-Length and all Transfer-Encoding fields of one
    // request, so a repeated field is a list of two. `expectsBody` tells whether the request's
    // method comes with a body.
    struct Case {
        QList<QByteArray> lengths;
        QList<QByteArray> codings;
        bool expectsBody;
        F::Kind kind;
        uint64_t length;
    };
    // The limit is 1024: that length passes and 1025 is TooLarge. 18446744073709551615 still fits
    // 64 bits and so is TooLarge as well, while one more does not fit and is Invalid. Two equal
    // lengths are refused like different ones. Without an expected body, no length or "0" gives
    // None, but "5" or a coding is Invalid.
    const Case cases[] = {
        {{"12"}, {}, true, F::Length, 12},
        {{" 7 "}, {}, true, F::Length, 7},
        {{"0"}, {}, true, F::Length, 0},
        {{"-1"}, {}, true, F::Invalid, 0},
        {{"-2"}, {}, true, F::Invalid, 0},
        {{"12abc"}, {}, true, F::Invalid, 0},
        {{""}, {}, true, F::Invalid, 0},
        {{"18446744073709551616"}, {}, true, F::Invalid, 0},
        {{"18446744073709551615"}, {}, true, F::TooLarge, 0},
        {{"1", "1"}, {}, true, F::Invalid, 0},
        {{}, {"chunked"}, true, F::Chunked, 0},
        {{}, {"Chunked"}, true, F::Chunked, 0},
        {{}, {"gzip, chunked"}, true, F::Invalid, 0},
        {{}, {"chunked", "chunked"}, true, F::Invalid, 0},
        {{"3"}, {"chunked"}, true, F::Invalid, 0},
        {{}, {}, true, F::Invalid, 0},
        {{}, {}, false, F::None, 0},
        {{"0"}, {}, false, F::None, 0},
        {{"5"}, {}, false, F::Invalid, 0},
        {{}, {"chunked"}, false, F::Invalid, 0},
        {{"1025"}, {}, true, F::TooLarge, 0},
        {{"1024"}, {}, true, F::Length, 1024},
    };
    for (const Case& c : cases) {
        const F framing = NXHTTPConnection::bodyFraming(c.lengths, c.codings, c.expectsBody, 1024);
        SCOPED_TRACE(c.lengths.join(',').toStdString() + " / " + c.codings.join(',').toStdString());
        EXPECT_EQ(framing.kind, c.kind);
        // The length has a meaning only for this kind, so the zeros in the other rows are mere
        // fillers and are not compared.
        if (c.kind == F::Length) {
            EXPECT_EQ(framing.length, c.length);
        }
        // Every refusal must bring a warning text along; TooLarge is not held to that here.
        if (c.kind == F::Invalid) {
            EXPECT_NE(framing.warning, nullptr);
        }
    }
}

TEST(HTTPConnectionFraming, ChunkSizeLinesTakeTheirHexadecimalDigits)
{
    struct Case {
        QByteArray line;
        bool ok;
        uint64_t size;
    };
    // 1a is 1 * 16 + 10 = 26, in either case of letter. Sixteen f's are the largest value 64 bits
    // hold, and a 1 with sixteen zeros is one past it and refused. After the digits, spaces may
    // lead to a semicolon, as in "5 ;x", but not to other text, as in "1a zz".
    const Case cases[] = {
        {"1a\r\n", true, 26},
        {"1A;name=value\r\n", true, 26},
        {"0\r\n", true, 0},
        {"ffffffffffffffff\r\n", true, 0xffffffffffffffffull},
        {"10000000000000000\r\n", false, 0},
        {"\r\n", false, 0},
        {"-1\r\n", false, 0},
        {"1a zz\r\n", false, 0},
        {"5 ;x\r\n", true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // 99 is not the size of any row, so a parser that reported success without storing a
        // result would be found out.
        uint64_t size = 99;
        EXPECT_EQ(NXHTTPConnection::parseChunkSize(c.line, &size), c.ok);
        if (c.ok) {
            EXPECT_EQ(size, c.size);
        }
    }
}

// Head lines end where QByteArray::indexOf finds CRLF: a bare line feed or carriage return is
// inside a line, and a line feed just at `from` whose carriage return lies before it is no end.
TEST(HTTPConnectionFraming, HeadLinesEndAtTheFirstCRLFFromWhereTheSearchStarts)
{
    struct Case {
        QByteArray data;
        qsizetype from;
    };
    // In "a\r\nb\r\n" the first CRLF is at 1 and the second at 4. Starting at 2, on the line feed
    // of the first, must find 4, the same as starting at 3. Starting at 3 in "a\r\n" begins at the
    // very end and finds nothing, which is -1, as for the empty data.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n", 0},  {"a\nb\rc\r\n", 0}, {"\r\n", 0},   {"\n\r\n", 0},
        {"a\r\nb\r\n", 2},         {"a\r\nb\r\n", 3},  {"a\r\n", 1},   {"a\r\n", 3},
        {"no end\r", 0},             {"\n\n\r\r", 0},    {"", 0},        {"\r\r\n\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toStdString() + " from " + std::to_string(c.from));
        // QByteArray::indexOf serves as the reference, so new rows need only the data and a
        // starting point, no worked-out position.
        EXPECT_EQ(NXHTTPConnection::indexOfCRLF(c.data, c.from), c.data.indexOf("\r\n", c.from));
    }
}

TEST(HTTPConnectionUtilities, QueryParametersAndDates)
{
    const auto params = NXHTTPConnection::parseParams(
        QStringLiteral("a=1&b=x%20y&&noequals&=empty&c=1+2&d=%zz&%zz=skipped&e=%C3%A9&f=a=b"));
    EXPECT_EQ(params.value(QStringLiteral("a")).toString(), QStringLiteral("1"));
    EXPECT_EQ(params.value(QStringLiteral("b")).toString(), QStringLiteral("x y"));
    // A plus sign stays a plus sign; only percent escapes are decoded, as in "x%20y".
    EXPECT_EQ(params.value(QStringLiteral("c")).toString(), QStringLiteral("1+2"));
    // A value that cannot be decoded keeps its key, with an invalid QVariant, so a caller can tell
    // it from a missing parameter. A key that cannot be decoded drops the whole pair.
    ASSERT_TRUE(params.contains(QStringLiteral("d")));
    EXPECT_FALSE(params.value(QStringLiteral("d")).isValid());
    EXPECT_EQ(params.value(QStringLiteral("e")).toString(), QString::fromUtf8("\xc3\xa9"));
    // The pair is split at its first equals sign, and later ones belong to the value.
    EXPECT_EQ(params.value(QStringLiteral("f")).toString(), QStringLiteral("a=b"));
    // Left are a, b, c, d, e and f. The empty piece between the two ampersands, "noequals", the
    // pair with no key and the one with the key "%zz" are dropped.
    EXPECT_EQ(params.size(), 6);

    using namespace std::chrono;
    const auto time = system_clock::from_time_t(1797097200); // a Saturday in December 2026
    EXPECT_EQ(NXHTTPConnection::dateAsString(time), QByteArray("Sat, 12 Dec 2026 17:40:00 GMT"));
}

TEST_F(HTTPServerFixture, RangeFieldsGetPartialRepliesOrThePlainOne)
{
    // The byte at position p is 'a' + p % 26, so a slice taken one place off differs from the
    // expected one.
    QByteArray source;
    for (int i = 0; i < 1000; ++i)
        source += char('a' + i % 26);
    write(root + QStringLiteral("/thousand.bin"), source);
    startServer();
    struct Case {
        const char* field;
        int status;
        const char* contentRange; // null: none
        int first;
        int length;
    };
    // The last byte is at 999. "-200" means the final 200 bytes and so starts at 1000 - 200 = 800,
    // and "900-" runs to the end. Ranges that start past the end, overlap, select nothing or
    // cannot be read are ignored: the reply is the plain 200 with the whole file, not an error.
    const Case cases[] = {
        {"bytes=0-499", 206, "bytes 0-499/1000", 0, 500},
        {"bytes=-200", 206, "bytes 800-999/1000", 800, 200},
        {"bytes=900-", 206, "bytes 900-999/1000", 900, 100},
        {"bytes=1000-", 200, nullptr, 0, 1000},
        {"bytes=0-10,5-20", 200, nullptr, 0, 1000},
        {"bytes=-0", 200, nullptr, 0, 1000},
        {"bytes=0-18446744073709551615", 200, nullptr, 0, 1000},
        {"bytes=a-b", 200, nullptr, 0, 1000},
        {"items=0-1", 200, nullptr, 0, 1000},
        {"bytes", 200, nullptr, 0, 1000},
    };
    // One connection serves all rows, so each partial or whole reply also has to leave the stream
    // at the right place for the next.
    TestClient client(port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(client.send(get("/files/thousand.bin", QByteArray("Range: ") + c.field + "\r\n")));
        const Reply reply = client.readReply();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.field("Content-Range"),
                  c.contentRange ? QString::fromLatin1(c.contentRange) : QString());
        EXPECT_EQ(reply.body, source.mid(c.first, c.length));
    }
    // Several ranges: one multipart body, the ranges in order of position.
    ASSERT_TRUE(client.send(get("/files/thousand.bin", "Range: bytes=500-599,0-99,100-109\r\n")));
    const Reply reply = client.readReply();
    ASSERT_EQ(reply.status, 206);
    const QString type = reply.field("Content-Type");
    ASSERT_TRUE(type.startsWith(QStringLiteral("multipart/byteranges; boundary=")));
    // The server chooses the boundary, so it is read from the reply and used to build the expected
    // body.
    const QByteArray boundary = type.mid(type.indexOf(QLatin1Char('=')) + 1).toUtf8();
    // The length covers the boundary lines and the heads of the parts as well, not just the 100 +
    // 10 + 100 bytes taken from the file.
    EXPECT_EQ(reply.field("Content-Length").toLongLong(), reply.body.size());
    // Each part opens with CRLF, two dashes and the boundary, then its own Content-Range and a
    // blank line. The closing boundary has two more dashes after it. The adjoining ranges 0-99 and
    // 100-109 stay two parts and are not joined.
    const QByteArray expected = "\r\n--" + boundary + "\r\nContent-Range: bytes 0-99/1000\r\n\r\n"
        + source.mid(0, 100) + "\r\n--" + boundary
        + "\r\nContent-Range: bytes 100-109/1000\r\n\r\n" + source.mid(100, 10) + "\r\n--"
        + boundary + "\r\nContent-Range: bytes 500-599/1000\r\n\r\n" + source.mid(500, 100)
        + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(reply.body, expected);
    // The connection stays usable.
    ASSERT_TRUE(client.send(get("/after")));
    EXPECT_EQ(client.readReply().body, QByteArray("GET /after 0:"));
}
