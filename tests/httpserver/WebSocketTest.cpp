// A WebSocket over a real loopback socket: the three handshakes answered as each expects, text
// messages echoed both ways at the framing's size steps, and the end on a close, a ping, or keys
// that stand for no number.
#include "httpserver/NXWebSocket.h"

#include "SocketTestSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Echoes every message and counts what it is told.
class Echo : public NXWebSocketDelegate {
public:
    void webSocketDidOpen(NXWebSocket*) override { ++opened; }
    void webSocketDidReceiveMessage(NXWebSocket* webSocket,
                                    const std::optional<QString>& message) override
    {
        webSocket->sendMessage(message.value_or(QStringLiteral("<invalid>")));
    }
    void webSocketDidClose(NXWebSocket*) override { ++closed; }

    // Atomic because the callbacks may run on another thread than the test that reads the counts.
    std::atomic<int> opened {0};
    std::atomic<int> closed {0};
};

// Builds a masked frame as a client must send it, with a payload of at most 65535 bytes. A payload
// of 126 bytes starts with `first`, then 0xFE 0x00 0x7E, the four key bytes and the XORed content.
QByteArray maskedFrame(QByteArrayView payload, uint8_t first = 0x81)
{
    QByteArray out(1, char(first));
    if (payload.size() <= 125) {
        out.append(char(0x80 | payload.size()));
    } else {
        out.append(char(0x80 | 126));
        char length[2];
        qToBigEndian(uint16_t(payload.size()), length);
        out.append(length, 2);
    }
    const char key[4] = {0x0a, 0x0b, 0x0c, 0x0d};
    out.append(key, 4);
    for (qsizetype index = 0; index < payload.size(); ++index)
        out.append(char(payload[index] ^ key[index % 4]));
    return out;
}

class WebSocketTest : public ::testing::Test {
protected:
    // Listens; each accepted socket is handed to a WebSocket for a request with `fields`.
    void listen(QList<QPair<QString, QString>> fields)
    {
        // The handler is set before listening starts, so the first connection finds it. It holds
        // its own copy of `fields`, since it runs after the caller's list may be gone. The request
        // is built here, so the client sends no HTTP head of its own.
        serverDelegate->onAccept = [this, fields](const std::shared_ptr<NXAsyncSocket>& child) {
            auto request = NXHTTPMessage::request(QStringLiteral("GET"), QStringLiteral("/chat"),
                                                  NXHTTPMessage::version1_1());
            for (const auto& [name, value] : fields)
                request->setHeaderField(name, value);
            webSocket = NXWebSocket::create(std::move(request), child);
            // The delegate and the handler must be in place before start(), or the opening could
            // go by uncounted.
            webSocket->setDelegate(echo);
            webSocket->setDidDieHandler([died = died](NXWebSocket*) { ++*died; });
            webSocket->start();
        };
        listener = NXAsyncSocket::create(serverDelegate, serverDelegate->queue);
        listener->setIPv6Enabled(false);
        // Port 0 lets the system choose a free port, which localPort() then gives to the client.
        // The assertions need a void function, and a failing one leaves listen() but not the test
        // that called it.
        ASSERT_TRUE(listener->acceptOnInterface(QStringLiteral("127.0.0.1"), 0));
        client = connectLoopback(listener->localPort());
        ASSERT_GE(client, 0);
    }

    void TearDown() override
    {
        // Both ends are shut first, and the empty blocks then wait for work already queued. The
        // server's queue comes before webSocket is looked at, because the accept handler is what
        // sets that pointer.
        if (client >= 0)
            ::close(client);
        if (listener)
            listener->disconnect();
        serverDelegate->queue->sync([] {});
        if (webSocket)
            webSocket->queue()->sync([] {});
    }

    // Reads one byte at a time so that nothing after the empty line is consumed: frames or the
    // 16-byte answer may follow at once. If the connection ends early, the part read so far is
    // returned.
    QByteArray readHead()
    {
        QByteArray head;
        while (!head.endsWith("\r\n\r\n")) {
            const QByteArray byte = readExactly(client, 1);
            if (byte.isEmpty())
                break;
            head += byte;
        }
        return head;
    }

    // The next RFC 6455 frame from the server: its first byte and payload.
    std::pair<uint8_t, QByteArray> readFrame()
    {
        // A connection that ends here gives a first byte of 0, which cannot be mistaken for the
        // 0x81 of a text frame.
        const QByteArray start = readExactly(client, 2);
        if (start.size() < 2)
            return {0, {}};
        // The low seven bits are the length itself or a mark: 126 for two more bytes, 127 for
        // eight. A frame starting 0x81 0x7E 0x00 0xC8 has 200 bytes of payload.
        uint64_t length = uint8_t(start[1]) & 0x7F;
        if (length == 126)
            length = qFromBigEndian<uint16_t>(readExactly(client, 2).constData());
        else if (length == 127)
            length = qFromBigEndian<uint64_t>(readExactly(client, 8).constData());
        return {uint8_t(start[0]), readExactly(client, qsizetype(length))};
    }

    std::shared_ptr<RecordingDelegate> serverDelegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<NXAsyncSocket> listener;
    std::shared_ptr<NXWebSocket> webSocket;
    std::shared_ptr<Echo> echo = std::make_shared<Echo>();
    // Shared with the handler: the socket's last notices may outlive the test.
    std::shared_ptr<std::atomic<int>> died = std::make_shared<std::atomic<int>>(0);
    // Negative means not connected, and TearDown() then has nothing to close.
    int client = -1;
};

} // namespace

TEST_F(WebSocketTest, StandardHandshakeThenMessagesOfEverySizeStepAndAClose)
{
    listen({{"Upgrade", "websocket"},
            {"Connection", "keep-alive, Upgrade"},
            {"Host", "tasks.local:8080"},
            {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
    const QByteArray head = readHead();
    EXPECT_TRUE(head.startsWith("HTTP/1.1 101 Web Socket Protocol Handshake\r\n"))
        << head.constData();
    EXPECT_TRUE(head.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
    EXPECT_TRUE(head.contains("WebSocket-Location: ws://tasks.local:8080/chat\r\n"));

    // 125 is the last length that fits the second byte, 126 the first that needs two more, and
    // 65535 the largest those two can hold.
    for (const qsizetype size : {0, 125, 126, 200, 65535}) {
        const QByteArray text(size, 'm');
        ASSERT_TRUE(sendAll(client, maskedFrame(text)));
        // The server's frames are not masked, so the payload can be compared as it comes.
        const auto [first, payload] = readFrame();
        EXPECT_EQ(first, 0x81) << size;
        EXPECT_EQ(payload, text) << size;
    }
    EXPECT_EQ(echo->opened, 1);

    // 0x88 is FIN plus the close opcode. The empty read that follows shows that the server ends
    // the connection without sending a close frame back.
    ASSERT_TRUE(sendAll(client, maskedFrame("", 0x88)));
    EXPECT_EQ(readUntilClosed(client), QByteArray());
    // The client can see the end of the connection before the delegate has been told, so the queue
    // is drained before the counts are read.
    webSocket->queue()->sync([] {});
    EXPECT_EQ(echo->closed, 1);
    EXPECT_EQ(*died, 1);
}

TEST_F(WebSocketTest, APingEndsTheWebSocketWithoutAnAnswer)
{
    listen({{"Upgrade", "WebSocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Key", "abc"}});
    // The handshake's answer must be taken off the socket first, or its bytes would turn up in the
    // read below, which has to be empty.
    readHead();
    // 0x89 is a ping. No pong comes back, and the payload is not echoed either.
    ASSERT_TRUE(sendAll(client, maskedFrame("are you there", 0x89)));
    EXPECT_EQ(readUntilClosed(client), QByteArray());
}

TEST_F(WebSocketTest, PreStandardHandshakes)
{
    // With two keys: the head, then the 16-byte answer of the worked example.
    listen({{"Upgrade", "WebSocket"},
            {"Connection", "Upgrade"},
            {"Origin", "http://example.com"},
            {"Sec-WebSocket-Key1", "18x 6]8vM;54 *(5:  {   U1]8  z [  8"},
            {"Sec-WebSocket-Key2", "1_ tx7X d  <  nw  334J702) 7]o}` 0"}});
    // These eight bytes are the third part of the handshake, after the two keys, and the 16-byte
    // answer depends on all three.
    ASSERT_TRUE(sendAll(client, "Tm[K T2u"));
    const QByteArray head = readHead();
    EXPECT_TRUE(head.contains("Sec-WebSocket-Origin: http://example.com\r\n"));
    // The request has no Host field, so the location falls back to "localhost" and a port.
    EXPECT_TRUE(head.contains("Sec-WebSocket-Location: ws://localhost:"));
    EXPECT_EQ(readExactly(client, 16), "fQJ,fN/4F4!~K~MH");
    // The length is given because the frame starts with a zero byte: 1 + 5 + 1 = 7.
    ASSERT_TRUE(sendAll(client, QByteArray("\x00hello\xff", 7)));
    EXPECT_EQ(readExactly(client, 7), QByteArray("\x00hello\xff", 7));
}

// "12345" contains no space to divide by, while "1 2" alone would be good. Since readHead() is not
// called, the empty read shows that not even the head was sent.
TEST_F(WebSocketTest, KeysThatStandForNoNumberCloseWithoutAnAnswer)
{
    listen({{"Upgrade", "WebSocket"},
            {"Connection", "Upgrade"},
            {"Sec-WebSocket-Key1", "12345"},
            {"Sec-WebSocket-Key2", "1 2"}});
    ASSERT_TRUE(sendAll(client, "Tm[K T2u"));
    EXPECT_EQ(readUntilClosed(client), QByteArray());
}

TEST_F(WebSocketTest, TheRequestsThatAskForAWebSocket)
{
    // Both fields are needed. Case does not matter, and "Upgrade" may be one entry in a list. A
    // null pointer means the field is left out of the request, which is not the same as sending it
    // empty.
    const struct {
        const char* upgrade;
        const char* connection;
        bool asks;
    } cases[] = {
        {"websocket", "keep-alive, Upgrade", true},
        {"WebSocket", "upgrade", true},
        {"h2c", "Upgrade", false},
        {"websocket", "keep-alive", false},
        {nullptr, "Upgrade", false},
        {"websocket", nullptr, false},
    };
    for (const auto& test : cases) {
        auto request = NXHTTPMessage::request(QStringLiteral("GET"), QStringLiteral("/"),
                                              NXHTTPMessage::version1_1());
        if (test.upgrade)
            request->setHeaderField(QStringLiteral("Upgrade"), QString::fromLatin1(test.upgrade));
        if (test.connection)
            request->setHeaderField(QStringLiteral("Connection"),
                                    QString::fromLatin1(test.connection));
        EXPECT_EQ(NXWebSocket::isWebSocketRequest(*request), test.asks)
            << (test.upgrade ? test.upgrade : "-") << " / "
            << (test.connection ? test.connection : "-");
    }
}
