// A server fixture for the HTTP tests: a connection shaped like the REST one (it collects the
// body and answers with a cookie), a two-piece chunked reply, a temporary document root, and a
// blocking client that reads one reply at a time.
#pragma once

#include "SocketTestSupport.h"

#include "httpserver/NXHTTPConnection.h"
#include "httpserver/NXHTTPDataResponse.h"
#include "httpserver/NXHTTPServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Knobs of the test connection, set before the server starts.
struct TestConnectionSettings {
    static inline std::atomic<double> headerTimeout{30};
    static inline std::atomic<double> bodyIdleTimeout{30};
    static inline std::atomic<double> sendTimeout{60};
    static inline std::atomic<double> tlsHandshakeTimeout{10};
    static inline std::atomic<uint64_t> largestBodyPiece{0};
    static inline std::atomic<uint64_t> largestResponseRead{0};
    static inline std::atomic<uint64_t> handedOut{0};
    static inline std::atomic<int> made{0};

    static void reset()
    {
        headerTimeout = 30;
        bodyIdleTimeout = 30;
        sendTimeout = 60;
        tlsHandshakeTimeout = 10;
        largestBodyPiece = 0;
        largestResponseRead = 0;
        handedOut = 0;
        made = 0;
    }
};

// A data reply carrying a cookie, as the REST service answers.
class CookieResponse : public NXHTTPDataResponse {
public:
    using NXHTTPDataResponse::NXHTTPDataResponse;
    QMap<QString, QString> httpHeaders() override
    {
        return {{QStringLiteral("Set-Cookie"), QStringLiteral("JSESSIONID=00000001")}};
    }
};

// "hello" and " world" as two chunks.
class TwoChunkResponse : public NXHTTPResponse {
public:
    uint64_t contentLength() override { return 0; }
    uint64_t offset() override { return 0; }
    void setOffset(uint64_t) override { }
    QByteArray readDataOfLength(uint64_t) override
    {
        ++piece_;
        return piece_ == 1 ? QByteArrayLiteral("hello") : QByteArrayLiteral(" world");
    }
    bool isDone() override { return piece_ >= 2; }
    bool isChunked() override { return true; }

private:
    int piece_ = 0;
};

// Passes a response through and records the largest piece the connection asked for.
class RecordingResponse : public NXHTTPResponse {
public:
    explicit RecordingResponse(std::shared_ptr<NXHTTPResponse> inner)
        : inner_(std::move(inner))
    {
    }
    uint64_t contentLength() override { return inner_->contentLength(); }
    uint64_t offset() override { return inner_->offset(); }
    void setOffset(uint64_t offset) override { inner_->setOffset(offset); }
    QByteArray readDataOfLength(uint64_t length) override
    {
        uint64_t seen = TestConnectionSettings::largestResponseRead;
        while (length > seen
               && !TestConnectionSettings::largestResponseRead.compare_exchange_weak(seen, length)) {
        }
        QByteArray data = inner_->readDataOfLength(length);
        TestConnectionSettings::handedOut += uint64_t(data.size());
        return data;
    }
    bool isDone() override { return inner_->isDone(); }

private:
    std::shared_ptr<NXHTTPResponse> inner_;
};

// GET, HEAD and POST; "/files/..." from the document root, "/chunked" the two-piece reply,
// "/missing" nothing, anything else "<method> <uri> <body length>:<body>" with a cookie.
class CollectingConnection : public NXHTTPConnection {
public:
    CollectingConnection(std::shared_ptr<NXAsyncSocket> socket,
                         std::shared_ptr<NXHTTPConfig> config)
        : NXHTTPConnection(std::move(socket), std::move(config))
    {
        ++TestConnectionSettings::made;
    }

protected:
    bool supportsMethod(const QString& method, const QString&) override
    {
        return method == QLatin1String("GET") || method == QLatin1String("POST")
            || method == QLatin1String("HEAD");
    }
    void processBodyData(const QByteArray& data) override
    {
        uint64_t seen = TestConnectionSettings::largestBodyPiece;
        const uint64_t size = uint64_t(data.size());
        while (size > seen
               && !TestConnectionSettings::largestBodyPiece.compare_exchange_weak(seen, size)) {
        }
        postData_.append(data);
    }
    std::shared_ptr<NXHTTPResponse> httpResponseForMethod(const QString& method,
                                                          const QString& uri) override
    {
        if (uri.startsWith(QLatin1String("/files/"))) {
            auto file = NXHTTPConnection::httpResponseForMethod(method, uri.mid(6));
            return file ? std::make_shared<RecordingResponse>(file) : nullptr;
        }
        if (uri == QLatin1String("/chunked"))
            return std::make_shared<TwoChunkResponse>();
        if (uri == QLatin1String("/missing"))
            return nullptr;
        QByteArray body = method.toUtf8() + ' ' + uri.toUtf8() + ' '
            + QByteArray::number(postData_.size()) + ':';
        // Large bodies are summarised by their length alone.
        if (postData_.size() <= 4096)
            body += postData_;
        postData_.clear();
        return std::make_shared<CookieResponse>(body);
    }
    double headerTimeout() const override { return TestConnectionSettings::headerTimeout; }
    double bodyIdleTimeout() const override { return TestConnectionSettings::bodyIdleTimeout; }
    double sendTimeout() const override { return TestConnectionSettings::sendTimeout; }
    double tlsHandshakeTimeout() const override
    {
        return TestConnectionSettings::tlsHandshakeTimeout;
    }

private:
    QByteArray postData_;
};

// One reply as the client read it; status 0 when none came.
struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    QString field(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return QString::fromUtf8(line.mid(colon + 1).trimmed());
        }
        return QString();
    }
};

// A blocking client: one connected socket with a read buffer.
class TestClient {
public:
    explicit TestClient(uint16_t port)
        : fd_(connectLoopback(port))
    {
    }
    ~TestClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool isConnected() const { return fd_ >= 0; }
    bool send(const QByteArray& data) { return sendAll(fd_, data); }

    // Reads one reply (head, then a length or chunked body); status 0 when the connection
    // closed or 10 s passed first. HEAD replies have no body: pass `headOnly`.
    Reply readReply(bool headOnly = false)
    {
        Reply reply;
        qsizetype end;
        while ((end = buffer_.indexOf("\r\n\r\n")) < 0) {
            if (!fill())
                return reply;
        }
        reply.head = buffer_.left(end + 4);
        buffer_.remove(0, end + 4);
        const QList<QByteArray> statusLine = reply.head.left(reply.head.indexOf('\r')).split(' ');
        if (statusLine.size() >= 2)
            reply.status = statusLine[1].toInt();
        if (headOnly)
            return reply;
        if (reply.field("Transfer-Encoding") == QLatin1String("chunked")) {
            qsizetype last;
            while ((last = buffer_.indexOf("\r\n0\r\n\r\n")) < 0) {
                if (!fill())
                    return reply;
            }
            reply.body = buffer_.left(last + 7);
            buffer_.remove(0, last + 7);
            return reply;
        }
        const qsizetype length = reply.field("Content-Length").toLongLong();
        while (buffer_.size() < length) {
            if (!fill())
                break;
        }
        reply.body = buffer_.left(length);
        buffer_.remove(0, std::min(length, buffer_.size()));
        return reply;
    }

    // True once the server closed the connection (nothing more arrives); false when bytes
    // arrived instead or 10 s passed.
    bool waitForClose()
    {
        if (!buffer_.isEmpty())
            return false;
        pollfd poller{fd_, POLLIN, 0};
        if (::poll(&poller, 1, 10000) <= 0)
            return false;
        char byte;
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    // Reads everything until the server closes.
    QByteArray readToClose()
    {
        QByteArray all = buffer_ + readUntilClosed(fd_);
        buffer_.clear();
        return all;
    }

    int fd() const { return fd_; }

private:
    bool fill()
    {
        pollfd poller{fd_, POLLIN, 0};
        if (::poll(&poller, 1, 10000) <= 0)
            return false;
        char data[65536];
        const ssize_t n = ::read(fd_, data, sizeof data);
        if (n <= 0)
            return false;
        buffer_.append(data, n);
        return true;
    }

    int fd_;
    QByteArray buffer_;
};

// A running server on an ephemeral loopback port with a temporary document root holding
// "a.txt" ("alpha"), "index.html" and "sub/b.txt"; "www2/secret.txt" and "secret.txt" lie beside it.
class HTTPServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestConnectionSettings::reset();
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath(QStringLiteral("www"));
        QDir(folder.path()).mkpath(QStringLiteral("www/sub"));
        QDir(folder.path()).mkpath(QStringLiteral("www2"));
        write(root + QStringLiteral("/a.txt"), "alpha");
        write(root + QStringLiteral("/index.html"), "<p>index</p>");
        write(root + QStringLiteral("/sub/b.txt"), "beta");
        write(folder.filePath(QStringLiteral("www2/secret.txt")), "sibling secret");
        write(folder.filePath(QStringLiteral("secret.txt")), "parent secret");
    }
    void TearDown() override
    {
        if (server)
            server->stop();
    }

    // Starts a server with the given connection class (the collecting one by default).
    void startServer(NXHTTPServer::ConnectionFactory factory
                     = NXHTTPServer::connectionClass<CollectingConnection>())
    {
        server = std::make_shared<NXHTTPServer>();
        server->setInterface(QStringLiteral("127.0.0.1"));
        server->setDocumentRoot(root);
        server->setConnectionClass(std::move(factory));
        platform::Error error;
        ASSERT_TRUE(server->start(&error)) << error.localizedDescription().toStdString();
        port = server->listeningPort();
        ASSERT_NE(port, 0);
    }

    static void write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // Waits until the server holds `count` connections.
    bool waitForConnections(size_t count)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server->numberOfHTTPConnections() != count) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    QTemporaryDir folder;
    QString root;
    std::shared_ptr<NXHTTPServer> server;
    uint16_t port = 0;
};
