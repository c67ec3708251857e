// The server with real clients: Python's websockets library talking to an echoing WebSocket a
// connection hands its socket to, and curl posting form fields and a 64 MiB file that a
// connection splits into parts as the body arrives.
#include "HTTPServerTestSupport.h"

#include "httpserver/NXMultipartFormDataParser.h"
#include "httpserver/NXMultipartMessageHeaderField.h"
#include "httpserver/NXWebSocket.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Echoes every text message.
class EchoDelegate : public NXWebSocketDelegate {
public:
    void webSocketDidReceiveMessage(NXWebSocket* webSocket,
                                    const std::optional<QString>& message) override
    {
        // A message without text, which is how undecodable UTF-8 is reported, is echoed as an
        // empty one, so the client still gets an answer.
        webSocket->sendMessage(message.value_or(QString()));
    }
};

// Each part as it arrived: its name, file name, length and SHA-1 of its content.
class PartDigests : public NXMultipartFormDataParserDelegate {
public:
    void processStartOfPartWithHeader(const NXMultipartMessageHeader& header) override
    {
        // field() may answer null, so a part without Content-Disposition gets an empty name and
        // file name instead of a crash.
        const NXMultipartMessageHeaderField* disposition
            = header.field(QStringLiteral("Content-Disposition"));
        name_ = disposition ? disposition->params().value(QStringLiteral("name")) : QString();
        filename_ = disposition ? disposition->params().value(QStringLiteral("filename"))
                                : QString();
        // One instance takes all parts of a body in turn, so the hash and the length start afresh
        // here. Otherwise the second part's digest would also cover the first part's content.
        hash_.reset();
        length_ = 0;
    }
    void processContent(QByteArrayView data, const NXMultipartMessageHeader&) override
    {
        // A part may come in many pieces. Hashing them as they arrive keeps memory use small
        // however large the file is, and the digest does not depend on where the pieces were cut.
        hash_.addData(data);
        length_ += data.size();
    }
    void processEndOfPartWithHeader(const NXMultipartMessageHeader&) override
    {
        // Writes one line per finished part, with "-" where there is no file name, such as "title
        // - 13 " followed by 40 hex digits. The test compares the whole text, so the spacing and
        // the final line end matter.
        summary += QStringLiteral("%1 %2 %3 %4\n")
                       .arg(name_, filename_.isEmpty() ? QStringLiteral("-") : filename_)
                       .arg(length_)
                       .arg(QString::fromLatin1(hash_.result().toHex()))
                       .toUtf8();
    }

    QByteArray summary;

private:
    QString name_;
    QString filename_;
    QCryptographicHash hash_{QCryptographicHash::Sha1};
    qint64 length_ = 0;
};

// "/echo" upgrades to an echoing WebSocket; a POST to "/upload" is read as multipart form data
// and answered with one line per part; everything else as the collecting connection does.
class UpgradingConnection : public CollectingConnection {
public:
    using CollectingConnection::CollectingConnection;

    // The delegate holds no state, so one instance serves all connections, and static storage
    // keeps it alive after the connection that handed its socket over is gone.
    static inline const std::shared_ptr<EchoDelegate> echo = std::make_shared<EchoDelegate>();

protected:
    std::shared_ptr<NXWebSocket> webSocketForURI(const QString& uri) override
    {
        if (uri != QLatin1String("/echo"))
            return nullptr;
        // The request and the socket pass to the WebSocket, which takes over the conversation. The
        // delegate is set before the WebSocket is returned, so it is in place for the first
        // message. For other paths the null answer above leads to a 404.
        auto webSocket = NXWebSocket::create(takeRequest(), asyncSocket());
        webSocket->setDelegate(echo);
        return webSocket;
    }
    // 128 MiB is twice the 64 MiB file the test posts, which leaves room for the part headers and
    // boundaries around it.
    uint64_t maximumRequestBodyLength() const override { return 128ull << 20; }
    void prepareForBodyWithSize(uint64_t) override
    {
        // "boundary=" is nine characters long, so mid(at + 9) is the rest of the field after it.
        // This relies on the boundary being the last parameter. Without one, parser_ becomes null
        // and the body is collected as plain data.
        const QString type = request()->headerField(QStringLiteral("Content-Type"));
        const qsizetype at = type.indexOf(QLatin1String("boundary="));
        parser_ = at < 0 ? nullptr
                         : NXMultipartFormDataParser::parserWithBoundary(type.mid(at + 9));
        // A new collector for each body keeps the lines of an earlier upload on the same
        // connection out of this answer.
        parts_ = std::make_shared<PartDigests>();
        if (parser_)
            parser_->setDelegate(parts_);
    }
    void processBodyData(const QByteArray& data) override
    {
        if (!parser_) {
            CollectingConnection::processBodyData(data);
            return;
        }
        // A parser that refuses the data is dropped, and later pieces of the body then take the
        // branch above.
        if (!parser_->appendData(data))
            parser_.reset();
    }
    std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString& method,
                                                          const QString& uri) override
    {
        // parts_ is null until a body has been announced, so a GET of "/upload" goes to the base
        // class. The exchange empties it again, which means a summary is handed out once and a
        // later request without a body cannot receive it.
        if (uri == QLatin1String("/upload") && parts_)
            return std::make_shared<NXHTTPDataResponse>(std::exchange(parts_, nullptr)->summary);
        return CollectingConnection::httpResponseForMethod(method, uri);
    }

private:
    std::unique_ptr<NXMultipartFormDataParser> parser_;
    std::shared_ptr<PartDigests> parts_;
};

class UpgradeAndUploadTest : public HTTPServerFixture {
protected:
    // Waits until the server lists `count` WebSockets.
    bool waitForWebSockets(size_t count)
    {
        // The steady clock does not jump when the system time is set, so the limit stays at ten
        // seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The count is polled because it may change a little after the client sees the effect. The
        // deadline is checked only while the count is wrong, so a match found late still counts as
        // success.
        while (server->numberOfWebSocketConnections() != count) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
};

bool hasPythonWebSockets()
{
    // Answers false if the interpreter is missing, the import fails, or the probe takes over 30
    // seconds. The exit status is checked before the exit code because the code means nothing
    // after a crash.
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"),
                                                     QStringLiteral("import websockets")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit
        && probe.exitCode() == 0;
}

// Run by Debian's own interpreter: the messages at each length step of the framing go out and
// must come back unchanged; the library itself checks the handshake's accept value.
const char* const kEchoClient = R"(
import asyncio, sys, websockets
async def main():
    uri = "ws://127.0.0.1:%s/echo" % sys.argv[1]
    async with websockets.connect(uri, max_size=None, close_timeout=5) as ws:
        for length in (0, 125, 126, 65535):
            text = "".join(chr(0x61 + i % 26) for i in range(length))
            await ws.send(text)
            echoed = await asyncio.wait_for(ws.recv(), 10)
            if echoed != text:
                print("length %d came back as %d characters" % (length, len(echoed)))
                sys.exit(1)
        print("open", flush=True)
        sys.stdin.readline()
    print("closed")
asyncio.run(main())
)";

} // namespace

// The script and the test take turns through pipes: the script prints "open" and blocks on its
// standard input, which holds the WebSocket open while the test looks at the server's counts.
TEST_F(UpgradeAndUploadTest, PythonClientExchangesMessagesWithAHandedOverWebSocket)
{
    if (!hasPythonWebSockets())
        GTEST_SKIP() << "python3-websockets is not installed";
    startServer(NXHTTPServer::connectionClass<UpgradingConnection>());
    QProcess client;
    client.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kEchoClient), QString::number(port)});
    ASSERT_TRUE(client.waitForStarted());
    // Open after four echoed messages: the connection gave its place up to the WebSocket.
    while (!client.canReadLine() && client.state() == QProcess::Running)
        client.waitForReadyRead(1000);
    // The loop above also ends if the client exits early. The comparison then fails and shows the
    // client's error output.
    ASSERT_EQ(client.readLine(), QByteArray("open\n")) << client.readAllStandardError().data();
    // Four echoes have already passed through the WebSocket, so it must be listed by now and is
    // checked without waiting. The old connection may leave its list a little later, hence the
    // wait.
    EXPECT_EQ(server->numberOfWebSocketConnections(), 1u);
    EXPECT_TRUE(waitForConnections(0));

    // The line end releases the script's readline(), and leaving its "async with" block closes the
    // WebSocket.
    client.write("\n");
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().data();
    // "open" was taken by readLine() above, so only the last line is left in the output.
    EXPECT_EQ(client.readAll(), QByteArray("closed\n"));
    // The close frame ends the WebSocket, which leaves the server's list.
    EXPECT_TRUE(waitForWebSockets(0));
}

TEST_F(UpgradeAndUploadTest, UpgradeRequestsNoConnectionAnswersGet404AndStoppingClosesWebSockets)
{
    startServer(NXHTTPServer::connectionClass<UpgradingConnection>());
    // These fields follow either request line, so the two requests differ in nothing but the path.
    // The empty line at the end finishes the head.
    const QByteArray upgrade = "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\nHost: here\r\n\r\n";
    TestClient refused(port);
    ASSERT_TRUE(refused.send("GET /elsewhere HTTP/1.1\r\n" + upgrade));
    EXPECT_EQ(refused.readReply().status, 404);
    EXPECT_EQ(server->numberOfWebSocketConnections(), 0u);

    TestClient accepted(port);
    ASSERT_TRUE(accepted.send("GET /echo HTTP/1.1\r\n" + upgrade));
    const Reply head = accepted.readReply(true);
    EXPECT_EQ(head.status, 101);
    EXPECT_EQ(head.field("Sec-WebSocket-Accept"), QStringLiteral("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    EXPECT_EQ(head.field("WebSocket-Location"), QStringLiteral("ws://here/echo"));
    // The client may read the 101 reply before the server has listed the WebSocket.
    EXPECT_TRUE(waitForWebSockets(1));

    server->stop();
    // Read without waiting: stop() must have emptied the list by the time it returns.
    EXPECT_EQ(server->numberOfWebSocketConnections(), 0u);
    // The stopped WebSocket closed its socket: the client reads the end.
    EXPECT_TRUE(readUntilClosed(accepted.fd()).isEmpty());
}

TEST_F(UpgradeAndUploadTest, CurlFormPostOfFieldsAndA64MiBFileArrivesPartByPart)
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "curl is not installed";
    // The space in the name shows that the file name parameter arrives whole.
    const QString path = folder.filePath(QStringLiteral("big file.bin"));
    QCryptographicHash fileHash(QCryptographicHash::Sha1);
    {
        // The inner scope closes the file, which writes out what QFile still buffers before curl
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Every byte value, with boundary-like runs of dashes and line ends among them.
        QByteArray block(1 << 20, '\0');
        // A fixed seed gives the same file on each run. Unsigned arithmetic wraps by definition,
        // and the top byte is taken because the low bits of such a generator repeat after short
        // periods.
        uint32_t state = 12345;
        for (int index = 0; index < 64; ++index) {
            for (char& byte : block) {
                state = state * 1103515245u + 12345u;
                byte = char(state >> 24);
            }
            // Eight bytes replace eight, so the block stays at 1 MiB. The position moves from 0 in
            // the first block to 63000 in the last, so the parser meets the boundary-like bytes at
            // varying offsets.
            block.replace(index * 1000, 8, "\r\n--\r\n--");
            fileHash.addData(block);
            ASSERT_EQ(file.write(block), block.size());
        }
    }
    startServer(NXHTTPServer::connectionClass<UpgradingConnection>());
    QProcess curl;
    // An empty "Expect:" stops curl from waiting for a 100 Continue before it sends the body. "@"
    // sends a file together with its name, while "<" sends a file's content as an ordinary field,
    // which is why "note" is expected with "-".
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("120"),
                QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-F"),
                QStringLiteral("title=Weekly review"), QStringLiteral("-F"),
                QStringLiteral("attachment=@") + path, QStringLiteral("-F"),
                QStringLiteral("note=<") + root + QStringLiteral("/a.txt"),
                QStringLiteral("http://127.0.0.1:%1/upload").arg(port)});
    // Longer than curl's own limit of 120 seconds, so a stalled transfer ends with curl's error
    // message and not with this wait running out.
    ASSERT_TRUE(curl.waitForFinished(180000));
    ASSERT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().data();
    const auto sha1 = [](const QByteArray& data) {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex();
    };
    // The parts come in the order of the -F options. The lengths are 13 for "Weekly review", 64 *
    // 1048576 = 67108864 for the file, and 5 for "alpha".
    EXPECT_EQ(curl.readAllStandardOutput(),
              "title - 13 " + sha1("Weekly review") + "\nattachment big file.bin 67108864 "
                  + fileHash.result().toHex() + "\nnote - 5 " + sha1("alpha") + "\n");
}
