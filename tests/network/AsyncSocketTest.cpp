// NXAsyncSocket over loopback: listening, accepting, the read forms, time-outs, closing.
#include "SocketTestSupport.h"

#include "network/NXAsyncSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

// Opening an IPv6 socket can work on a machine without an IPv6 loopback address, so the probe also
// binds to that address. The port stays 0, which keeps the probe from clashing with a port in use.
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

// Gives each test a listening socket, the delegate that records its events, and one raw client
// descriptor. The raw end lets a test choose exactly what is sent and when it closes or resets,
// while the accepted NXAsyncSocket is the object under test. Both ends live in this process, so
// the tests wait for recorded events before checking results that arrive on the delegate's queue.
class AsyncSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener = NXAsyncSocket::create(delegate, delegate->queue);
        // Without an IPv6 loopback the listener is limited to IPv4, and the tests then expect a
        // single descriptor.
        if (!ipv6LoopbackAvailable())
            listener->setIPv6Enabled(false);
        platform::Error error;
        ASSERT_TRUE(listener->acceptOnInterface(QStringLiteral("localhost"), 0, &error))
            << qPrintable(error.localizedDescription());
        port = listener->localPort();
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        // -1 means there is no client to close. Tests that close it themselves set it back to -1,
        // since the number may by then belong to another descriptor.
        if (client != -1)
            ::close(client);
        listener->disconnect();
        for (size_t i = 0; i < delegate->acceptedCount(); ++i)
            delegate->acceptedSocket(i)->disconnect();
    }

    // Connects a client and answers the server's end of it.
    std::shared_ptr<NXAsyncSocket> connectClient()
    {
        // Taken before connecting, the count is the index the new socket will have, provided no
        // other connection is still waiting to be accepted.
        const size_t index = delegate->acceptedCount();
        // The previous descriptor is overwritten, not closed: a test that connects again closes it
        // or moves it elsewhere first.
        client = connectLoopback(port);
        EXPECT_NE(client, -1);
        return delegate->acceptedSocket(index);
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<NXAsyncSocket> listener;
    uint16_t port = 0;
    int client = -1;
};

} // namespace

TEST_F(AsyncSocketTest, BothFamiliesListenOnOneSystemChosenPort)
{
    const int first = connectLoopback(port);
    ASSERT_NE(first, -1);
    auto accepted4 = delegate->acceptedSocket(0);
    ASSERT_TRUE(accepted4);
    EXPECT_EQ(accepted4->connectedHost(), QStringLiteral("127.0.0.1"));
    // An accepted socket shares the listener's port; its peer is told apart by the remote address
    // and port.
    EXPECT_EQ(accepted4->localPort(), port);
    EXPECT_TRUE(accepted4->isConnected());
    EXPECT_TRUE(accepted4->isIPv4());
    ::close(first);
    // The IPv4 half has been checked by now, so the skip gives up only the IPv6 half on such a
    // machine.
    if (!ipv6LoopbackAvailable())
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    // The same port number is used for the second family, so this fails if the listener took a
    // different port for IPv6.
    const int second = connectLoopback(port, true);
    ASSERT_NE(second, -1);
    auto accepted6 = delegate->acceptedSocket(1);
    ASSERT_TRUE(accepted6);
    EXPECT_EQ(accepted6->connectedHost(), QStringLiteral("::1"));
    EXPECT_TRUE(accepted6->isIPv6());
    ::close(second);
}

TEST_F(AsyncSocketTest, EachAcceptedSocketComesWithItsPeersAddressAndPort)
{
    // Two of each family, from different ports: each address is the one its client has.
    for (const bool ipv6 : {false, true, false, true}) {
        if (ipv6 && !ipv6LoopbackAvailable())
            continue;
        // A skipped family leaves no gap in the numbering, because the index comes from the count
        // and not from the loop.
        const size_t index = delegate->acceptedCount();
        const int fd = connectLoopback(port, ipv6);
        ASSERT_NE(fd, -1);
        ASSERT_TRUE(delegate->acceptedSocket(index));
        sockaddr_storage local {};
        socklen_t length = sizeof local;
        // The client's own local address is what the server must see as the peer. The length
        // returned by the kernel cuts the storage to the size of the family's address block.
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
        const QByteArray expected(reinterpret_cast<const char*>(&local), qsizetype(length));
        // Compared as hex text, so that a failure prints readable addresses and not raw bytes.
        EXPECT_EQ(delegate->peerAddress(index).toHex().toStdString(),
                  expected.toHex().toStdString())
            << (ipv6 ? "IPv6" : "IPv4");
        ::close(fd);
    }
}

namespace {

// TCP_NODELAY as the kernel has it on each of the socket's descriptors (-1 for none).
std::vector<int> noDelayOf(NXAsyncSocket& socket)
{
    std::vector<int> values;
    // The descriptors are read on the socket's own queue, so the look comes after the work queued
    // there before it, such as an enableNoDelay just called.
    socket.performBlock([&] {
        // A connected socket uses one of the two descriptors, a listener one or both, so the
        // result has one or two entries with IPv4 first.
        for (const int fd : {socket.socket4FD(), socket.socket6FD()}) {
            if (fd == -1)
                continue;
            int value = -1;
            socklen_t length = sizeof value;
            ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length);
            // A set option need not read back as 1, so any nonzero value is made 1 to compare with
            // the expected lists.
            values.push_back(value != 0 ? 1 : 0);
        }
    });
    return values;
}

} // namespace

TEST_F(AsyncSocketTest, NoDelayReachesEveryDescriptorAndSocketsAcceptedAfterItButNotAfterAClose)
{
    // Accepted before the listener has it: off until the socket asks for it itself.
    auto before = connectClient();
    ASSERT_TRUE(before);
    EXPECT_EQ(noDelayOf(*before), std::vector<int>{0});
    before->enableNoDelay();
    EXPECT_EQ(noDelayOf(*before), std::vector<int>{1});

    // The listener's descriptors (one or both families) all get it, and so does what it accepts.
    listener->enableNoDelay();
    const std::vector<int> listening = noDelayOf(*listener);
    ASSERT_FALSE(listening.empty());
    // The expected list is sized from the result, so the check holds with one family or two; the
    // assertion before it rules out an empty list passing.
    EXPECT_EQ(listening, std::vector<int>(listening.size(), 1));
    ::close(std::exchange(client, -1));
    // The client was closed and set to -1 just above, because connectClient would overwrite the
    // descriptor without closing it.
    auto after = connectClient();
    ASSERT_TRUE(after);
    EXPECT_EQ(noDelayOf(*after), std::vector<int>{1});

    // Listening again after a close starts from fresh descriptors: the setting is asked anew
    // and applied, not taken as already done.
    listener->disconnect();
    platform::Error error;
    ASSERT_TRUE(listener->acceptOnInterface(QStringLiteral("localhost"), 0, &error));
    // The system may pick another port for the new listener, and connectClient connects to the
    // port member, so it has to be updated.
    port = listener->localPort();
    const std::vector<int> fresh = noDelayOf(*listener);
    // Zeros on the new descriptors show that the setting did not outlast the close; enableNoDelay
    // then has to reach them once more.
    EXPECT_EQ(fresh, std::vector<int>(fresh.size(), 0));
    listener->enableNoDelay();
    EXPECT_EQ(noDelayOf(*listener), std::vector<int>(fresh.size(), 1));
    ::close(std::exchange(client, -1));
    auto again = connectClient();
    ASSERT_TRUE(again);
    EXPECT_EQ(noDelayOf(*again), std::vector<int>{1});
}

// A connection's first call on its socket: the new delegate and queue hear every report of what
// is queued after the call, whether the socket queue was idle or busy with another block then,
// and the descriptor sends without delay from then on.
TEST_F(AsyncSocketTest, ANewDelegateSetWithoutWaitingHearsWhatIsQueuedAfterIt)
{
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "socket queue busy" : "socket queue idle");
        ::close(std::exchange(client, -1));
        auto socket = connectClient();
        ASSERT_TRUE(socket);
        ASSERT_EQ(noDelayOf(*socket), std::vector<int>{0});
        // While the test holds gate, the block queued below keeps the socket queue occupied. It is
        // declared outside the if because that block still uses it after the if has ended.
        std::mutex gate;
        std::unique_lock<std::mutex> held(gate, std::defer_lock);
        if (busy) {
            held.lock();
            std::atomic<bool> running{false};
            socket->socketQueue()->async([&gate, &running] {
                // Set before the block waits on the gate, and not touched by it again: running can
                // go out of scope as soon as the loop below has seen it.
                running = true;
                std::lock_guard<std::mutex> wait(gate);
            });
            while (!running)
                std::this_thread::yield();
        }
        auto next = std::make_shared<RecordingDelegate>();
        // In the busy round this call must return while the socket queue is blocked. The gate is
        // opened by this same thread further down, so a call that waited for the queue would never
        // come back.
        socket->setDelegateEnablingNoDelay(next, next->queue);
        socket->readDataToLength(4, -1, 9);
        ASSERT_EQ(::send(client, "ping", 4, MSG_NOSIGNAL), 4);
        // In the idle round the lock was never taken, and unlocking it then would throw.
        if (held.owns_lock())
            held.unlock();
        ASSERT_TRUE(next->waitForCount(SocketEvent::Read, 1));
        EXPECT_EQ(next->eventsOf(SocketEvent::Read)[0].data, QByteArray("ping"));
        // The first delegate has recorded no read, so the bytes were reported to the new one
        // alone.
        EXPECT_TRUE(delegate->eventsOf(SocketEvent::Read).empty());
        EXPECT_EQ(noDelayOf(*socket), std::vector<int>{1});
        socket->disconnect();
    }
}

TEST_F(AsyncSocketTest, AReadStartedAsTheSocketIsAcceptedGetsItsBytesAndAPeerClosingIsNoticedAfter)
{
    // A read queued within the accept may find its bytes at once; either way the socket must
    // then be watched, so that a peer closing while no read is queued is noticed.
    struct Case {
        const char* name;
        bool sentBeforeTheHandOver; // the delegate queue is held until the bytes are there
        QByteArray first;
        bool readInTheAccept; // else queued by the test once the socket is accepted
        QByteArray rest; // sent once the first bytes are read as far as they go
        bool secondRead; // another line read after the first
    };
    // 10002 bytes with the line break, for the case that needs more than one read to reach its
    // terminator.
    const QByteArray big = QByteArray(10000, 'x') + "\r\n";
    const Case cases[] = {
        {"there before", true, "one\r\n", true, "", false},
        {"arriving after", false, "one\r\n", true, "", false},
        {"part there before", true, "on", true, "e\r\n", false},
        {"read queued later", true, "one\r\n", false, "", false},
        {"a second read", true, "one\r\n", true, "", true},
        {"longer than a first read takes", true, big, true, "", false},
        {"no read and nothing sent", false, "", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case has nothing to read or send: there the peer's close is the first thing
        // that happens on the connection.
        const bool reads = !c.first.isEmpty();
        // The handler is exchanged on the delegate's queue, where it also runs, so no accept can
        // meet it half changed.
        delegate->queue->sync([&] {
            // c is captured by reference, which holds because cases outlives the loop and the
            // handler is removed at the end of the test.
            delegate->onAccept = [&c, reads](const std::shared_ptr<NXAsyncSocket>& child) {
                if (reads && c.readInTheAccept)
                    child->readDataToData(NXAsyncSocket::CRLFData(), -1, 1);
            };
        });
        const size_t index = delegate->acceptedCount();
        std::mutex gate;
        std::unique_lock<std::mutex> held(gate, std::defer_lock);
        if (c.sentBeforeTheHandOver) {
            held.lock();
            std::atomic<bool> running{false};
            // Occupies the delegate's queue so that the report of the accept has to wait behind
            // it. By the time the accept handler queues its read, the client's first bytes are
            // already there.
            delegate->queue->async([&gate, &running] {
                running = true;
                std::lock_guard<std::mutex> wait(gate);
            });
            while (!running)
                std::this_thread::yield();
        }
        if (client != -1)
            ::close(client);
        // connectClient is not used here: it also asks for the accepted socket, and that can't be
        // reported while the delegate's queue is held.
        client = connectLoopback(port);
        ASSERT_NE(client, -1);
        if (c.sentBeforeTheHandOver) {
            ASSERT_TRUE(sendAll(client, c.first));
            // The bytes are in the server's end before the hand-over runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            held.unlock();
        }
        auto server = delegate->acceptedSocket(index);
        ASSERT_TRUE(server);
        if (!c.sentBeforeTheHandOver) {
            ASSERT_TRUE(sendAll(client, c.first));
        }
        // One delegate records the events of the connections of every round, so the reads are
        // picked out by this round's socket.
        const auto readsIn = [&](const std::vector<SocketEvent>& events) {
            std::vector<QByteArray> found;
            for (const SocketEvent& event : events)
                if (event.kind == SocketEvent::Read && event.socket == server.get())
                    found.push_back(event.data);
            return found;
        };
        const auto readsOf = [&] { return readsIn(delegate->events()); };
        const auto disconnected = [&] {
            return delegate->waitFor([&](const std::vector<SocketEvent>& events) {
                return std::any_of(events.begin(), events.end(), [&](const SocketEvent& e) {
                    return e.kind == SocketEvent::Disconnect && e.socket == server.get();
                });
            });
        };
        if (reads) {
            if (!c.readInTheAccept)
                server->readDataToData(NXAsyncSocket::CRLFData(), -1, 1);
            if (!c.rest.isEmpty()) {
                // Gives the socket time to take in the first part. No read may be reported for it:
                // "on" has no line break, and the read ends only with "one\r\n" once the rest has
                // come.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                EXPECT_TRUE(readsOf().empty());
                ASSERT_TRUE(sendAll(client, c.rest));
            }
            ASSERT_TRUE(delegate->waitFor([&](const std::vector<SocketEvent>& events) {
                return !readsIn(events).empty();
            }));
            // The parts must come back joined in a single read, for example "on" and "e\r\n" as
            // "one\r\n".
            EXPECT_EQ(readsOf().front(), c.first + c.rest);
            if (c.secondRead) {
                // Waits for its bytes, which come later.
                server->readDataToData(NXAsyncSocket::CRLFData(), -1, 2);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // Still one read: the second one is queued and waiting, so its bytes have to wake
                // the socket when they arrive.
                EXPECT_EQ(readsOf().size(), 1u);
                ASSERT_TRUE(sendAll(client, "two\r\n"));
                ASSERT_TRUE(delegate->waitFor([&](const std::vector<SocketEvent>& events) {
                    return readsIn(events).size() == 2;
                }));
                EXPECT_EQ(readsOf().back(), QByteArray("two\r\n"));
            }
        }
        // No read is queued now: the peer's close alone must end the socket.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(std::exchange(client, -1));
        // Waits for a close of this very socket; closes recorded in earlier rounds don't satisfy
        // it.
        EXPECT_TRUE(disconnected());
    }
    // The handler refers to cases, a local of this test, so it is removed before that goes out of
    // scope.
    delegate->queue->sync([&] { delegate->onAccept = nullptr; });
}

TEST_F(AsyncSocketTest, EveryConnectionOfBurstsAndLoneArrivalsIsAccepted)
{
    // After each burst the listener has accepted until none was left and waits for the next
    // arrival's own event: a lone connection after a burst, and a burst after a lone one, must
    // each be accepted.
    std::vector<int> clients;
    // Running total over the bursts. After 1, 1 and 50 it is 52, so index 51 is asked for, which
    // exists once the whole burst has been accepted.
    size_t expected = 0;
    for (const int burst : {1, 1, 50, 1, 3, 100, 1}) {
        for (int i = 0; i < burst; ++i) {
            const int fd = connectLoopback(port);
            ASSERT_NE(fd, -1);
            // The clients stay open until the end, so no connection is lost to an early close
            // while it still waits to be accepted.
            clients.push_back(fd);
        }
        expected += size_t(burst);
        EXPECT_TRUE(delegate->acceptedSocket(expected - 1)) << "after a burst of " << burst;
    }
    // 157 connections in total; a higher count would mean that one was reported twice.
    EXPECT_EQ(delegate->acceptedCount(), expected);
    for (const int fd : clients)
        ::close(fd);
}

TEST_F(AsyncSocketTest, RefusesToListenTwiceOrWithoutADelegate)
{
    platform::Error error;
    // The fixture's listener is already listening, so a second accept call must be refused and say
    // why.
    EXPECT_FALSE(listener->acceptOnPort(0, &error));
    EXPECT_EQ(error.code(), NXAsyncSocket::BadConfigError);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Attempting to accept while connected or accepting connections. "
                             "Disconnect first."));

    // Created with neither delegate nor queue. The refusal leaves it unconnected, and its getters
    // answer with an empty host, port 0 and descriptor -1.
    auto lonely = NXAsyncSocket::create();
    EXPECT_FALSE(lonely->acceptOnPort(0, &error));
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Attempting to accept without a delegate. Set a delegate first."));
    EXPECT_EQ(lonely->connectedHost(), QString());
    EXPECT_EQ(lonely->connectedPort(), 0);
    EXPECT_EQ(lonely->socketFD(), -1);

    auto bad = NXAsyncSocket::create(delegate, delegate->queue);
    // An interface that doesn't exist is a bad parameter, which sets it apart from the wrong state
    // reported as BadConfigError above.
    EXPECT_FALSE(bad->acceptOnInterface(QStringLiteral("no-such-interface0"), 0, &error));
    EXPECT_EQ(error.code(), NXAsyncSocket::BadParamError);
}

TEST_F(AsyncSocketTest, SecondLineOfOneSegmentCompletesFromThePreBuffer)
{
    auto server = connectClient();
    ASSERT_TRUE(server);
    // Both lines go out in one send. The first read must stop after its own line break and keep
    // the 8 bytes of "second\r\n" for a later one.
    ASSERT_TRUE(sendAll(client, "first line\r\nsecond\r\n"));
    server->readDataToData(NXAsyncSocket::CRLFData(), -1, 1);
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 1));
    // Nothing more arrives on the wire: the second read is served from the pre-buffer.
    server->readDataToData(NXAsyncSocket::CRLFData(), -1, 2);
    // The second read was queued after the first had been reported, so it gets no new bytes to
    // wake it and must look at what is already buffered.
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 2));
    const auto reads = delegate->eventsOf(SocketEvent::Read);
    EXPECT_EQ(reads[0].data, "first line\r\n");
    EXPECT_EQ(reads[0].tag, 1);
    EXPECT_EQ(reads[1].data, "second\r\n");
    EXPECT_EQ(reads[1].tag, 2);
}

TEST_F(AsyncSocketTest, ReadFormsIntoOwnAndCallerBuffers)
{
    auto server = connectClient();
    ASSERT_TRUE(server);
    auto buffer = std::make_shared<QByteArray>("prefix:");
    // The three reads share the ten bytes sent below: 3 make "abc", 4 make "defg", and the read
    // without a length takes the remaining "XYZ".
    server->readDataToLength(3, -1, 1);
    // Offset 7 is the length of "prefix:", so the bytes are appended behind it. The delegate is
    // handed the four new bytes, while the caller's buffer holds the prefix too.
    server->readDataToLength(4, -1, buffer, 7, 2);
    server->readDataWithTimeout(-1, 3);
    ASSERT_TRUE(sendAll(client, "abcdefgXYZ"));
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 3));
    const auto reads = delegate->eventsOf(SocketEvent::Read);
    EXPECT_EQ(reads[0].data, "abc");
    EXPECT_EQ(reads[1].data, "defg");
    EXPECT_EQ(*buffer, "prefix:defg");
    EXPECT_EQ(reads[2].data, "XYZ");
    // Ignored requests: a zero length, an empty terminator, an offset past the buffer.
    server->readDataToLength(0, -1, 9);
    server->readDataToData(QByteArray(), -1, 9);
    server->readDataWithTimeout(-1, buffer, 100, 9);
    // Ignored as well: a maximum of 2 is shorter than the 4-byte terminator, so the read could
    // never find it.
    server->readDataToData("\r\n\r\n", -1, 2, 9);
    server->readDataToLength(1, -1, 4);
    ASSERT_TRUE(sendAll(client, "!"));
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 4));
    // The fourth Read carries tag 4, so none of the ignored requests took a place in the queue and
    // swallowed the byte.
    EXPECT_EQ(delegate->eventsOf(SocketEvent::Read)[3].tag, 4);
}

TEST_F(AsyncSocketTest, TerminatorReadReachingMaxLengthClosesWithCode6)
{
    auto server = connectClient();
    ASSERT_TRUE(server);
    server->readDataToData(NXAsyncSocket::CRLFData(), -1, 8190, 1);
    // Exactly the maximum of 8190 bytes without a terminator among them: reaching the limit is
    // enough to close, it need not be passed.
    ASSERT_TRUE(sendAll(client, QByteArray(8190, 'x')));
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, 1));
    const auto disconnects = delegate->eventsOf(SocketEvent::Disconnect);
    EXPECT_EQ(disconnects[0].error.domain(), NXAsyncSocket::errorDomain());
    EXPECT_EQ(disconnects[0].error.code(), NXAsyncSocket::ReadMaxedOutError);
    EXPECT_EQ(disconnects[0].error.localizedDescription(),
              QStringLiteral("Read operation reached set maximum length"));
    // The bytes gathered up to the limit are not handed over as a read; the error is the outcome.
    EXPECT_TRUE(delegate->eventsOf(SocketEvent::Read).empty());
}

TEST_F(AsyncSocketTest, TerminatorReadOrMaximumCompletesAtMaxLengthAndStaysOpen)
{
    auto server = connectClient();
    ASSERT_TRUE(server);
    // Once from the socket, once from bytes already waiting in the pre-buffer.
    server->readDataToDataOrMaximum(NXAsyncSocket::CRLFData(), -1, 10, 1);
    // The first read stops at 10 of the 14 x's. The second finds the other four and the line
    // break, 6 bytes, before its own maximum of 10, and "rest" stays behind unread.
    ASSERT_TRUE(sendAll(client, QByteArray(14, 'x') + "\r\nrest"));
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 1));
    server->readDataToDataOrMaximum(NXAsyncSocket::CRLFData(), -1, 10, 2);
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 2));
    const auto reads = delegate->eventsOf(SocketEvent::Read);
    EXPECT_EQ(reads[0].data, QByteArray(10, 'x'));
    EXPECT_EQ(reads[1].data, QByteArray("xxxx\r\n"));
    // A write that reaches the client shows that the connection survived the maximum, where
    // readDataToData with a maximum closes it.
    server->writeData("still open", -1, 3);
    EXPECT_EQ(readExactly(client, 10), QByteArray("still open"));
    EXPECT_TRUE(delegate->eventsOf(SocketEvent::Disconnect).empty());
}

TEST_F(AsyncSocketTest, HeadReadsGetTheirBytesWhereverTheSegmentsSplitThem)
{
    // Heads read to their blank line or a maximum, sent whole, in two parts split anywhere near
    // the end, longer than one read, followed by more heads or other bytes in the same segment;
    // the reader holding what it got or letting go. Each read gets exactly its bytes, and the
    // read after it what follows.
    const QByteArray head = "GET /a HTTP/1.1\r\nHost: b\r\n\r\n";
    QByteArray longHead = "GET /l HTTP/1.1\r\n";
    // Adds fields of 51 bytes each to the 17 of the request line until 9000 is reached. That takes
    // 177 fields and, with the blank line, makes a head of 9046 bytes.
    while (longHead.size() < 9000)
        longHead += "X-Field: " + QByteArray(40, 'v') + "\r\n";
    longHead += "\r\n";
    struct Case {
        std::string name;
        QList<QByteArray> parts; // sent in turn, each once the one before is read in
        QList<QByteArray> reads; // head reads
        QByteArray after; // then read by length
    };
    std::vector<Case> cases = {
        {"one head", {head}, {head}, ""},
        {"two heads in one segment", {head + head}, {head, head}, ""},
        {"head and body", {head + "body"}, {head}, "body"},
        {"long head", {longHead}, {longHead}, ""},
        {"long head, head and body", {longHead + head + "xy"}, {longHead, head}, "xy"},
        {"up to the maximum", {QByteArray(150, 'z')}, {QByteArray(100, 'z')}, QByteArray(50, 'z')},
    };
    // The head is 28 bytes long, so the cuts run from 22 to 27. They fall just before the closing
    // line breaks and at each place within them, so the terminator itself arrives in two pieces.
    for (qsizetype at = head.size() - 6; at < head.size(); ++at)
        cases.push_back({"split at " + std::to_string(at), {head.left(at), head.mid(at) + "b"},
                         {head}, "b"});
    for (const bool holds : {false, true}) {
        // When the delegate keeps what it was given, the socket must not write later bytes into
        // the same memory; when it lets go, the memory may be used again. Both ways must give the
        // same reads.
        delegate->holdsReadBytes = holds;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (holds ? ", reader holds the bytes" : ", reader lets go"));
            if (client != -1)
                ::close(client);
            auto server = connectClient();
            ASSERT_TRUE(server);
            // Events pile up over the rounds, so the reads of this one are found from this index
            // on.
            const size_t before = delegate->eventsOf(SocketEvent::Read).size();
            // Only the case with no terminator needs a low maximum: 150 bytes then give a head
            // read of 100 and a length read of 50.
            const uint64_t maximum = c.name == "up to the maximum" ? 100 : 65536;
            for (qsizetype i = 0; i < c.reads.size(); ++i)
                server->readDataToDataOrMaximum("\r\n\r\n", -1, maximum, long(i));
            if (!c.after.isEmpty())
                server->readDataToLength(uint64_t(c.after.size()), -1, 99);
            // One event per head read, and one more if bytes follow the heads.
            const size_t expected = size_t(c.reads.size()) + (c.after.isEmpty() ? 0 : 1);
            for (const QByteArray& part : c.parts) {
                ASSERT_TRUE(sendAll(client, part));
                // A short pause between the parts, so that they tend to be read in separately and
                // not merged into one segment.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, before + expected));
            const auto reads = delegate->eventsOf(SocketEvent::Read);
            for (qsizetype i = 0; i < c.reads.size(); ++i) {
                // Compared inside EXPECT_TRUE, so a failure on a head of 9046 bytes doesn't print
                // both arrays.
                EXPECT_TRUE(reads[before + size_t(i)].data == c.reads[i]) << "read " << i;
                EXPECT_EQ(reads[before + size_t(i)].tag, long(i));
            }
            if (!c.after.isEmpty()) {
                EXPECT_EQ(reads[before + size_t(c.reads.size())].data, c.after);
            }
            server->disconnect();
        }
    }
    // The second pass ran with holding on, and its reads were kept in the order in which they
    // came. Walking the cases again in that order compares each kept array after later reads have
    // gone through the sockets.
    if (delegate->holdsReadBytes) {
        size_t i = 0;
        for (const Case& c : cases) {
            for (const QByteArray& read : c.reads) {
                // The size test stands first, so with too few kept reads the && stops before the
                // index is used or moved on.
                EXPECT_TRUE(delegate->heldReads.size() > i && delegate->heldReads[i++] == read);
            }
            if (!c.after.isEmpty()) {
                EXPECT_TRUE(delegate->heldReads.size() > i && delegate->heldReads[i++] == c.after);
            }
        }
    }
}

TEST_F(AsyncSocketTest, ReadTimeoutExtendedByTheDelegateAddsTheExtension)
{
    // One extension is offered: the first time-out is prolonged by 0.05 seconds, the second finds
    // none left and ends the read.
    delegate->extensions = {0.05};
    auto server = connectClient();
    ASSERT_TRUE(server);
    // The partial bytes are there before the read starts, so a loaded machine cannot let a
    // time-out ask before they were read.
    ASSERT_TRUE(sendAll(client, "abc"));
    server->readDataToLength(10, 0.05, 7);
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, 1));
    const auto questions = delegate->eventsOf(SocketEvent::ReadTimeout);
    // The delegate is asked at 0.05 and again at 0.1 seconds. The elapsed time is the sum of the
    // time-out and the extension, so it can be compared exactly and not as a measured time.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_DOUBLE_EQ(questions[0].elapsed, 0.05);
    EXPECT_DOUBLE_EQ(questions[1].elapsed, 0.1);
    EXPECT_EQ(questions[1].tag, 7);
    // The three bytes of "abc" count as progress of the read, though it needs ten.
    EXPECT_EQ(questions[1].length, 3u);
    EXPECT_EQ(delegate->eventsOf(SocketEvent::Disconnect)[0].error.code(),
              NXAsyncSocket::ReadTimeoutError);
}

TEST_F(AsyncSocketTest, TimeOutsOfManySocketsEachFireAndAFinishedReadCloseNothing)
{
    // Sockets share one list of wake-ups: entered out of order, one of them ended by its data
    // before its time, one moved later by a second read. Every socket still waiting closes with
    // the time-out error; the one whose reads finished stays open.
    const std::vector<double> timeouts = {0.30, 0.05, 0.20, 0.10, 0.25, 0.15, 0.12};
    // The socket with the 0.20 second time-out, from the middle of the range: its wake-up has to
    // drop out while earlier and later ones stay in force.
    constexpr size_t kFinished = 2;
    std::vector<int> clients;
    std::vector<std::shared_ptr<NXAsyncSocket>> servers;
    for (size_t i = 0; i < timeouts.size(); ++i) {
        auto server = connectClient();
        ASSERT_TRUE(server);
        // The descriptor moves into the list and client becomes -1, so the next connectClient
        // doesn't lose it and TearDown doesn't close it a second time.
        clients.push_back(std::exchange(client, -1));
        servers.push_back(server);
    }
    for (size_t i = 0; i < timeouts.size(); ++i)
        servers[i]->readDataToLength(4, timeouts[i], long(i));
    // The last socket's first read completes and its next waits longer than the rest.
    servers.back()->readDataToLength(4, 0.35, 100);
    // Ends the last socket's read of 0.12 seconds. Its second read then has 0.35 seconds to wait,
    // longer than any other here, so its wake-up moves from among the first to the end.
    ASSERT_TRUE(sendAll(clients.back(), "abcd"));
    ASSERT_TRUE(sendAll(clients[kFinished], "wxyz"));
    // Six of the seven sockets are expected to close. Waiting for the count covers the longest
    // time-out without a fixed sleep.
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, timeouts.size() - 1));
    std::set<NXAsyncSocket*> closed;
    for (const auto& event : delegate->eventsOf(SocketEvent::Disconnect)) {
        EXPECT_EQ(event.error.code(), NXAsyncSocket::ReadTimeoutError);
        closed.insert(event.socket);
    }
    // Checked socket by socket, because the count alone would also fit a run in which the finished
    // socket closed and a waiting one did not.
    for (size_t i = 0; i < servers.size(); ++i)
        EXPECT_EQ(closed.count(servers[i].get()), i == kFinished ? 0u : 1u) << "socket " << i;
    EXPECT_TRUE(servers[kFinished]->isConnected());
    for (const int fd : clients)
        ::close(fd);
}

TEST_F(AsyncSocketTest, AWriteThatHasToWaitTimesOutWhetherOrNotOneLeftAtOnceBeforeIt)
{
    // The peer reads nothing: a write larger than what the connection holds waits for good.
    const QByteArray large(32 * 1024 * 1024, 'w');
    for (const bool smallFirst : {false, true}) {
        SCOPED_TRACE(smallFirst ? "a small write first" : "the large write alone");
        if (client != -1)
            ::close(client);
        const size_t disconnectsBefore = delegate->eventsOf(SocketEvent::Disconnect).size();
        const size_t writesBefore = delegate->eventsOf(SocketEvent::Write).size();
        auto server = connectClient();
        ASSERT_TRUE(server);
        // The small write fits and is reported done before the large one is queued. The time-out
        // of the large write must then work although the write before it needed no waiting.
        if (smallFirst) {
            server->writeData("hello", 0.1, 1);
            ASSERT_TRUE(delegate->waitForCount(SocketEvent::Write, writesBefore + 1));
        }
        server->writeData(large, 0.1, 2);
        ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, disconnectsBefore + 1));
        const auto disconnects = delegate->eventsOf(SocketEvent::Disconnect);
        EXPECT_EQ(disconnects.back().socket, server.get());
        EXPECT_EQ(disconnects.back().error.code(), NXAsyncSocket::WriteTimeoutError);
        // The large write must not be reported as written: the count grows by one for the small
        // write, or not at all.
        EXPECT_EQ(delegate->eventsOf(SocketEvent::Write).size(),
                  writesBefore + (smallFirst ? 1 : 0));
    }
}

TEST_F(AsyncSocketTest, PeerClosingDuringALengthReadReportsThePartThenCode7)
{
    auto server = connectClient();
    ASSERT_TRUE(server);
    server->readDataToLength(100, -1, 3);
    ASSERT_TRUE(delegate->waitFor([&](const auto&) { return true; }));
    ASSERT_TRUE(sendAll(client, QByteArray(40, 'p')));
    // The part is waited for before the peer closes, so the 40 bytes have been taken in by the
    // read when the end of the stream arrives.
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::PartialRead, 1));
    ::close(client);
    client = -1;
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, 1));
    uint64_t partial = 0;
    for (const auto& event : delegate->eventsOf(SocketEvent::PartialRead))
        partial += event.length;
    // The bytes may be reported in several parts, so the lengths are summed and not one event
    // compared.
    EXPECT_EQ(partial, 40u);
    EXPECT_EQ(delegate->eventsOf(SocketEvent::Disconnect)[0].error.code(),
              NXAsyncSocket::ClosedError);
    // 40 of 100 bytes don't complete the read, so the close must not turn them into a Read event.
    EXPECT_TRUE(delegate->eventsOf(SocketEvent::Read).empty());
}

TEST_F(AsyncSocketTest, ReadsTakeAWholeSegmentOfAnySizeAndLeaveWhatFollowsForTheNextRead)
{
    struct Case {
        qsizetype size;
        bool toTerminator;
        bool sentBeforeTheRead;
    };
    std::vector<Case> cases;
    // The sizes lie below, at and just above 4096 and far beyond it. With both kinds of read and
    // both orders of sending this makes 20 cases.
    for (qsizetype size : {10, 4095, 4096, 4097, 70000})
        for (bool toTerminator : {true, false})
            for (bool before : {true, false})
                cases.push_back({size, toTerminator, before});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.toTerminator ? " to CRLF" : " to length")
                                        << (c.sentBeforeTheRead ? ", sent first" : ", read first"));
        if (client != -1)
            ::close(client);
        auto server = connectClient();
        ASSERT_TRUE(server);
        QByteArray body(c.size, 'x');
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char('a' + i % 26);
        // The line break is part of the body only for the terminator read; the length read has to
        // stop at the plain count of bytes.
        if (c.toTerminator)
            body += "\r\n";
        // The tail goes out in the same send. A first read that takes too much spoils the tail,
        // one that takes too little leaves a remainder in front of it.
        const QByteArray segment = body + "tail\r\n";
        auto readsOfServer = [&](const std::vector<SocketEvent>& events) {
            std::vector<QByteArray> result;
            for (const auto& event : events)
                if (event.kind == SocketEvent::Read && event.socket == server.get())
                    result.push_back(event.data);
            return result;
        };
        if (c.sentBeforeTheRead) { // on loopback the bytes wait in the server's socket on return
            ASSERT_TRUE(sendAll(client, segment));
        }
        if (c.toTerminator)
            server->readDataToData(NXAsyncSocket::CRLFData(), -1, 1);
        else
            server->readDataToLength(uint64_t(body.size()), -1, 1);
        // Queued right behind the first read, before anything has been reported, so the socket
        // goes from one read to the next by itself.
        server->readDataToData(NXAsyncSocket::CRLFData(), -1, 2);
        if (!c.sentBeforeTheRead) {
            ASSERT_TRUE(sendAll(client, segment));
        }
        ASSERT_TRUE(delegate->waitFor(
            [&](const std::vector<SocketEvent>& events) { return readsOfServer(events).size() == 2; }));
        const auto reads = readsOfServer(delegate->events());
        EXPECT_TRUE(reads[0] == body);
        EXPECT_EQ(reads[1], "tail\r\n");
        server->disconnect();
    }
}

TEST_F(AsyncSocketTest, ReadBytesStayAsReadWhetherTheReaderHoldsThemOrLetsGoBeforeTheNextRead)
{
    // Lines of growing and shrinking sizes, one read each, the next asked once one is in (reads
    // reuse the packet of the one before): no read touches the bytes an earlier one handed out.
    const std::vector<qsizetype> sizes = {3000, 10, 20000, 5, 4094, 100, 0};
    // The pass that lets go comes first, so the kept reads checked at the end of the second pass
    // are its own and start at index 0.
    for (const bool holds : {false, true}) {
        SCOPED_TRACE(holds ? "reader holds the bytes" : "reader lets go");
        delegate->holdsReadBytes = holds;
        if (client != -1)
            ::close(client);
        auto server = connectClient();
        ASSERT_TRUE(server);
        std::vector<QByteArray> lines;
        for (size_t i = 0; i < sizes.size(); ++i)
            lines.push_back(QByteArray(sizes[i], char('a' + i)) + "\r\n");
        const size_t readsBefore = delegate->eventsOf(SocketEvent::Read).size();
        for (size_t i = 0; i < lines.size(); ++i) {
            // One read and one line at a time: the next read starts when the one before is
            // finished and its memory may be used again. Each line has its own letter, so bytes
            // written over by a later line would show.
            server->readDataToData(NXAsyncSocket::CRLFData(), -1, long(i));
            ASSERT_TRUE(sendAll(client, lines[i]));
            ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, readsBefore + i + 1));
        }
        // Compared after the last line is in and not after each one, so damage done to an early
        // line by a later read is seen too.
        const auto reads = delegate->eventsOf(SocketEvent::Read);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(reads[readsBefore + i].data == lines[i]) << "line " << i;
        if (holds) {
            ASSERT_EQ(delegate->heldReads.size(), lines.size());
            for (size_t i = 0; i < lines.size(); ++i)
                EXPECT_TRUE(delegate->heldReads[i] == lines[i]) << "held line " << i;
        }
        server->disconnect();
    }
}

TEST_F(AsyncSocketTest, APeerThatClosesOrResetsEndsTheReadWithCode7AfterWhatItSent)
{
    // Four rounds: an orderly close and a reset, each with nothing sent and with 40 bytes sent,
    // against a read that needs 100.
    for (bool reset : {false, true}) {
        for (qsizetype sent : {0, 40}) {
            SCOPED_TRACE(testing::Message() << (reset ? "reset" : "closed") << " after " << sent);
            auto server = connectClient();
            ASSERT_TRUE(server);
            const size_t disconnects = delegate->eventsOf(SocketEvent::Disconnect).size();
            server->readDataToLength(100, -1, 3);
            if (sent > 0) {
                ASSERT_TRUE(sendAll(client, QByteArray(sent, 'p')));
            }
            if (reset) {
                const linger abort{1, 0}; // closing with no linger time sends a reset
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            ::close(client);
            client = -1;
            ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, disconnects + 1));
            uint64_t partial = 0;
            for (const auto& event : delegate->eventsOf(SocketEvent::PartialRead))
                if (event.socket == server.get())
                    partial += event.length;
            // Counted for this round's socket alone, as earlier rounds left partial events of
            // their own with the delegate.
            EXPECT_EQ(partial, uint64_t(sent));
            // A reset gives the same code as an orderly close, so a delegate need not tell the two
            // apart.
            EXPECT_EQ(delegate->eventsOf(SocketEvent::Disconnect).back().error.code(),
                      NXAsyncSocket::ClosedError);
        }
    }
}

TEST_F(AsyncSocketTest, DisconnectAfterWritingSendsQueuedWritesAndDropsLaterOnes)
{
    auto server = connectClient();
    ASSERT_TRUE(server);
    server->writeData("one,", -1, 1);
    server->writeData("two", -1, 2);
    // Queued between the writes: those called before it must still go out, while the one called
    // after it must be dropped without a Write event.
    server->disconnectAfterWriting();
    server->writeData("dropped", -1, 3);
    // Reading until the end of the stream shows both that the two writes arrived in order and that
    // the close followed them.
    EXPECT_EQ(readUntilClosed(client), "one,two");
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, 1));
    const auto writes = delegate->eventsOf(SocketEvent::Write);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].tag, 1);
    EXPECT_EQ(writes[1].tag, 2);
    // A close the program asked for itself carries no error, even though it came after writes.
    EXPECT_TRUE(delegate->eventsOf(SocketEvent::Disconnect)[0].error.isNull());
}

TEST_F(AsyncSocketTest, HalfDuplexKeepsWritingAfterThePeerStopsSending)
{
    // Installed before the client connects, so the socket is already told to stay open when its
    // peer stops sending.
    delegate->onAccept = [](const std::shared_ptr<NXAsyncSocket>& socket) {
        socket->setAutoDisconnectOnClosedReadStream(false);
    };
    auto server = connectClient();
    ASSERT_TRUE(server);
    server->readDataWithTimeout(-1, 1);
    ASSERT_TRUE(sendAll(client, "bye"));
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 1));
    ::shutdown(client, SHUT_WR);
    // The client has shut down its sending side, so this read meets the end of the stream. With
    // the automatic close switched off it is reported as CloseRead, and the socket stays
    // connected.
    server->readDataWithTimeout(-1, 2);
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::CloseRead, 1));
    server->writeData("still here", -1, 5);
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Write, 1));
    EXPECT_EQ(readExactly(client, 10), "still here");
    EXPECT_TRUE(delegate->eventsOf(SocketEvent::Disconnect).empty());
    EXPECT_TRUE(server->isConnected());
}

TEST_F(AsyncSocketTest, LargeWriteToASlowReaderArrivesWholeAndInOrder)
{
    auto server = connectClient();
    ASSERT_TRUE(server);
    QByteArray payload(8 * 1024 * 1024, '\0');
    // The multiple of 7 repeats after 256 bytes, so i / 4096 shifts the pattern by one for each
    // block: byte 0 is 0 and byte 4096 is 1. Blocks that changed places would show up in the
    // comparison.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 7 + i / 4096) & 0xff);
    server->writeData(payload, -1, 42);
    // Let the socket fill up before reading, so the write goes out in parts.
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::PartialWrite, 1));
    const QByteArray received = readExactly(client, payload.size());
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Write, 1));
    EXPECT_EQ(received.size(), payload.size());
    EXPECT_TRUE(received == payload);
    uint64_t partial = 0;
    for (const auto& event : delegate->eventsOf(SocketEvent::PartialWrite))
        partial += event.length;
    EXPECT_GT(partial, 0u);
    // Less than the payload, because the portion that finishes the write is reported by the Write
    // event.
    EXPECT_LT(partial, uint64_t(payload.size()));
    uint64_t tagDone = 0;
    uint64_t total = 0;
    // With the write finished none is current, and the progress is then not a number. The tag is
    // not wanted here, so its pointer is null.
    EXPECT_TRUE(std::isnan(server->progressOfWriteReturningTag(nullptr, &tagDone, &total)));
}

TEST_F(AsyncSocketTest, DisconnectClosesAndReportsOnceWithoutError)
{
    auto server = connectClient();
    ASSERT_TRUE(server);
    server->readDataToLength(5, -1, 1);
    long tag = 0;
    uint64_t done = 1;
    uint64_t total = 0;
    // The read is queued asynchronously; once current, its progress shows.
    server->performBlock([] {});
    const float progress = server->progressOfReadReturningTag(&tag, &done, &total);
    // The progress is a number only while the read is the current one, so its tag and its length
    // of 5 are checked under that condition.
    if (!std::isnan(progress)) {
        EXPECT_EQ(tag, 1);
        EXPECT_EQ(total, 5u);
    }
    server->disconnect();
    EXPECT_TRUE(server->isDisconnected());
    EXPECT_EQ(readUntilClosed(client), QByteArray());
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Disconnect, 1));
    server->disconnect();
    // The socket's queue is drained first and the delegate's after it, the way a report travels. A
    // second close report would have been recorded by the time the events are counted.
    server->performBlock([] {});
    delegate->queue->sync([] {});
    EXPECT_EQ(delegate->eventsOf(SocketEvent::Disconnect).size(), 1u);
    EXPECT_TRUE(delegate->eventsOf(SocketEvent::Disconnect)[0].error.isNull());
}

TEST(AsyncSocketQueueTest, CodeCountsAsOnTheSocketQueueOnItsQueueOnQueuesRunningOnItAndOnMarkedOnes)
{
    // Two sockets on one given queue, a third with a queue of its own; queues running on a
    // socket queue, marked by hand, or neither.
    auto shared = platform::SerialQueue::create(QStringLiteral("test.shared"));
    // Both take the given queue as their socket queue, so code running there counts as being on
    // either socket's queue.
    auto first = NXAsyncSocket::create({}, nullptr, shared);
    auto second = NXAsyncSocket::create({}, nullptr, shared);
    auto alone = NXAsyncSocket::create({}, nullptr, nullptr);
    // The second argument is the queue this one runs on. The next queue runs on this one, so the
    // check has to follow more than one step.
    auto onShared = platform::SerialQueue::create(QStringLiteral("test.on-shared"), shared);
    auto onOnShared = platform::SerialQueue::create(QStringLiteral("test.on-on-shared"), onShared);
    auto marked = platform::SerialQueue::create(QStringLiteral("test.marked"));
    auto unrelated = platform::SerialQueue::create(QStringLiteral("test.unrelated"));
    // Marked for the first socket only: the second uses the same shared queue but must not count
    // this one as its own.
    first->markSocketQueueTargetQueue(*marked);

    struct Case {
        const char* where;
        std::shared_ptr<platform::Queue> queue; // null: the test's own thread
        bool first, second, alone;
    };
    const Case cases[] = {
        {"the shared socket queue", shared, true, true, false},
        {"a queue running on it", onShared, true, true, false},
        {"a queue running on one running on it", onOnShared, true, true, false},
        {"the lone socket's queue", alone->socketQueue(), false, false, true},
        {"a queue marked for the first socket", marked, true, false, false},
        {"an unrelated queue", unrelated, false, false, false},
        {"no queue", nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        bool seen[3] = {};
        // Asks the three sockets from the same place, so one call fills a whole row of the table.
        const auto look = [&] {
            seen[0] = first->isOnSocketQueue();
            seen[1] = second->isOnSocketQueue();
            seen[2] = alone->isOnSocketQueue();
        };
        // Without a queue the questions are asked on the test's own thread, where none of the
        // sockets may say yes.
        if (c.queue)
            c.queue->sync(look);
        else
            look();
        EXPECT_EQ(seen[0], c.first);
        EXPECT_EQ(seen[1], c.second);
        EXPECT_EQ(seen[2], c.alone);
    }

    // Unmarked, the queue no longer counts.
    first->unmarkSocketQueueTargetQueue(*marked);
    // Starts as true, so the check passes only if the block ran and the socket answered no.
    bool stillCounts = true;
    marked->sync([&] { stillCounts = first->isOnSocketQueue(); });
    EXPECT_FALSE(stillCounts);
}

TEST(AsyncSocketAddressTest, HostAndPortFromAddressBlocks)
{
    sockaddr_in v4 {};
    v4.sin_family = AF_INET;
    // Address blocks hold ports in network byte order; the results below are in host order, 8080
    // again.
    v4.sin_port = htons(8080);
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QString host;
    uint16_t port = 0;
    EXPECT_TRUE(NXAsyncSocket::getHost(
        &host, &port, QByteArray(reinterpret_cast<const char*>(&v4), sizeof v4)));
    EXPECT_EQ(host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, 8080);

    sockaddr_in6 v6 {};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(443);
    v6.sin6_addr = in6addr_loopback;
    const QByteArray v6Bytes(reinterpret_cast<const char*>(&v6), sizeof v6);
    EXPECT_EQ(NXAsyncSocket::hostFromAddress(v6Bytes), QStringLiteral("::1"));
    EXPECT_EQ(NXAsyncSocket::portFromAddress(v6Bytes), 443);
    // An IPv6 family in a block too short for it.
    EXPECT_FALSE(NXAsyncSocket::getHost(&host, &port, v6Bytes.left(16)));
    // Five bytes are too few for an address block of either family, so the call reports failure.
    EXPECT_FALSE(NXAsyncSocket::getHost(&host, &port, QByteArray("short")));

    QByteArray address4;
    QByteArray address6;
    // The port written after the host wins over the port argument, which is 0 here. The name
    // localhost yields an address for both families, a numeric IPv4 address only the IPv4 one.
    NXAsyncSocket::getInterfaceAddress(&address4, &address6, QStringLiteral("localhost:8081"), 0);
    EXPECT_EQ(NXAsyncSocket::hostFromAddress(address4), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(NXAsyncSocket::portFromAddress(address4), 8081);
    EXPECT_EQ(NXAsyncSocket::hostFromAddress(address6), QStringLiteral("::1"));
    // Emptied before they are used again, so that a result left from the call above can't pass for
    // one of the next.
    address4.clear();
    address6.clear();
    NXAsyncSocket::getInterfaceAddress(&address4, &address6, QStringLiteral("127.0.0.1:99999"),
                                       0);
    // 99999 doesn't fit into 16 bits, whose highest value is 65535. The address is still made, but
    // with port 0 and not a number cut down to fit.
    EXPECT_EQ(NXAsyncSocket::portFromAddress(address4), 0);
    EXPECT_TRUE(address6.isEmpty());
    EXPECT_EQ(NXAsyncSocket::CRLFData(), QByteArray("\r\n"));
    // The length is given explicitly, since a string literal holding just the zero byte would be
    // taken for empty.
    EXPECT_EQ(NXAsyncSocket::ZeroData(), QByteArray(1, '\0'));
}

// IPv4 peers are named by hand, not by inet_ntop: every part width, zeros inside and at the end
// of a part, and the extremes read as dotted decimal does.
TEST(AsyncSocketAddressTest, IPv4AddressesReadAsDottedDecimal)
{
    // One, two and three digits appear in different places, with zeros in the middle as in 101 and
    // 205 and at the end as in 10, 100 and 110, where dropping or adding a digit would be easy.
    const char* const texts[] = {"0.0.0.0",       "255.255.255.255", "127.0.0.1",
                                 "10.0.100.9",    "100.200.10.1",    "1.20.205.250",
                                 "192.168.0.110", "99.101.109.190"};
    for (const char* text : texts) {
        sockaddr_in v4 {};
        v4.sin_family = AF_INET;
        // The platform's own parser makes the address bytes from the text, so the expected result
        // doesn't come from the code under test: the text has to survive the way there and back.
        ASSERT_EQ(inet_pton(AF_INET, text, &v4.sin_addr), 1) << text;
        EXPECT_EQ(NXAsyncSocket::hostFromAddress(
                      QByteArray(reinterpret_cast<const char*>(&v4), sizeof v4)),
                  QString::fromLatin1(text));
    }
}
