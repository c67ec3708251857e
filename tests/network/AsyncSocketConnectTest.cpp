// NXAsyncSocket connecting outward on loopback: names, addresses, refusals, time-outs, and a
// disconnect during a connect.
#include "SocketTestSupport.h"

#include "network/NXAsyncSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <netdb.h>

namespace {

bool ipv6LoopbackAvailable()
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd == -1)
        return false;
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

QByteArray loopbackAddress4(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return QByteArray(reinterpret_cast<const char*>(&address), sizeof address);
}

// A raw IPv4 loopback listener whose accept queue is full: further connects hang unanswered.
class FullListener {
public:
    FullListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 0);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Fill the queue: connect until one attempt stays unanswered.
        for (int i = 0; i < 8; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            const QByteArray target = loopbackAddress4(port_);
            ::connect(client, reinterpret_cast<const sockaddr*>(target.constData()),
                      socklen_t(target.size()));
            fillers_.push_back(client);
            pollfd poller{client, POLLOUT, 0};
            if (::poll(&poller, 1, 300) == 0) {
                full_ = true;
                break;
            }
        }
    }
    ~FullListener()
    {
        for (int client : fillers_)
            ::close(client);
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    bool isFull() const { return full_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
};

class AsyncSocketConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resolverCalls = 0;
        NXAsyncSocket::setResolver([this](const QString& host, uint16_t port, QByteArray* a4,
                                          QByteArray*) {
            ++resolverCalls;
            if (host != QLatin1String("tasks.example.test"))
                return int(EAI_NONAME);
            *a4 = loopbackAddress4(port);
            return 0;
        });
        listener = NXAsyncSocket::create(serverDelegate, serverDelegate->queue);
        if (!ipv6LoopbackAvailable())
            listener->setIPv6Enabled(false);
        serverDelegate->onAccept = [](const std::shared_ptr<NXAsyncSocket>& child) {
            child->writeData("hello", -1, 1);
        };
        ASSERT_TRUE(listener->acceptOnInterface(QStringLiteral("localhost"), 0));
        port = listener->localPort();
        client = NXAsyncSocket::create(clientDelegate, clientDelegate->queue);
    }
    void TearDown() override
    {
        NXAsyncSocket::setResolver(nullptr);
        client->disconnect();
        listener->disconnect();
        for (size_t i = 0; i < serverDelegate->acceptedCount(); ++i)
            serverDelegate->acceptedSocket(i)->disconnect();
        // The close notices queued for the delegates hold their sockets: let them run before
        // the process ends, or the sockets count as leaked.
        serverDelegate->queue->sync([] {});
        clientDelegate->queue->sync([] {});
    }

    platform::Error disconnectError()
    {
        EXPECT_TRUE(clientDelegate->waitForCount(SocketEvent::Disconnect, 1));
        const auto events = clientDelegate->eventsOf(SocketEvent::Disconnect);
        return events.empty() ? platform::Error() : events.front().error;
    }

    std::atomic<int> resolverCalls{0};
    std::shared_ptr<RecordingDelegate> serverDelegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<RecordingDelegate> clientDelegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<NXAsyncSocket> listener;
    std::shared_ptr<NXAsyncSocket> client;
    uint16_t port = 0;
};

} // namespace

TEST_F(AsyncSocketConnectTest, HostsConnectAndRunReadsQueuedBeforeTheConnection)
{
    struct Case {
        QString host;
        bool preferIPv6;
        QString expectedPeer;
        int resolverCalls;
    };
    const Case cases[] = {
        {QStringLiteral("localhost"), false, QStringLiteral("127.0.0.1"), 0},
        {QStringLiteral("loopback"), true, QStringLiteral("::1"), 0},
        {QStringLiteral("tasks.example.test"), true, QStringLiteral("127.0.0.1"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.host));
        if (c.expectedPeer == QLatin1String("::1") && !ipv6LoopbackAvailable())
            continue;
        resolverCalls = 0;
        auto delegate = std::make_shared<RecordingDelegate>();
        auto socket = NXAsyncSocket::create(delegate, delegate->queue);
        socket->setPreferIPv4OverIPv6(!c.preferIPv6);
        platform::Error error;
        ASSERT_TRUE(socket->connectToHost(c.host, port, 5.0, &error))
            << qPrintable(error.localizedDescription());
        socket->readDataToLength(5, -1, 7); // queued before the connection completes
        ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 1));
        const auto connects = delegate->eventsOf(SocketEvent::Connect);
        ASSERT_EQ(connects.size(), 1u);
        EXPECT_EQ(QString::fromUtf8(connects[0].data), c.expectedPeer);
        EXPECT_EQ(connects[0].length, port);
        EXPECT_EQ(delegate->eventsOf(SocketEvent::Read)[0].data, QByteArray("hello"));
        EXPECT_EQ(delegate->eventsOf(SocketEvent::Read)[0].tag, 7);
        EXPECT_EQ(socket->connectedHost(), c.expectedPeer);
        EXPECT_EQ(resolverCalls.load(), c.resolverCalls);
        socket->disconnect();
    }
}

TEST_F(AsyncSocketConnectTest, ConnectsToASocketAddress)
{
    ASSERT_TRUE(client->connectToAddress(loopbackAddress4(port)));
    client->readDataToLength(5, -1, 1);
    ASSERT_TRUE(clientDelegate->waitForCount(SocketEvent::Read, 1));
    EXPECT_EQ(clientDelegate->eventsOf(SocketEvent::Read)[0].data, QByteArray("hello"));
    EXPECT_EQ(client->connectedPort(), port);
}

TEST_F(AsyncSocketConnectTest, BadRequestsAnswerNoAndLeaveTheSocketDisconnected)
{
    QByteArray twentyBytes = loopbackAddress4(port);
    twentyBytes.append(4, '\0');
    auto withoutDelegate = NXAsyncSocket::create();
    struct Case {
        const char* name;
        std::function<bool(platform::Error*)> attempt;
        long code;
        QString message;
    };
    const Case cases[] = {
        {"empty host", [&](platform::Error* e) { return client->connectToHost("", port, e); }, 2,
         QStringLiteral("Invalid host parameter (nil or \"\"). Should be a domain name or IP "
                        "address string.")},
        {"20-byte IPv4 address",
         [&](platform::Error* e) { return client->connectToAddress(twentyBytes, e); }, 2,
         QStringLiteral("A valid IPv4 or IPv6 address was not given")},
        {"unknown interface",
         [&](platform::Error* e) {
             return client->connectToHost("localhost", port, "no-such-interface0", -1, e);
         },
         2,
         QStringLiteral("Unknown interface. Specify valid interface by name (e.g. \"en1\") or IP "
                        "address.")},
        {"no delegate",
         [&](platform::Error* e) { return withoutDelegate->connectToHost("localhost", port, e); },
         1, QStringLiteral("Attempting to connect without a delegate. Set a delegate first.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Error error;
        EXPECT_FALSE(c.attempt(&error));
        EXPECT_EQ(error.domain(), NXAsyncSocket::errorDomain());
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), c.message);
        EXPECT_TRUE(client->isDisconnected());
    }

    ASSERT_TRUE(client->connectToHost("localhost", port));
    platform::Error error;
    EXPECT_FALSE(client->connectToHost("localhost", port, &error));
    EXPECT_EQ(error.code(), 1);
}

TEST_F(AsyncSocketConnectTest, FailuresAfterTheStartCloseWithTheirErrors)
{
    // A port nobody listens on: bound once, then released.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QByteArray address = loopbackAddress4(0);
    ::bind(probe, reinterpret_cast<const sockaddr*>(address.constData()), socklen_t(address.size()));
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &length);
    ::close(probe);
    const uint16_t closedPort = ntohs(bound.sin_port);

    struct Case {
        QString host;
        QString domain;
        long code;
    };
    const Case cases[] = {
        {QStringLiteral("localhost"), QStringLiteral("NSPOSIXErrorDomain"), ECONNREFUSED},
        {QStringLiteral("unknown.example.test"), QStringLiteral("kCFStreamErrorDomainNetDB"),
         EAI_NONAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.host));
        auto delegate = std::make_shared<RecordingDelegate>();
        auto socket = NXAsyncSocket::create(delegate, delegate->queue);
        socket->setIPv6Enabled(false);
        ASSERT_TRUE(socket->connectToHost(c.host, closedPort));
        ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, 1));
        const platform::Error error = delegate->eventsOf(SocketEvent::Disconnect)[0].error;
        EXPECT_EQ(error.domain(), c.domain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_TRUE(delegate->eventsOf(SocketEvent::Connect).empty());
        EXPECT_TRUE(socket->isDisconnected());
    }
}

TEST_F(AsyncSocketConnectTest, ResolverAnswerWithoutAddressesIsANonRecoverableFailure)
{
    NXAsyncSocket::setResolver([](const QString&, uint16_t, QByteArray*, QByteArray*) { return 0; });
    ASSERT_TRUE(client->connectToHost("empty.example.test", port));
    const platform::Error error = disconnectError();
    EXPECT_EQ(error.domain(), QStringLiteral("kCFStreamErrorDomainNetDB"));
    EXPECT_EQ(error.code(), EAI_FAIL);
}

TEST_F(AsyncSocketConnectTest, ConnectTimeOutClosesWithCode3AndNothingFollows)
{
    FullListener full;
    if (!full.isFull())
        GTEST_SKIP() << "the loopback accept queue did not fill";
    ASSERT_TRUE(client->connectToAddress(loopbackAddress4(full.port()), 0.5));
    const platform::Error error = disconnectError();
    EXPECT_EQ(error.domain(), NXAsyncSocket::errorDomain());
    EXPECT_EQ(error.code(), 3);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Attempt to connect to host timed out"));
    // Once the socket queue has run everything queued so far, still nothing but the close.
    client->performBlock([] {});
    EXPECT_EQ(clientDelegate->events().size(), 1u);
    EXPECT_TRUE(client->isDisconnected());
}

TEST_F(AsyncSocketConnectTest, DisconnectDuringAConnectLeavesASocketOpenedMeanwhileAlone)
{
    FullListener full;
    if (!full.isFull())
        GTEST_SKIP() << "the loopback accept queue did not fill";
    ASSERT_TRUE(client->connectToAddress(loopbackAddress4(full.port())));
    const int pendingFD = [&] {
        int fd = -1;
        client->performBlock([&] { fd = client->socketFD(); });
        return fd;
    }();
    client->disconnect();
    ASSERT_TRUE(clientDelegate->waitForCount(SocketEvent::Disconnect, 1));
    EXPECT_TRUE(clientDelegate->eventsOf(SocketEvent::Disconnect)[0].error.isNull());

    // A socket made now may well get the number the abandoned connect had.
    auto delegate = std::make_shared<RecordingDelegate>();
    auto other = NXAsyncSocket::create(delegate, delegate->queue);
    ASSERT_TRUE(other->connectToAddress(loopbackAddress4(port)));
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Connect, 1));
    int otherFD = -1;
    other->performBlock([&] { otherFD = other->socketFD(); });
    RecordProperty("reusedDescriptor", otherFD == pendingFD ? "yes" : "no");
    other->writeData("ping", -1, 2);
    other->readDataToLength(5, -1, 3);
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 1));
    EXPECT_EQ(delegate->eventsOf(SocketEvent::Read)[0].data, QByteArray("hello"));
    auto child = serverDelegate->acceptedSocket(0);
    ASSERT_TRUE(child);
    child->readDataToLength(4, -1, 4);
    ASSERT_TRUE(serverDelegate->waitForCount(SocketEvent::Read, 1));
    EXPECT_EQ(serverDelegate->eventsOf(SocketEvent::Read)[0].data, QByteArray("ping"));
    EXPECT_TRUE(delegate->eventsOf(SocketEvent::Disconnect).empty());
    other->disconnect();
}
