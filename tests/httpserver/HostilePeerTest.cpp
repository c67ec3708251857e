// The server against peers that try to hold it: slow and silent sockets from one address, a
// reader that stops reading, a TLS peer that never says hello, a storm of WebSockets closing at
// once, and the memory that pending heads, pending bodies and unread WebSocket output may take.
#include "HTTPServerTestSupport.h"
#include "TestCertificates.h"

#include "httpserver/NXWebSocket.h"

#include <fcntl.h>
#include <malloc.h>

#include <thread>

#ifdef __SANITIZE_ADDRESS__
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Live heap bytes of the whole process (the sanitizer's count when it runs, as it holds freed
// blocks back for a while).
size_t liveHeapBytes()
{
#ifdef __SANITIZE_ADDRESS__
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The highest live heap seen while it runs.
class HeapPeak {
public:
    HeapPeak()
        : idle_(liveHeapBytes())
        , peak_(idle_)
        , thread_([this] {
            while (!stop_) {
                size_t now = liveHeapBytes();
                size_t seen = peak_;
                while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~HeapPeak() { finish(); }
    // Bytes above the heap at the start.
    size_t growth()
    {
        finish();
        return peak_ > idle_ ? peak_ - idle_ : 0;
    }

private:
    void finish()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    size_t idle_;
    std::atomic<size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A client socket from `source` (a loopback address) to the server's port; -1 on failure.
// `receiveBuffer` > 0 shrinks what the kernel takes in for it before the client reads.
int connectFrom(const char* source, uint16_t port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Owns the client descriptors of a test.
struct Sockets {
    std::vector<int> fds;
    ~Sockets()
    {
        for (int fd : fds)
            ::close(fd);
    }
    int add(int fd)
    {
        fds.push_back(fd);
        return fd;
    }
};

// True when the peer closed `fd` (or reset it) within `seconds`.
bool closedWithin(int fd, double seconds)
{
    const auto start = Clock::now();
    char buffer[65536];
    while (secondsSince(start) < seconds) {
        pollfd poller{fd, POLLIN, 0};
        if (::poll(&poller, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
    }
    return false;
}

const QByteArray kWebSocketRequest
    = "GET /echo HTTP/1.1\r\nHost: test\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// "/echo" becomes a WebSocket whose limits the test sets; each one made is kept for the test.
class WebSocketConnection : public CollectingConnection {
public:
    using CollectingConnection::CollectingConnection;
    static inline std::mutex mutex;
    static inline std::vector<std::weak_ptr<NXWebSocket>> made;
    static inline std::atomic<uint64_t> maximumQueuedBytes{16ull << 20};

protected:
    std::shared_ptr<NXWebSocket> webSocketForURI(const QString& uri) override
    {
        if (uri != QLatin1String("/echo"))
            return nullptr;
        auto webSocket = NXWebSocket::create(takeRequest(), asyncSocket());
        webSocket->setMaximumQueuedBytes(maximumQueuedBytes);
        std::lock_guard<std::mutex> lock(mutex);
        made.push_back(webSocket);
        return webSocket;
    }
};

// Reads one reply head from a blocking socket; empty when none came within 10 s.
QByteArray readHead(int fd)
{
    QByteArray head;
    char byte;
    while (!head.endsWith("\r\n\r\n")) {
        pollfd poller{fd, POLLIN, 0};
        if (::poll(&poller, 1, 10000) <= 0 || ::read(fd, &byte, 1) != 1)
            return QByteArray();
        head += byte;
    }
    return head;
}

class HostilePeerTest : public HTTPServerFixture {
protected:
    void SetUp() override
    {
        HTTPServerFixture::SetUp();
        std::lock_guard<std::mutex> lock(WebSocketConnection::mutex);
        WebSocketConnection::made.clear();
        WebSocketConnection::maximumQueuedBytes = 16ull << 20;
    }

    // A GET from another address, answered; the seconds it took (a large number when it was not).
    double timedRequestFrom(const char* source)
    {
        const auto start = Clock::now();
        const int fd = connectFrom(source, port);
        if (fd == -1)
            return 1e9;
        Sockets owner;
        owner.add(fd);
        if (!sendAll(fd, "GET /ok HTTP/1.1\r\nHost: test\r\n\r\n"))
            return 1e9;
        const QByteArray head = readHead(fd);
        return head.startsWith("HTTP/1.1 200") ? secondsSince(start) : 1e9;
    }

    bool waitForWebSockets(size_t count)
    {
        const auto start = Clock::now();
        while (server->numberOfWebSocketConnections() != count) {
            if (secondsSince(start) > 10)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

class SecureCollectingConnection : public CollectingConnection {
public:
    using CollectingConnection::CollectingConnection;
    static inline QByteArray identity;
    bool isSecureServer() override { return true; }
    QVariantList sslIdentityAndCertificates() override { return {identity}; }
};

} // namespace

TEST_F(HostilePeerTest, SlowAndSilentPeersAtTheirCapLeaveRoomForAnotherAddress)
{
    startServer();
    server->setMaximumConnections(8);
    server->setMaximumConnectionsPerPeer(4);
    Sockets attacker;
    // Silent, a head a line at a time, a body a byte at a time: all from one address.
    attacker.add(connectFrom("127.0.0.2", port));
    ASSERT_TRUE(sendAll(attacker.add(connectFrom("127.0.0.2", port)), "GET / HTTP/1.1\r\n"));
    ASSERT_TRUE(sendAll(attacker.add(connectFrom("127.0.0.2", port)),
                        "POST /p HTTP/1.1\r\nContent-Length: 1000\r\n\r\nx"));
    attacker.add(connectFrom("127.0.0.2", port));
    ASSERT_TRUE(waitForConnections(4));
    // Every further socket of that address is closed as it comes.
    for (int i = 0; i < 6; ++i) {
        const int extra = attacker.add(connectFrom("127.0.0.2", port));
        ASSERT_NE(extra, -1);
        EXPECT_TRUE(closedWithin(extra, 5)) << i;
    }
    EXPECT_EQ(server->numberOfHTTPConnections(), 4u);
    // Another address is served at once, twice over.
    EXPECT_LT(timedRequestFrom("127.0.0.3"), 1.0);
    EXPECT_LT(timedRequestFrom("127.0.0.1"), 1.0);
    // A place is given back when its holder leaves.
    ::close(attacker.fds[0]);
    attacker.fds[0] = -1;
    ASSERT_TRUE(waitForConnections(3));
    const int again = attacker.add(connectFrom("127.0.0.2", port));
    ASSERT_TRUE(sendAll(again, "GET /again HTTP/1.1\r\nHost: test\r\n\r\n"));
    EXPECT_TRUE(readHead(again).startsWith("HTTP/1.1 200"));
}

TEST_F(HostilePeerTest, EachAddressOfEitherFamilyHasItsOwnPlaceThatEveryPortOfItShares)
{
    // Listening on both loopbacks, one place per address: an IPv6 peer neither takes an IPv4
    // peer's place nor gets more than one of its own.
    startServer();
    server->stop();
    server->setInterface(QStringLiteral("localhost"));
    platform::Error error;
    ASSERT_TRUE(server->start(&error)) << error.localizedDescription().toStdString();
    port = server->listeningPort();
    server->setMaximumConnectionsPerPeer(1);
    const auto connect6 = [this] {
        const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 remote {};
        remote.sin6_family = AF_INET6;
        remote.sin6_port = htons(port);
        remote.sin6_addr = in6addr_loopback;
        if (fd != -1 && ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    Sockets held;
    const int first4 = held.add(connectFrom("127.0.0.2", port));
    ASSERT_TRUE(waitForConnections(1));
    const int first6 = held.add(connect6());
    if (first6 == -1)
        GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_TRUE(waitForConnections(2));
    struct Case {
        const char* peer;
        bool sixth;
    };
    for (const Case& again : {Case{"127.0.0.2", false}, Case{"::1", true}}) {
        const int extra = held.add(again.sixth ? connect6() : connectFrom(again.peer, port));
        ASSERT_NE(extra, -1) << again.peer;
        EXPECT_TRUE(closedWithin(extra, 5)) << again.peer;
    }
    EXPECT_EQ(server->numberOfHTTPConnections(), 2u);
    EXPECT_LT(timedRequestFrom("127.0.0.3"), 1.0);
    // The first of each is still served.
    for (const int fd : {first4, first6}) {
        ASSERT_TRUE(sendAll(fd, "GET /held HTTP/1.1\r\nHost: test\r\n\r\n"));
        EXPECT_TRUE(readHead(fd).startsWith("HTTP/1.1 200"));
    }
}

TEST_F(HostilePeerTest, PlacesOfManyAddressesAreGivenBackAndTakenAgainWithTheLimitHeld)
{
    // More addresses than the table keeps entries for once they are idle, two places each:
    // places are given back while others of the same address and of other addresses are held.
    startServer();
    server->setMaximumConnections(256);
    server->setMaximumConnectionsPerPeer(2);
    std::vector<std::string> addresses;
    for (int i = 10; i < 50; ++i)
        addresses.push_back("127.0.0." + std::to_string(i));
    for (int round = 0; round < 2; ++round) {
        Sockets held;
        for (const std::string& address : addresses) {
            for (int i = 0; i < 2; ++i) {
                ASSERT_NE(held.add(connectFrom(address.c_str(), port)), -1) << address;
                ASSERT_TRUE(waitForConnections(held.fds.size())) << round << " " << address;
            }
        }
        // Every other address gives one of its two places back.
        for (size_t i = 0; i < addresses.size(); i += 2) {
            ::close(held.fds[2 * i]);
            held.fds[2 * i] = -1;
        }
        const size_t kept = 2 * addresses.size() - addresses.size() / 2;
        ASSERT_TRUE(waitForConnections(kept)) << round;
        for (size_t i = 0; i < addresses.size(); ++i) {
            const char* address = addresses[i].c_str();
            if (i % 2 == 0) {
                // Its place is free again, once.
                const int again = held.add(connectFrom(address, port));
                ASSERT_TRUE(sendAll(again, "GET /ok HTTP/1.1\r\nHost: test\r\n\r\n"));
                EXPECT_TRUE(readHead(again).startsWith("HTTP/1.1 200")) << address;
            }
            const int extra = held.add(connectFrom(address, port));
            ASSERT_NE(extra, -1);
            EXPECT_TRUE(closedWithin(extra, 5)) << round << " " << address;
        }
        EXPECT_EQ(server->numberOfHTTPConnections(), 2 * addresses.size()) << round;
        for (int& fd : held.fds) {
            ::close(fd);
            fd = -1;
        }
        ASSERT_TRUE(waitForConnections(0)) << round;
    }
}

TEST_F(HostilePeerTest, AWebSocketHoldsThePlaceOfTheConnectionItTookOverUntilItCloses)
{
    startServer(NXHTTPServer::connectionClass<WebSocketConnection>());
    server->setMaximumConnectionsPerPeer(1);
    Sockets clients;
    const int webSocket = clients.add(connectFrom("127.0.0.2", port));
    ASSERT_TRUE(sendAll(webSocket, kWebSocketRequest));
    ASSERT_TRUE(readHead(webSocket).startsWith("HTTP/1.1 101"));
    ASSERT_TRUE(waitForWebSockets(1));
    ASSERT_TRUE(waitForConnections(0));
    // The connection that handed its socket over is gone; its place is not.
    const int refused = clients.add(connectFrom("127.0.0.2", port));
    ASSERT_NE(refused, -1);
    EXPECT_TRUE(closedWithin(refused, 5));
    EXPECT_LT(timedRequestFrom("127.0.0.3"), 1.0);
    ::close(webSocket);
    clients.fds[0] = -1;
    ASSERT_TRUE(waitForWebSockets(0));
    EXPECT_LT(timedRequestFrom("127.0.0.2"), 1.0);
}

TEST_F(HostilePeerTest, AReaderThatStopsReadingIsClosedAfterTheSendTimeout)
{
    TestConnectionSettings::sendTimeout = 0.5;
    write(root + QStringLiteral("/big.bin"), QByteArray(32 << 20, 'b'));
    startServer();
    Sockets client;
    const int fd = client.add(connectFrom("127.0.0.2", port, 4096));
    ASSERT_TRUE(sendAll(fd, "GET /files/big.bin HTTP/1.1\r\nHost: test\r\n\r\n"));
    ASSERT_TRUE(waitForConnections(1));
    // Nothing is read; the server gives up once no byte has gone for the send time-out.
    const auto start = Clock::now();
    EXPECT_TRUE(waitForConnections(0));
    EXPECT_LT(secondsSince(start), 10.0);
    EXPECT_LT(TestConnectionSettings::handedOut.load(), uint64_t(32 << 20));
}

TEST_F(HostilePeerTest, ASilentPeerOnTheTLSPortIsClosedAfterTheHandshakeTimeout)
{
    testcert::Authority authority;
    SecureCollectingConnection::identity
        = authority.issue({QStringLiteral("localhost")}).identity();
    TestConnectionSettings::tlsHandshakeTimeout = 0.5;
    startServer(NXHTTPServer::connectionClass<SecureCollectingConnection>());
    Sockets client;
    const int silent = client.add(connectFrom("127.0.0.2", port));
    ASSERT_TRUE(waitForConnections(1));
    const auto start = Clock::now();
    EXPECT_TRUE(closedWithin(silent, 10));
    EXPECT_GT(secondsSince(start), 0.2);
    EXPECT_TRUE(waitForConnections(0));
}

TEST_F(HostilePeerTest, FiftyWebSocketsClosingAtOnceLeaveTheServerAnsweringAndStopping)
{
    startServer(NXHTTPServer::connectionClass<WebSocketConnection>());
    server->setMaximumConnectionsPerPeer(0);
    Sockets clients;
    for (int i = 0; i < 50; ++i) {
        const int fd = clients.add(connectFrom("127.0.0.2", port));
        ASSERT_TRUE(sendAll(fd, kWebSocketRequest));
        ASSERT_TRUE(readHead(fd).startsWith("HTTP/1.1 101")) << i;
    }
    ASSERT_TRUE(waitForWebSockets(50));
    // Half send a close frame, half just go, all at once.
    const QByteArray closeFrame("\x88\x80\x01\x02\x03\x04", 6);
    for (size_t i = 0; i < clients.fds.size(); ++i) {
        if (i % 2 == 0)
            sendAll(clients.fds[i], closeFrame);
        ::close(clients.fds[i]);
        clients.fds[i] = -1;
    }
    EXPECT_TRUE(waitForWebSockets(0));
    EXPECT_LT(timedRequestFrom("127.0.0.3"), 1.0);

    // Stopping with WebSockets open, one of them with output its peer never reads, is prompt.
    WebSocketConnection::maximumQueuedBytes = 64ull << 20;
    for (int i = 0; i < 10; ++i) {
        const int fd = clients.add(connectFrom("127.0.0.2", port, 4096));
        ASSERT_TRUE(sendAll(fd, kWebSocketRequest));
        ASSERT_TRUE(readHead(fd).startsWith("HTTP/1.1 101"));
    }
    ASSERT_TRUE(waitForWebSockets(10));
    std::shared_ptr<NXWebSocket> loaded;
    {
        std::lock_guard<std::mutex> lock(WebSocketConnection::mutex);
        loaded = WebSocketConnection::made.back().lock();
    }
    ASSERT_TRUE(loaded);
    const QByteArray message(1 << 20, 'e');
    for (int i = 0; i < 20; ++i)
        loaded->sendData(message);
    loaded.reset();
    const auto start = Clock::now();
    server->stop();
    EXPECT_TRUE(waitForWebSockets(0));
    for (size_t i = 50; i < clients.fds.size(); ++i)
        EXPECT_TRUE(closedWithin(clients.fds[i], 10)) << i;
    EXPECT_LT(secondsSince(start), 10.0);
}

// ----- Memory bounds ----------------------------------------------------------------------------

namespace {

// What each attack may add to the live heap, peers and server together.
constexpr size_t kMemoryBound = 64u << 20;

enum class Attack { PendingHeads, PendingBodies, UnreadWebSocketOutput };

void PrintTo(Attack attack, std::ostream* out)
{
    *out << (attack == Attack::PendingHeads    ? "PendingHeads"
             : attack == Attack::PendingBodies ? "PendingBodies"
                                               : "UnreadWebSocketOutput");
}

class MemoryBoundTest : public HostilePeerTest, public ::testing::WithParamInterface<Attack> {
};

class CountingConnection : public WebSocketConnection {
public:
    using WebSocketConnection::WebSocketConnection;
    static inline std::atomic<int> bodiesStarted{0};

protected:
    void prepareForBodyWithSize(uint64_t) override { ++bodiesStarted; }
    uint64_t maximumRequestBodyLength() const override { return 1ull << 30; }
};

// 200 peers each send 400 KB of header lines that never end.
void pendingHeads(uint16_t port)
{
    Sockets peers;
    for (int i = 0; i < 200; ++i) {
        const int fd = peers.add(connectFrom("127.0.0.2", port));
        ASSERT_NE(fd, -1);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    const QByteArray start = "GET / HTTP/1.1\r\n";
    const QByteArray line = "X-Pad: " + QByteArray(1000, 'p') + "\r\n";
    std::vector<qsizetype> sent(peers.fds.size(), 0);
    std::vector<bool> answered(peers.fds.size(), false);
    constexpr qsizetype kEach = 400 * 1000;
    const auto begin = Clock::now();
    size_t done = 0;
    while (done < peers.fds.size() && secondsSince(begin) < 40) {
        for (size_t i = 0; i < peers.fds.size(); ++i) {
            if (answered[i])
                continue;
            const int fd = peers.fds[i];
            if (sent[i] < kEach) {
                const QByteArray& piece = sent[i] == 0 ? start : line;
                const ssize_t n = ::send(fd, piece.constData(), size_t(piece.size()),
                                         MSG_NOSIGNAL);
                if (n > 0)
                    sent[i] += n;
            }
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0 || n == 0 || (n < 0 && errno != EAGAIN)) {
                answered[i] = true;
                ++done;
            }
        }
    }
    EXPECT_EQ(done, peers.fds.size());
}

// 200 peers each announce a body of 30 MB and send 1 KB of it.
void pendingBodies(NXHTTPServer& server, uint16_t port)
{
    CountingConnection::bodiesStarted = 0;
    Sockets peers;
    for (int i = 0; i < 200; ++i) {
        const int fd = peers.add(connectFrom("127.0.0.2", port));
        ASSERT_NE(fd, -1);
        ASSERT_TRUE(sendAll(fd, "POST /p HTTP/1.1\r\nContent-Length: 30000000\r\n\r\n"
                                    + QByteArray(1024, 'b')));
    }
    const auto begin = Clock::now();
    while (CountingConnection::bodiesStarted < 200 && secondsSince(begin) < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(CountingConnection::bodiesStarted.load(), 200);
    // Every body read asked for by then is queued.
    server.connectionQueue()->sync([] { });
}

} // namespace

TEST_P(MemoryBoundTest, AnAttackAddsLessThanItsBoundToTheHeap)
{
    startServer(NXHTTPServer::connectionClass<CountingConnection>());
    server->setMaximumConnectionsPerPeer(0);
    // Warm up: the first exchange makes the server's lasting objects.
    EXPECT_LT(timedRequestFrom("127.0.0.1"), 5.0);
    std::unique_ptr<HeapPeak> peak;
    switch (GetParam()) {
    case Attack::PendingHeads:
        peak = std::make_unique<HeapPeak>();
        pendingHeads(port);
        break;
    case Attack::PendingBodies:
        peak = std::make_unique<HeapPeak>();
        pendingBodies(*server, port);
        break;
    case Attack::UnreadWebSocketOutput: {
        Sockets client;
        const int fd = client.add(connectFrom("127.0.0.2", port, 4096));
        ASSERT_TRUE(sendAll(fd, kWebSocketRequest));
        ASSERT_TRUE(readHead(fd).startsWith("HTTP/1.1 101"));
        ASSERT_TRUE(waitForWebSockets(1));
        std::shared_ptr<NXWebSocket> webSocket;
        {
            std::lock_guard<std::mutex> lock(WebSocketConnection::mutex);
            webSocket = WebSocketConnection::made.back().lock();
        }
        ASSERT_TRUE(webSocket);
        const QString message(256 * 1024, QLatin1Char('m'));
        peak = std::make_unique<HeapPeak>();
        // 128 MiB of messages at a peer that reads nothing.
        for (int i = 0; i < 512; ++i)
            webSocket->sendMessage(message);
        webSocket.reset();
        EXPECT_TRUE(waitForWebSockets(0));
        EXPECT_TRUE(closedWithin(fd, 10));
        break;
    }
    }
    const size_t growth = peak->growth();
    EXPECT_LT(growth, kMemoryBound) << "grew by " << (growth >> 20) << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Attacks, MemoryBoundTest,
                         ::testing::Values(Attack::PendingHeads, Attack::PendingBodies,
                                           Attack::UnreadWebSocketOutput),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

TEST_F(HostilePeerTest, IdleKeepAliveConnectionsHoldLittleHeapAfterTheirRequest)
{
    // What an open connection costs between requests: no read buffer, request or queue storage
    // of the last request stays behind (such leftovers cost several KiB each).
    startServer(NXHTTPServer::connectionClass<CollectingConnection>());
    server->setMaximumConnectionsPerPeer(0);
    EXPECT_LT(timedRequestFrom("127.0.0.1"), 5.0);
    constexpr int kConnections = 200;
    Sockets peers;
    peers.fds.reserve(kConnections);
    const size_t before = liveHeapBytes();
    for (int i = 0; i < kConnections; ++i) {
        const int fd = peers.add(connectFrom("127.0.0.2", port));
        ASSERT_NE(fd, -1);
        ASSERT_TRUE(sendAll(fd, "GET /ok HTTP/1.1\r\nHost: test\r\n" + QByteArray(1000, 'x')
                                    .prepend("X-Pad: ")
                                    .append("\r\n\r\n")));
        ASSERT_TRUE(readHead(fd).startsWith("HTTP/1.1 200"));
    }
    // Every reply's completion has run once the connection queue ran all queued before this.
    server->connectionQueue()->sync([] { });
    const double perConnection = double(liveHeapBytes() - before) / kConnections;
    EXPECT_LT(perConnection, 5120.0) << perConnection << " bytes per idle connection";
    EXPECT_GE(server->numberOfHTTPConnections(), size_t(kConnections));
}
