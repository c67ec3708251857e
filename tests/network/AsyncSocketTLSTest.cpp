// TLS on NXAsyncSocket over loopback, with a certificate authority made by the test: both roles,
// TLS after a plain-text phase, certificate checks, failures during the handshake, large writes.
#include "SocketTestSupport.h"
#include "TestCertificates.h"

#include "network/NXAsyncSocket.h"

#include "core/ReadinessSource.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Records like RecordingDelegate and sends every line it reads back.
class EchoDelegate : public RecordingDelegate {
public:
    void didReadData(NXAsyncSocket* socket, const QByteArray& data, long tag) override
    {
        // The read is recorded before any reply is queued, so a test woken by the Read event may
        // run while the echo, or whatever onRead does, has still to happen.
        RecordingDelegate::didReadData(socket, data, tag);
        // onRead wins over echo. With it set nothing here asks for another read, so a handler that
        // wants more data has to queue the next read itself.
        if (onRead)
            onRead(socket);
        else if (echo) {
            // Built from pointer and size, the array is a copy with its own bytes, so the queued
            // write doesn't depend on the buffer behind data. The read queued next keeps the tag
            // of the finished one, so a single first read keeps the echo going line after line.
            socket->writeData(QByteArray(data.constData(), data.size()), -1, 100);
            socket->readDataToData("\n", -1, tag);
        }
    }
    // Turned off by tests that drive the server's reads themselves, where the echo's extra write
    // and read would get into the sequence under test.
    bool echo = true;
    std::function<void(NXAsyncSocket*)> onRead; // in place of the echo
};

// Sets up a listener on an IPv4 loopback port chosen by the system, with a certificate its own
// authority issued for localhost. An accepted connection goes from the server delegate to the
// fixture's onAccept, which by default starts TLS and queues the first line read; EchoDelegate
// then answers. A test that wants another server side replaces onAccept through serverDoes before
// it connects.
class AsyncSocketTLSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        server = authority.issue({QStringLiteral("localhost")});
        // Called on the class and not on one socket: clients made later accept this authority's
        // certificates with empty settings, which most tests here pass.
        NXAsyncSocket::addTrustAnchors(authority.certificatePEM());
        serverSettings = {{NXTLSSettings::kIsServer, true},
                          {NXTLSSettings::kCertificates, QVariantList{server.identity()}}};
        listener = NXAsyncSocket::create(serverDelegate, serverDelegate->queue);
        listener->setIPv6Enabled(false);
        // The delegate's handler looks the member onAccept up at the moment of the accept. A test
        // can therefore swap the member at any time between connections and leave the delegate's
        // own handler in place.
        serverDelegate->onAccept = [this](const std::shared_ptr<NXAsyncSocket>& child) {
            if (onAccept)
                onAccept(child);
        };
        // TLS is started before the read is queued, so the line the read delivers is decrypted
        // text and not the first handshake bytes.
        onAccept = [this](const std::shared_ptr<NXAsyncSocket>& child) {
            child->startTLS(serverSettings);
            child->readDataToData("\n", -1, 1);
        };
        // Port 0 lets the system choose a free one, read back below for the clients. Listening
        // starts after both handlers are in place, so no connection can arrive to find them
        // missing.
        ASSERT_TRUE(listener->acceptOnInterface(QStringLiteral("localhost"), 0));
        port = listener->localPort();
    }
    void TearDown() override
    {
        std::vector<std::shared_ptr<platform::Queue>> queues{serverDelegate->queue};
        // The fixture keeps the client sockets but not their delegates, which are locals of the
        // tests, so the queues to drain are asked of the sockets.
        for (auto& socket : clients) {
            queues.push_back(socket->delegateQueue());
            socket->disconnect();
        }
        listener->disconnect();
        for (size_t i = 0; i < serverDelegate->acceptedCount(); ++i)
            serverDelegate->acceptedSocket(i)->disconnect();
        // The close notices queued for the delegates hold their sockets: let them run before
        // the process ends, or the sockets count as leaked.
        for (const auto& queue : queues) {
            // The empty block serves as a barrier: sync returns once it has run, and what was
            // queued ahead of it has run by then.
            if (queue)
                queue->sync([] {});
        }
    }

    // Changes what the server side does on accepting and reading. Those handlers run on the
    // server delegate's queue, so they are changed there: a client outside this process (curl)
    // connects through nothing that orders the change before their use for the race detector.
    void serverDoes(const std::function<void()>& change) { serverDelegate->queue->sync(change); }

    // A client connected to the listener with TLS started on `settings`.
    std::shared_ptr<NXAsyncSocket> secureClient(const std::shared_ptr<RecordingDelegate>& delegate,
                                                const QVariantMap& settings = {},
                                                const QString& host = QStringLiteral("localhost"))
    {
        // The socket is also kept in clients, so a test may ignore the returned pointer: the
        // connection lives on until TearDown closes it.
        auto socket = NXAsyncSocket::create(delegate, delegate->queue);
        clients.push_back(socket);
        // TLS is asked for without waiting for the connection to be reported, and callers queue
        // reads and writes right after that. EXPECT is used because the fatal ASSERT forms need a
        // function returning void.
        EXPECT_TRUE(socket->connectToHost(host, port, 5.0));
        socket->startTLS(settings);
        return socket;
    }

    // Waits for the handshake's outcome: null when it succeeded, else the closing error.
    static platform::Error handshakeOutcome(const std::shared_ptr<RecordingDelegate>& delegate)
    {
        // Either event ends the wait, so a refused handshake is noticed at once and doesn't cost
        // the whole waiting time.
        EXPECT_TRUE(delegate->waitFor([](const std::vector<SocketEvent>& events) {
            return std::any_of(events.begin(), events.end(), [](const SocketEvent& e) {
                return e.kind == SocketEvent::Secure || e.kind == SocketEvent::Disconnect;
            });
        }));
        // A close outweighs a Secure event: a connection that was secured and then dropped counts
        // as failed. A close without an error is turned into connectionClosedError, since a null
        // result means success to the callers.
        const auto closes = delegate->eventsOf(SocketEvent::Disconnect);
        if (!closes.empty())
            return closes.front().error.isNull() ? NXAsyncSocket::connectionClosedError()
                                                 : closes.front().error;
        return platform::Error();
    }

    // A raw loopback listener whose one connection is accepted on a thread and handed to `peer`.
    uint16_t rawListener(std::function<void(int)> peer)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, the address leaves the port at 0, so bind takes a free port and getsockname
        // reads it back.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // The thread owns both descriptors. The listening one is closed after the first accept, so
        // this port serves one connection. A test that calls rawListener has to connect to it:
        // accept waits without a limit, and the jthread's destructor joins the thread.
        peers.emplace_back([fd, peer] {
            const int connection = ::accept(fd, nullptr, nullptr);
            ::close(fd);
            if (connection != -1) {
                // When peer returns the connection is closed, so a peer that reads a few bytes and
                // returns has hung up on the client.
                peer(connection);
                ::close(connection);
            }
        });
        return ntohs(address.sin_port);
    }

    QTemporaryDir directory;
    testcert::Authority authority;
    testcert::Issued server;
    QVariantMap serverSettings;
    // Runs on the server delegate's queue, so tests assign it through serverDoes.
    std::function<void(const std::shared_ptr<NXAsyncSocket>&)> onAccept;
    std::shared_ptr<EchoDelegate> serverDelegate = std::make_shared<EchoDelegate>();
    std::shared_ptr<NXAsyncSocket> listener;
    std::vector<std::shared_ptr<NXAsyncSocket>> clients;
    // Declared after the sockets and delegates and therefore destroyed before them: the threads
    // are joined while those members still exist.
    std::vector<std::jthread> peers;
    uint16_t port = 0;
};

} // namespace

TEST_F(AsyncSocketTLSTest, ClientAndServerRolesHandshakeAndEcho)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto client = secureClient(delegate, {{NXTLSSettings::kLevel, NXTLSSettings::kLevelNegotiated}});
    // Both requests are queued without waiting for the handshake. The server starts TLS before its
    // own line read, so getting the same text back means the line crossed the secured connection.
    client->writeData("ping\n", -1, 1);
    client->readDataToData("\n", -1, 2);
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 1));
    EXPECT_EQ(delegate->eventsOf(SocketEvent::Read)[0].data, QByteArray("ping\n"));
    EXPECT_EQ(delegate->eventsOf(SocketEvent::Secure).size(), 1u);
    EXPECT_TRUE(client->isSecure());
    // The server's event is waited for separately: it is reported on another delegate's queue, and
    // its order against the client's events isn't fixed.
    ASSERT_TRUE(serverDelegate->waitForCount(SocketEvent::Secure, 1));
    EXPECT_TRUE(serverDelegate->acceptedSocket(0)->isSecure());

    // A second start on a secure socket is dropped: the connection carries on as it was.
    client->startTLS({});
    client->writeData("again\n", -1, 3);
    client->readDataToData("\n", -1, 4);
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 2));
    EXPECT_EQ(delegate->eventsOf(SocketEvent::Read)[1].data, QByteArray("again\n"));
    // Still one Secure event after the second round trip, so the repeated startTLS led to no
    // second handshake.
    EXPECT_EQ(delegate->eventsOf(SocketEvent::Secure).size(), 1u);
    EXPECT_TRUE(delegate->eventsOf(SocketEvent::Disconnect).empty());

    // Closing sends the closing message: the server sees a clean end of stream.
    client->disconnect();
    ASSERT_TRUE(serverDelegate->waitFor([](const std::vector<SocketEvent>& events) {
        return std::any_of(events.begin(), events.end(), [](const SocketEvent& e) {
            return e.kind == SocketEvent::Disconnect && e.socket != nullptr;
        });
    }));
    // The socket's own error domain with ClosedError marks the orderly end. A connection cut off
    // in the handshake gives SSLClosedAbort in the SSL domain instead, as
    // PeerClosingDuringTheHandshakeIsClosedAbort checks.
    const platform::Error closed = serverDelegate->eventsOf(SocketEvent::Disconnect)[0].error;
    EXPECT_EQ(closed.domain(), NXAsyncSocket::errorDomain());
    EXPECT_EQ(closed.code(), NXAsyncSocket::ClosedError);
}

TEST_F(AsyncSocketTLSTest, PlainTextPhaseCompletesBeforeTheHandshake)
{
    std::shared_ptr<NXAsyncSocket> child;
    serverDoes([&] {
        // child is set on the server's queue; the test body doesn't touch it until it has waited
        // for the Accept event. No read and no startTLS are queued here, because the test decides
        // when the server takes the command.
        onAccept = [&](const std::shared_ptr<NXAsyncSocket>& accepted) {
            child = accepted;
            accepted->writeData("220 ready\r\n", -1, 5);
        };
        serverDelegate->echo = false;
    });
    auto delegate = std::make_shared<EchoDelegate>();
    delegate->echo = false;
    auto client = NXAsyncSocket::create(delegate, delegate->queue);
    clients.push_back(client);
    ASSERT_TRUE(client->connectToHost("localhost", port));
    client->readDataToData("\r\n", -1, 1);
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Read, 1));
    EXPECT_EQ(delegate->eventsOf(SocketEvent::Read)[0].data, QByteArray("220 ready\r\n"));
    client->writeData("STARTTLS\r\n", -1, 2);
    // Started without waiting for an answer to the command: the write ahead of it has to leave as
    // plain text, and the handshake has to follow it on the wire.
    client->startTLS({});

    // The command and the client's first handshake message arrive before the server reads the
    // command, so the same read takes both.
    ASSERT_TRUE(serverDelegate->waitForCount(SocketEvent::Accept, 1));
    bool arrived = false;
    // The loop gives up after ten seconds, so bytes that never come fail the assertion below and
    // don't hang the run.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !arrived && std::chrono::steady_clock::now() < deadline;) {
        child->performBlock([&] {
            // "STARTTLS\r\n" is 10 bytes long, so more than 10 readable bytes means that part of
            // the handshake has arrived behind the command. The descriptor is looked at within
            // performBlock, on the socket's own queue.
            arrived = platform::ReadinessSource::readableBytes(child->socketFD()) > 10;
        });
        if (!arrived)
            std::this_thread::yield();
    }
    ASSERT_TRUE(arrived);
    child->readDataToData("\r\n", -1, 6);
    // Queued between two reads: the read with tag 6 must end at the command's line break and leave
    // the bytes behind it to the handshake, while the read with tag 7 must wait and deliver
    // decrypted text.
    child->startTLS(serverSettings);
    child->readDataToData("\n", -1, 7);
    ASSERT_TRUE(serverDelegate->waitForCount(SocketEvent::Secure, 1));
    EXPECT_TRUE(handshakeOutcome(delegate).isNull());

    std::vector<SocketEvent::Kind> serverOrder;
    for (const SocketEvent& event : serverDelegate->events())
        serverOrder.push_back(event.kind);
    // find returns end() for a kind that was not recorded, and end() is not less than secure, so a
    // missing Write or Read fails the comparisons as a late one would.
    const auto written = std::find(serverOrder.begin(), serverOrder.end(), SocketEvent::Write);
    const auto read = std::find(serverOrder.begin(), serverOrder.end(), SocketEvent::Read);
    const auto secure = std::find(serverOrder.begin(), serverOrder.end(), SocketEvent::Secure);
    EXPECT_LT(written, secure);
    EXPECT_LT(read, secure);
    EXPECT_EQ(serverDelegate->eventsOf(SocketEvent::Read)[0].data, QByteArray("STARTTLS\r\n"));

    client->writeData("secret\n", -1, 3);
    ASSERT_TRUE(serverDelegate->waitForCount(SocketEvent::Read, 2));
    EXPECT_EQ(serverDelegate->eventsOf(SocketEvent::Read)[1].data, QByteArray("secret\n"));
}

TEST_F(AsyncSocketTLSTest, CertificateChecksRefuseByDefaultAndRelaxWithTheirSetting)
{
    // This authority is not passed to addTrustAnchors, so its certificates are well formed but
    // lead to a root the client doesn't know.
    testcert::Authority stranger(QStringLiteral("Unknown Test CA"));
    struct Case {
        const char* name;
        testcert::Issued certificate;
        QVariantMap settings;
        long code; // 0: accepted
    };
    const QVariantMap none;
    // Each refusal is followed by the same kind of certificate with a setting that lifts it: the
    // peer name for the wrong host, allowed expiry for the expired one, and any root or no chain
    // validation for the unknown authority.
    const Case cases[] = {
        {"valid", authority.issue({QStringLiteral("localhost")}), none, 0},
        {"wrong host name", authority.issue({QStringLiteral("other.example.test")}, {}), none,
         NXAsyncSocket::SSLHostNameMismatch},
        {"wrong host name, peer name given",
         authority.issue({QStringLiteral("other.example.test")}, {}),
         {{NXTLSSettings::kPeerName, QStringLiteral("other.example.test")}}, 0},
        {"expired", authority.issue({QStringLiteral("localhost")}, {}, -10, -1), none,
         NXAsyncSocket::SSLCertificateExpired},
        {"expired, allowed", authority.issue({QStringLiteral("localhost")}, {}, -10, -1),
         {{NXTLSSettings::kAllowsExpiredCertificates, true}}, 0},
        {"unknown root", stranger.issue({QStringLiteral("localhost")}), none,
         NXAsyncSocket::SSLUnknownRootCertificate},
        {"unknown root, any root allowed", stranger.issue({QStringLiteral("localhost")}),
         {{NXTLSSettings::kAllowsAnyRoot, true}}, 0},
        {"unknown root, validation off", stranger.issue({QStringLiteral("localhost")}),
         {{NXTLSSettings::kValidatesCertificateChain, false}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap settings = {
            {NXTLSSettings::kIsServer, true},
            {NXTLSSettings::kCertificates, QVariantList{c.certificate.identity()}}};
        serverDoes([&] {
            // The settings are captured by value, as the handler runs on the server's queue and
            // stays installed after this round's local is gone.
            onAccept = [settings](const std::shared_ptr<NXAsyncSocket>& child) {
                child->startTLS(settings);
            };
        });
        auto delegate = std::make_shared<RecordingDelegate>();
        secureClient(delegate, c.settings);
        const platform::Error error = handshakeOutcome(delegate);
        if (c.code == 0) {
            EXPECT_TRUE(error.isNull()) << qPrintable(error.localizedRecoverySuggestion());
        } else {
            // A refusal must carry the SSL domain, the exact code and a non-empty recovery
            // suggestion; the accepted cases print that suggestion if they fail.
            EXPECT_EQ(error.domain(), QStringLiteral("kCFStreamErrorDomainSSL"));
            EXPECT_EQ(error.code(), c.code);
            EXPECT_FALSE(error.localizedRecoverySuggestion().isEmpty());
        }
    }
}

TEST_F(AsyncSocketTLSTest, PeerClosingDuringTheHandshakeIsClosedAbort)
{
    // Client role: the server reads the first handshake message and hangs up.
    const uint16_t rawPort = rawListener([](int connection) { readExactly(connection, 5); });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto client = NXAsyncSocket::create(delegate, delegate->queue);
    clients.push_back(client);
    ASSERT_TRUE(client->connectToHost("localhost", rawPort));
    client->startTLS({});
    platform::Error error = handshakeOutcome(delegate);
    EXPECT_EQ(error.domain(), QStringLiteral("kCFStreamErrorDomainSSL"));
    EXPECT_EQ(error.code(), NXAsyncSocket::SSLClosedAbort);

    // Server role: a client sends half a record header and hangs up.
    const int raw = connectLoopback(port);
    ASSERT_NE(raw, -1);
    // A TLS record header takes five bytes. With three sent the server can't know the record's
    // length yet when the stream ends.
    ASSERT_TRUE(sendAll(raw, QByteArray("\x16\x03\x01", 3)));
    ::close(raw);
    // The first half of the test went to the raw listener, so this is the first close the server
    // delegate sees and index 0 belongs to it.
    ASSERT_TRUE(serverDelegate->waitForCount(SocketEvent::Disconnect, 1));
    error = serverDelegate->eventsOf(SocketEvent::Disconnect)[0].error;
    EXPECT_EQ(error.domain(), QStringLiteral("kCFStreamErrorDomainSSL"));
    EXPECT_EQ(error.code(), NXAsyncSocket::SSLClosedAbort);
}

TEST_F(AsyncSocketTLSTest, PlainTextToTheSecurePortClosesThatConnectionOnly)
{
    // The second input starts like a handshake record, whose type is 0x16, but its next bytes read
    // as version 0x1616 and length 0x1616, which is 5654, more than the 600 bytes sent.
    const QByteArray inputs[] = {QByteArray("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"),
                                 QByteArray(600, '\x16')};
    for (const QByteArray& input : inputs) {
        // Counted before connecting: the close caused by this input is then number closes + 1 and
        // stands at index closes.
        const size_t closes = serverDelegate->eventsOf(SocketEvent::Disconnect).size();
        const int raw = connectLoopback(port);
        ASSERT_NE(raw, -1);
        ASSERT_TRUE(sendAll(raw, input));
        ASSERT_TRUE(serverDelegate->waitForCount(SocketEvent::Disconnect, closes + 1));
        const platform::Error error = serverDelegate->eventsOf(SocketEvent::Disconnect)[closes].error;
        EXPECT_EQ(error.domain(), QStringLiteral("kCFStreamErrorDomainSSL"));
        EXPECT_EQ(readUntilClosed(raw).contains("HTTP"), false);
        ::close(raw);
    }
    // A proper client must still get through after both bad ones, which shows that the listener
    // outlived them.
    auto delegate = std::make_shared<RecordingDelegate>();
    secureClient(delegate);
    EXPECT_TRUE(handshakeOutcome(delegate).isNull());
}

TEST_F(AsyncSocketTLSTest, OutdatedProtocolLevelsFailToStart)
{
    for (const QString& level : {NXTLSSettings::kLevelSSLv2, NXTLSSettings::kLevelSSLv3,
                                 NXTLSSettings::kLevelTLSv1}) {
        SCOPED_TRACE(qPrintable(level));
        auto delegate = std::make_shared<RecordingDelegate>();
        secureClient(delegate, {{NXTLSSettings::kLevel, level}});
        const platform::Error error = handshakeOutcome(delegate);
        // The error is in the socket's own domain and not the SSL one used for failed handshakes:
        // the level given by the client's settings is refused.
        EXPECT_EQ(error.domain(), NXAsyncSocket::errorDomain());
        EXPECT_EQ(error.code(), NXAsyncSocket::OtherError);
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("Error in SSLSetProtocolVersionEnabled"));
    }
}

TEST_F(AsyncSocketTLSTest, LargeSecureWriteToASlowReaderArrivesWholeWithPartialReports)
{
    // Small socket buffers make the writer wait for the reader several times.
    listener->performBlock([&] {
        // Set on the listening descriptor before the client connects, because an accepted socket
        // takes its buffer size over from the listener.
        const int size = 4096;
        ::setsockopt(listener->socket4FD(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    });
    serverDoes([&] {
        // Replaces the default, whose line read would take the payload in and never finish, as the
        // payload holds no line break.
        onAccept = [this](const std::shared_ptr<NXAsyncSocket>& child) {
            child->startTLS(serverSettings);
        };
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto client = secureClient(delegate);
    // The handshake is over before the send buffer shrinks, so the small buffer bears on the
    // payload alone.
    ASSERT_TRUE(handshakeOutcome(delegate).isNull());
    client->performBlock([&] {
        const int size = 4096;
        ::setsockopt(client->socketFD(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    });
    QByteArray payload(100000, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char('a' + i % 26);
    client->writeData(payload, -1, 9);
    auto child = serverDelegate->acceptedSocket(0);
    // The server asks for the payload after the write is queued, and as one read of 100000 bytes,
    // so it arrives as a single Read event to compare.
    child->readDataToLength(uint64_t(payload.size()), -1, 10);
    ASSERT_TRUE(delegate->waitForCount(SocketEvent::Write, 1));
    ASSERT_TRUE(serverDelegate->waitForCount(SocketEvent::Read, 1));
    EXPECT_EQ(serverDelegate->eventsOf(SocketEvent::Read)[0].data, payload);
    const auto partials = delegate->eventsOf(SocketEvent::PartialWrite);
    EXPECT_FALSE(partials.empty());
    uint64_t partial = 0;
    for (const SocketEvent& event : partials) {
        EXPECT_EQ(event.tag, 9);
        partial += event.length;
    }
    // The partial reports add up to less than the payload: the last portion is announced by the
    // Write event and not by a partial one.
    EXPECT_LT(partial, uint64_t(payload.size()));
}

TEST_F(AsyncSocketTLSTest, CurlFetchesFromASecureConnection)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed";
    serverDoes([this] {
        serverDelegate->echo = false;
        onAccept = [this](const std::shared_ptr<NXAsyncSocket>& child) {
            child->startTLS(serverSettings);
            child->readDataToData("\r\n\r\n", -1, 1);
        };
        // Content-Length is 13, the length of "secure hello\n" with its line break.
        // disconnectAfterWriting closes once the answer is out, as the Connection header
        // announces.
        serverDelegate->onRead = [](NXAsyncSocket* child) {
            child->writeData("HTTP/1.1 200 OK\r\nContent-Length: 13\r\nConnection: close\r\n\r\n"
                             "secure hello\n",
                             -1, 2);
            child->disconnectAfterWriting();
        };
    });
    // curl is another process and knows nothing of the anchors added in this one, so it gets the
    // authority's certificate as a file.
    const QString caFile = directory.filePath(QStringLiteral("ca.pem"));
    QFile file(caFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(authority.certificatePEM());
    // Closing flushes the certificate to disk before curl opens it.
    file.close();
    QProcess process;
    process.start(curl, {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                         QStringLiteral("--cacert"), caFile,
                         QStringLiteral("https://localhost:%1/").arg(port)});
    ASSERT_TRUE(process.waitForFinished(20000));
    // curl checks the certificate against the given file and the name localhost, so exit code 0
    // also covers the server's certificate as an outside client sees it.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("secure hello\n"));
}
