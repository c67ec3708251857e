// NXAsyncSocket connecting outward on loopback: names, addresses, refusals, time-outs, writes
// held until the connection stands, and a disconnect during a connect.
#include "SocketTestSupport.h"

#include "network/NXAsyncSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <netdb.h>
#include <thread>

namespace {

// Tries to bind a throwaway socket to ::1, because a system can offer the IPv6 family and still
// have no loopback address for it. The zeroed port lets the system choose one, so the probe cannot
// clash with a listener.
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

// Returns the raw bytes of a sockaddr_in, the form that both connectToAddress and the resolver's
// answer use. Callers pass the port in host order; it is turned into network order here.
QByteArray loopbackAddress4(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return QByteArray(reinterpret_cast<const char*>(&address), sizeof address);
}

// A loopback port nobody listens on: bound once, then released.
uint16_t closedLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 makes the system pick a free port, and getsockname then tells which one. The probe
    // never listens, so once it is closed a connect to that port is refused, as long as no other
    // process takes the port in the meantime.
    const QByteArray address = loopbackAddress4(0);
    ::bind(probe, reinterpret_cast<const sockaddr*>(address.constData()), socklen_t(address.size()));
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &length);
    ::close(probe);
    return ntohs(bound.sin_port);
}

// Where an event of `kind` first stands among `events`; -1 when none does.
long firstIndexOf(const std::vector<SocketEvent>& events, SocketEvent::Kind kind)
{
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == kind)
            return long(i);
    }
    return -1;
}

// A raw IPv4 loopback listener whose accept queue is full: further connects hang unanswered.
class FullListener {
public:
    // Listens with a backlog of 0 and never accepts, so finished connections stay in the kernel's
    // queue. How many fit is up to the kernel, which is why the queue is filled by trial and not
    // by a fixed count.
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
            // The socket is non-blocking so that connect returns at once and the poll below
            // decides whether the attempt was answered.
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            const QByteArray target = loopbackAddress4(port_);
            ::connect(client, reinterpret_cast<const sockaddr*>(target.constData()),
                      socklen_t(target.size()));
            fillers_.push_back(client);
            pollfd poller{client, POLLOUT, 0};
            // poll returns 0 only when 300 ms pass with neither success nor failure, which is the
            // sign of a full queue. If all eight attempts are answered, full_ stays false.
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
    // Tests must ask this before they count on a hanging connect, and skip the part that needs one
    // when it is false.
    bool isFull() const { return full_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    bool full_ = false;
    // Held open until the destructor, so the attempts that fill the queue last as long as the
    // listener does.
    std::vector<int> fillers_;
};

// Sets up a loopback listener that greets each accepted connection with the five bytes "hello",
// and a client that is not yet connected. Each side reports to a recording delegate on that
// delegate's own queue, so a test starts an operation, waits for the events it should cause, and
// then looks at what was recorded.
class AsyncSocketConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resolverCalls = 0;
        // Replaces the look-up for all sockets: one made-up name gets the IPv4 loopback address
        // with the requested port, and any other name fails with EAI_NONAME. The IPv6 answer is
        // left unset. The lambda holds a pointer to this fixture, so it must be removed before the
        // fixture goes.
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
        // Set before the listener starts, so that the first connection is greeted too.
        serverDelegate->onAccept = [](const std::shared_ptr<NXAsyncSocket>& child) {
            child->writeData("hello", -1, 1);
        };
        // Port 0 lets the system choose, which keeps parallel runs apart. The real number is known
        // only once the socket listens, so localPort is read after this.
        ASSERT_TRUE(listener->acceptOnInterface(QStringLiteral("localhost"), 0));
        port = listener->localPort();
        client = NXAsyncSocket::create(clientDelegate, clientDelegate->queue);
    }
    void TearDown() override
    {
        // Goes first, so that no later look-up calls into a fixture that is being taken down.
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

    // Waits for the close and returns its error. If none arrives, the expectation records the
    // failure and an empty error is returned, so the caller's comparisons still run without
    // touching an empty list.
    platform::Error disconnectError()
    {
        EXPECT_TRUE(clientDelegate->waitForCount(SocketEvent::Disconnect, 1));
        const auto events = clientDelegate->eventsOf(SocketEvent::Disconnect);
        return events.empty() ? platform::Error() : events.front().error;
    }

    // Atomic because a look-up may run on a thread other than the test's.
    std::atomic<int> resolverCalls{0};
    // The delegates are declared ahead of the sockets, so the fixture lets go of its sockets first
    // when it is destroyed.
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
        // A new delegate for each case keeps the event counts starting from zero.
        auto delegate = std::make_shared<RecordingDelegate>();
        auto socket = NXAsyncSocket::create(delegate, delegate->queue);
        // The setter has the opposite sense of the table's column, hence the negation.
        socket->setPreferIPv4OverIPv6(!c.preferIPv6);
        platform::Error error;
        ASSERT_TRUE(socket->connectToHost(c.host, port, 5.0, &error))
            << qPrintable(error.localizedDescription());
        socket->readDataToLength(5, -1, 7); // queued before the connection completes
        ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 1));
        const auto connects = delegate->eventsOf(SocketEvent::Connect);
        ASSERT_EQ(connects.size(), 1u);
        // A Connect event carries the peer's address in data and its port in length.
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
    // The address already holds the port, so no name is looked up. Receiving the greeting proves
    // that the connection reached this fixture's listener.
    ASSERT_TRUE(client->connectToAddress(loopbackAddress4(port)));
    client->readDataToLength(5, -1, 1);
    ASSERT_TRUE(clientDelegate->waitForCount(SocketEvent::Read, 1));
    EXPECT_EQ(clientDelegate->eventsOf(SocketEvent::Read)[0].data, QByteArray("hello"));
    EXPECT_EQ(client->connectedPort(), port);
}

TEST_F(AsyncSocketConnectTest, BadRequestsAnswerNoAndLeaveTheSocketDisconnected)
{
    // A sockaddr_in has 16 bytes. With four more the family still says IPv4 but the size no longer
    // fits, so the request has to be refused on its length.
    QByteArray twentyBytes = loopbackAddress4(port);
    twentyBytes.append(4, '\0');
    auto withoutDelegate = NXAsyncSocket::create();
    struct Case {
        const char* name;
        std::function<bool(platform::Error*)> attempt;
        // Code 2 goes with a bad parameter, and code 1 with a socket that is in no state to
        // connect: it has no delegate, or it is already connecting or connected.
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
    // The cases share one client, which works because a refused request leaves it disconnected and
    // ready for the next. These errors come back directly from the call and not through the
    // delegate.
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
    // The socket is taken from the moment the first call returns true, so this answer does not
    // depend on whether that connection has been completed yet.
    EXPECT_FALSE(client->connectToHost("localhost", port, &error));
    EXPECT_EQ(error.code(), 1);
}

TEST_F(AsyncSocketConnectTest, FailuresAfterTheStartCloseWithTheirErrors)
{
    const uint16_t closedPort = closedLoopbackPort();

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
        // True only says that the attempt has begun. The refusal or the failed look-up arrives
        // later, as the error of the Disconnect event.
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
    // Reports success but fills in neither address. With nothing to connect to, the socket must
    // close with EAI_FAIL and not stay waiting for an answer.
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
    // The full queue leaves this connect unanswered, so the half second runs out before any other
    // outcome.
    ASSERT_TRUE(client->connectToAddress(loopbackAddress4(full.port()), 0.5));
    const platform::Error error = disconnectError();
    EXPECT_EQ(error.domain(), NXAsyncSocket::errorDomain());
    EXPECT_EQ(error.code(), 3);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Attempt to connect to host timed out"));
    // Once the socket queue has run everything queued so far, still nothing but the close.
    client->performBlock([] {});
    // One event in total means that there was neither a Connect nor a second Disconnect.
    EXPECT_EQ(clientDelegate->events().size(), 1u);
    EXPECT_TRUE(client->isDisconnected());
}

TEST_F(AsyncSocketConnectTest, DisconnectDuringAConnectLeavesASocketOpenedMeanwhileAlone)
{
    FullListener full;
    if (!full.isFull())
        GTEST_SKIP() << "the loopback accept queue did not fill";
    ASSERT_TRUE(client->connectToAddress(loopbackAddress4(full.port())));
    // The descriptor is read on the socket's own queue through performBlock. Only its number is
    // kept, for comparison: after the close below, that number may belong to a different socket.
    const int pendingFD = [&] {
        int fd = -1;
        client->performBlock([&] { fd = client->socketFD(); });
        return fd;
    }();
    client->disconnect();
    ASSERT_TRUE(clientDelegate->waitForCount(SocketEvent::Disconnect, 1));
    // A close that the caller asked for carries no error, unlike a refusal or a time-out.
    EXPECT_TRUE(clientDelegate->eventsOf(SocketEvent::Disconnect)[0].error.isNull());

    // A socket made now may well get the number the abandoned connect had.
    auto delegate = std::make_shared<RecordingDelegate>();
    auto other = NXAsyncSocket::create(delegate, delegate->queue);
    ASSERT_TRUE(other->connectToAddress(loopbackAddress4(port)));
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Connect, 1));
    int otherFD = -1;
    other->performBlock([&] { otherFD = other->socketFD(); });
    // Whether the number is reused is up to the system, so it is recorded and not asserted. The
    // checks that follow must hold either way.
    RecordProperty("reusedDescriptor", otherFD == pendingFD ? "yes" : "no");
    // Data goes both ways after the abandoned connect. Late work for the old attempt that closed
    // or used this descriptor would lose the greeting or the ping, or leave a Disconnect on the
    // new delegate.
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

// A dotted IPv4 address connects without asking any resolver, as the system's resolver would
// answer it: to that address and port, a refusal and the disabled protocol closing as after a
// look-up.
TEST_F(AsyncSocketConnectTest, AnIPv4AddressConnectsAsItsLookUpWould)
{
    const uint16_t closedPort = closedLoopbackPort();
    struct Case {
        const char* what;
        uint16_t port;
        bool ipv4Enabled;
        long code; // 0: connects and reads; -1: the disabled protocol's error
    };
    const Case cases[] = {
        {"listening", port, true, 0},
        {"nobody listening", closedPort, true, ECONNREFUSED},
        {"IPv4 disabled", port, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resolverCalls = 0;
        auto delegate = std::make_shared<RecordingDelegate>();
        auto socket = NXAsyncSocket::create(delegate, delegate->queue);
        socket->setIPv4Enabled(c.ipv4Enabled);
        // Succeeds even with IPv4 disabled: as after a look-up, that error is delivered through
        // the delegate.
        ASSERT_TRUE(socket->connectToHost(QStringLiteral("127.0.0.1"), c.port, 5.0, nullptr));
        if (c.code == 0) {
            socket->readDataToLength(5, -1, 3);
            ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 1));
            const auto connects = delegate->eventsOf(SocketEvent::Connect);
            ASSERT_EQ(connects.size(), 1u);
            EXPECT_EQ(QString::fromUtf8(connects[0].data), QStringLiteral("127.0.0.1"));
            EXPECT_EQ(connects[0].length, c.port);
            EXPECT_EQ(delegate->eventsOf(SocketEvent::Read)[0].data, QByteArray("hello"));
            socket->disconnect();
        } else {
            ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, 1));
            const platform::Error error = delegate->eventsOf(SocketEvent::Disconnect)[0].error;
            // The -1 in the table is only a marker and not an error code, so the disabled protocol
            // is recognised by its message.
            if (c.code > 0)
                EXPECT_EQ(error.code(), c.code);
            else
                EXPECT_EQ(error.localizedDescription(),
                          QStringLiteral("IPv4 has been disabled and DNS lookup found no IPv6 "
                                         "address."));
            EXPECT_TRUE(delegate->eventsOf(SocketEvent::Connect).empty());
            EXPECT_TRUE(socket->isDisconnected());
        }
        // Holds for the failing cases too: neither a refusal nor the disabled protocol may send a
        // dotted address to the resolver.
        EXPECT_EQ(resolverCalls.load(), 0);
    }
}

// Writes made right after the connect call, before any descriptor is connected (or exists), wait
// for the connection and then leave whole and in order, each reported after the connect.
TEST_F(AsyncSocketConnectTest, WritesMadeBeforeTheConnectionLeaveInOrderOnceItStands)
{
    struct Case {
        const char* what;
        // Takes the socket as an argument because every round connects a new one.
        std::function<bool(NXAsyncSocket&)> connect;
    };
    const Case cases[] = {
        {"IPv4 address",
         [&](NXAsyncSocket& s) { return s.connectToHost(QStringLiteral("127.0.0.1"), port); }},
        {"looked-up name",
         [&](NXAsyncSocket& s) {
             return s.connectToHost(QStringLiteral("tasks.example.test"), port);
         }},
        {"loopback name",
         [&](NXAsyncSocket& s) { return s.connectToHost(QStringLiteral("localhost"), port); }},
        {"socket address", [&](NXAsyncSocket& s) { return s.connectToAddress(loopbackAddress4(port)); }},
    };
    // Runs on across cases and rounds, since serverDelegate keeps its accepted sockets from the
    // first one on: the second round of the second case uses index 9.
    size_t accepted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Repeated: the order of the connect's own steps and the writes' varies from run to run.
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            auto delegate = std::make_shared<RecordingDelegate>();
            auto socket = NXAsyncSocket::create(delegate, delegate->queue);
            socket->setIPv6Enabled(false);
            ASSERT_TRUE(c.connect(*socket));
            // The request is split in two on purpose. The server side reads up to the blank line
            // that ends the second part, so it gets the full text only if both parts arrive whole
            // and in order.
            socket->writeData(QByteArray("GET /"), -1, 1);
            socket->writeData(QByteArray(" HTTP/1.1\r\n\r\n"), -1, 2);
            socket->readDataToLength(5, -1, 3);

            // Rounds run one after another and each makes a single connection, so the next
            // accepted socket is the peer of this round's socket.
            auto child = serverDelegate->acceptedSocket(accepted++);
            ASSERT_TRUE(child);
            child->readDataToData(QByteArray("\r\n\r\n"), 5.0, 4);
            // One delegate hears all accepted sockets, so a plain count of Read events could be
            // met by earlier rounds. The event has to be matched to this child.
            ASSERT_TRUE(serverDelegate->waitFor([&](const std::vector<SocketEvent>& events) {
                return std::any_of(events.begin(), events.end(), [&](const SocketEvent& e) {
                    return e.kind == SocketEvent::Read && e.socket == child.get();
                });
            }));
            for (const SocketEvent& e : serverDelegate->eventsOf(SocketEvent::Read)) {
                if (e.socket == child.get()) {
                    EXPECT_EQ(e.data, QByteArray("GET / HTTP/1.1\r\n\r\n"));
                }
            }

            ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 1));
            ASSERT_TRUE(delegate->waitForCount(SocketEvent::Write, 2));
            const auto events = delegate->events();
            const auto writes = delegate->eventsOf(SocketEvent::Write);
            EXPECT_EQ(writes[0].tag, 1);
            EXPECT_EQ(writes[1].tag, 2);
            // Positions are compared in the full list, which keeps the order of arrival. The lists
            // filtered by kind cannot show whether the connect was reported before the write.
            EXPECT_LT(firstIndexOf(events, SocketEvent::Connect),
                      firstIndexOf(events, SocketEvent::Write));
            EXPECT_TRUE(delegate->eventsOf(SocketEvent::Disconnect).empty());
            EXPECT_EQ(delegate->eventsOf(SocketEvent::Read)[0].data, QByteArray("hello"));
            socket->disconnect();
            child->disconnect();
        }
    }
}

// A connect that fails ends the writes queued behind it with its own error: none is reported
// written, none leaves later, and one made after the failure is dropped.
TEST_F(AsyncSocketConnectTest, WritesQueuedBehindAFailedConnectEndWithItsError)
{
    const uint16_t closedPort = closedLoopbackPort();
    FullListener full;
    struct Case {
        const char* what;
        std::function<bool(NXAsyncSocket&)> connect;
        QString domain;
        long code;
        // Set for the time-out case, which needs a peer that never answers. The refusals and the
        // failed look-up work without one, so they still run when the queue did not fill.
        bool needsFullListener;
    };
    const Case cases[] = {
        {"IPv4 address refused",
         [&](NXAsyncSocket& s) { return s.connectToHost(QStringLiteral("127.0.0.1"), closedPort); },
         QStringLiteral("NSPOSIXErrorDomain"), ECONNREFUSED, false},
        {"looked-up name refused",
         [&](NXAsyncSocket& s) {
             return s.connectToHost(QStringLiteral("tasks.example.test"), closedPort);
         },
         QStringLiteral("NSPOSIXErrorDomain"), ECONNREFUSED, false},
        {"unknown name",
         [&](NXAsyncSocket& s) {
             return s.connectToHost(QStringLiteral("unknown.example.test"), port);
         },
         QStringLiteral("kCFStreamErrorDomainNetDB"), EAI_NONAME, false},
        {"timed out",
         [&](NXAsyncSocket& s) {
             return s.connectToHost(QStringLiteral("127.0.0.1"), full.port(), 0.3, nullptr);
         },
         NXAsyncSocket::errorDomain(), 3, true},
    };
    // The same check covers a failure in the connect, in the look-up and by time-out, as each of
    // them has to clear the queued requests in the same way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsFullListener && !full.isFull())
            continue; // the loopback accept queue did not fill
        auto delegate = std::make_shared<RecordingDelegate>();
        auto socket = NXAsyncSocket::create(delegate, delegate->queue);
        socket->setIPv6Enabled(false);
        ASSERT_TRUE(c.connect(*socket));
        // The write and the read are both waiting when the attempt fails. Neither gets an event of
        // its own; the error of the close speaks for them.
        socket->writeData(QByteArray("queued before the outcome"), -1, 1);
        socket->readDataToLength(5, -1, 2);
        ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, 1));
        const platform::Error error = delegate->eventsOf(SocketEvent::Disconnect)[0].error;
        EXPECT_EQ(error.domain(), c.domain);
        EXPECT_EQ(error.code(), c.code);

        // The socket is already closed, so this write must vanish without a Write event and
        // without a second Disconnect.
        socket->writeData(QByteArray("after the failure"), -1, 3);
        // The socket's queue has to be emptied first, because the work on it is what puts reports
        // on the delegate's queue. The other way round, a late report could be missed.
        socket->performBlock([] {}); // everything queued on the socket so far has run
        delegate->queue->sync([] {}); // and every report it made
        const auto events = delegate->events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, SocketEvent::Disconnect);
        EXPECT_TRUE(socket->isDisconnected());
    }
}

// A socket closed while it connects (its look-up or its connect still under way) drops the
// writes it holds: nothing is reported but the close, the attempt's late outcome is ignored, and
// no connection is made for it afterwards.
TEST_F(AsyncSocketConnectTest, ClosingWhileConnectingDropsTheHeldWrites)
{
    FullListener full;
    // Holds a look-up of "slow.example.test" until the test lets it go.
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    // The answer holds the fixture's real listener port, so an attempt that wrongly carried on
    // after the close would succeed and be noticed. The lambda uses the test's locals by
    // reference, so a look-up must have left it before the test returns.
    NXAsyncSocket::setResolver([&](const QString& host, uint16_t p, QByteArray* a4, QByteArray*) {
        if (host != QLatin1String("slow.example.test"))
            return int(EAI_NONAME);
        std::unique_lock<std::mutex> lock(gate);
        // Waiting releases the gate, which lets the test thread take it and set the flag. Testing
        // the flag covers an opening that came before the wait began, and the five-second limit
        // keeps a failed round from hanging.
        opened.wait_for(lock, std::chrono::seconds(5), [&] { return open; });
        *a4 = loopbackAddress4(p);
        return 0;
    });
    struct Case {
        const char* what;
        std::function<bool(NXAsyncSocket&)> connect;
        bool needsFullListener;
    };
    const Case cases[] = {
        {"look-up under way",
         [&](NXAsyncSocket& s) {
             return s.connectToHost(QStringLiteral("slow.example.test"), port);
         },
         false},
        {"IPv4 address, connect under way",
         [&](NXAsyncSocket& s) {
             return s.connectToHost(QStringLiteral("127.0.0.1"), full.port());
         },
         true},
        {"socket address, connect under way",
         [&](NXAsyncSocket& s) { return s.connectToAddress(loopbackAddress4(full.port())); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsFullListener && !full.isFull())
            continue; // the loopback accept queue did not fill
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            {
                std::lock_guard<std::mutex> lock(gate);
                // Shut again before each connect; otherwise the value left by the previous round
                // would let the look-up pass straight through.
                open = false;
            }
            auto delegate = std::make_shared<RecordingDelegate>();
            auto socket = NXAsyncSocket::create(delegate, delegate->queue);
            socket->setIPv6Enabled(false);
            ASSERT_TRUE(c.connect(*socket));
            socket->writeData(QByteArray("never sent"), -1, 1);
            socket->readDataToLength(5, -1, 2);
            // Closes at once, while the look-up is held at the gate or the connect hangs on the
            // full queue, so the write and the read are still waiting.
            socket->disconnect();
            ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, 1));
            EXPECT_TRUE(delegate->eventsOf(SocketEvent::Disconnect)[0].error.isNull());
            {
                std::lock_guard<std::mutex> lock(gate);
                // Opened only after the close has been reported, so that the look-up's answer
                // comes too late. The flag is changed under the lock so that a waiter cannot miss
                // it between its test and its wait.
                open = true;
            }
            opened.notify_all();

            // The abandoned attempt's late outcome has had its turn.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            socket->performBlock([] {});
            delegate->queue->sync([] {});
            const auto events = delegate->events();
            // The only event is the requested close. A Connect, a Write or a second Disconnect
            // here would mean that the late outcome was still acted on.
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].kind, SocketEvent::Disconnect);
            EXPECT_TRUE(socket->isDisconnected());
        }
    }
    // Not one of the answered look-ups went on to connect.
    serverDelegate->queue->sync([] {});
    // Only the held look-up leads to this listener, so a connect made after a close would raise
    // the count. The other two cases aim at the full listener and cannot add to it.
    EXPECT_EQ(serverDelegate->acceptedCount(), 0u);
}
