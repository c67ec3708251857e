// Round trips per second on one loopback connection to one server: a 100-byte WebSocket text
// message echoed back, beside a kept-alive HTTP GET of a 100-byte reply. The aim is at least as
// many messages as requests; the time ratio of the two is printed after the run.
#include "BenchLoopback.h"
#include "BenchRatio.h"

#include "httpserver/NXHTTPConnection.h"
#include "httpserver/NXHTTPDataResponse.h"
#include "httpserver/NXHTTPServer.h"
#include "httpserver/NXWebSocket.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <string>

namespace {

// At most 125 bytes: the hand-built frame keeps the length in seven bits beside the mask bit (0x80
// | 100 = 0xE4), and the echo is counted with a two-byte header. A longer payload needs the
// extended length form in both places.
const QByteArray kPayload(100, 'm');

class EchoDelegate : public NXWebSocketDelegate {
public:
    void webSocketDidReceiveMessage(NXWebSocket* webSocket,
                                    const std::optional<QString>& message) override
    {
        // A message without text is echoed as an empty string, so the sender still gets a reply.
        webSocket->sendMessage(message.value_or(QString()));
    }
};

// "/echo" becomes an echoing WebSocket; anything else gets the 100-byte payload.
class EchoConnection : public NXHTTPConnection {
public:
    using NXHTTPConnection::NXHTTPConnection;

protected:
    std::shared_ptr<NXWebSocket> webSocketForURI(const QString&) override
    {
        // One delegate serves every connection, which works because it holds no state.
        static const auto echo = std::make_shared<EchoDelegate>();
        // The URI is not looked at: whatever path leads here gets the echo.
        auto webSocket = NXWebSocket::create(takeRequest(), asyncSocket());
        webSocket->setDelegate(echo);
        return webSocket;
    }
    std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString&, const QString&) override
    {
        return std::make_shared<NXHTTPDataResponse>(kPayload);
    }
};

// Null when the server does not start. No port is set here, so callers ask listeningPort() for it.
std::shared_ptr<NXHTTPServer> startServer()
{
    auto server = std::make_shared<NXHTTPServer>();
    server->setInterface(QStringLiteral("127.0.0.1"));
    server->setConnectionClass(NXHTTPServer::connectionClass<EchoConnection>());
    return server->start() ? server : nullptr;
}

bool sendAll(int fd, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        // send() may take only part of the data, so each pass resumes at `sent`. MSG_NOSIGNAL
        // makes a closed peer a failed call instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Reads until `buffer` holds `done(buffer)` bytes (0: not yet); those bytes are removed.
template<class Done>
bool receive(int fd, std::string& buffer, Done done)
{
    char data[4096];
    size_t length;
    // The buffer is tested before the first recv(), which could otherwise block although a whole
    // reply is already there.
    while ((length = done(buffer)) == 0) {
        const ssize_t n = ::recv(fd, data, sizeof data, 0);
        if (n <= 0)
            return false;
        buffer.append(data, size_t(n));
    }
    // Bytes past `length` belong to the next reply and stay for the next call.
    buffer.erase(0, length);
    return true;
}

size_t headLength(const std::string& buffer)
{
    const size_t end = buffer.find("\r\n\r\n");
    // The four bytes of the blank line count as head, so a found head is never 0, the value for
    // "not yet".
    return end == std::string::npos ? 0 : end + 4;
}

void BM_WebSocketEcho(benchmark::State& state)
{
    auto server = startServer();
    const int fd = server ? connectLoopbackNoDelay(server->listeningPort()) : -1;
    std::string buffer;
    if (fd < 0
        || !sendAll(fd, "GET /echo HTTP/1.1\r\nHost: bench\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Version: 13\r\n\r\n")
        || !receive(fd, buffer, headLength)) {
        state.SkipWithError("no WebSocket");
        return;
    }
    // A masked text frame of the payload, as a client sends it.
    std::string frame = {char(0x81), char(0x80 | kPayload.size()), 1, 2, 3, 4};
    // Byte i is XORed with mask byte i % 4, the 1, 2, 3, 4 in the header: 'm' (0x6D) goes out as
    // 0x6C, 0x6F, 0x6E, 0x69, and so on.
    for (qsizetype i = 0; i < kPayload.size(); ++i)
        frame += char(kPayload[i] ^ char(1 + i % 4));
    // A server's frames carry no mask: 2 + 100 = 102 bytes come back for the 106 sent.
    const size_t echoed = 2 + size_t(kPayload.size());
    for (auto _ : state) {
        // The next message waits for the whole echo, so one is in flight at a time.
        if (!sendAll(fd, frame)
            || !receive(fd, buffer, [&](const std::string& b) {
                   return b.size() >= echoed ? echoed : 0;
               })) {
            state.SkipWithError("the WebSocket closed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
    server->stop();
}

void BM_KeptAliveRequest(benchmark::State& state)
{
    auto server = startServer();
    const int fd = server ? connectLoopbackNoDelay(server->listeningPort()) : -1;
    if (fd < 0) {
        state.SkipWithError("no server");
        return;
    }
    std::string buffer;
    const size_t body = size_t(kPayload.size());
    for (auto _ : state) {
        if (!sendAll(fd, "GET /hello HTTP/1.1\r\nHost: bench\r\n\r\n")
            || !receive(fd, buffer, [&](const std::string& b) {
                   // The body's end comes from the known payload size, not from a Content-Length
                   // header.
                   const size_t head = headLength(b);
                   return head && b.size() >= head + body ? head + body : 0;
               })) {
            state.SkipWithError("the connection closed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
    server->stop();
}

// Wall time includes the waits in recv(), which CPU time would miss. Both settings become part of
// the benchmark's name, which main() must spell the same way.
BENCHMARK(BM_WebSocketEcho)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_KeptAliveRequest)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return runBenchmarksWithRatios(argc, argv,
                                   {{"BM_WebSocketEcho/min_time:2.000/real_time",
                                     "BM_KeptAliveRequest/min_time:2.000/real_time"}});
}
