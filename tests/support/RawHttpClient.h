// A blocking HTTP/1.1 client over one raw TCP connection to the loopback address, for tests that
// talk to the embedded server byte by byte: it sends exactly the bytes given and reads replies
// framed by Content-Length, waiting for data (never sleeping) up to a time limit.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>

class RawHttpClient {
public:
    struct Reply {
        int status = 0;
        // Field names as sent; the last value of a repeated field.
        QMap<QString, QString> headers;
        QByteArray body;
        QString header(const QString& name) const
        {
            for (auto it = headers.begin(); it != headers.end(); ++it) {
                if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                    return it.value();
            }
            return QString();
        }
    };

    // Connects at once; isConnected() says whether it worked. `sourceAddress` (a loopback
    // address such as "127.0.0.7") makes the connection come from there.
    explicit RawHttpClient(uint16_t port, int timeoutMs = 10000,
                           const char* sourceAddress = nullptr)
        : timeoutMs_(timeoutMs)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ >= 0 && sourceAddress) {
            sockaddr_in source {};
            source.sin_family = AF_INET;
            if (::inet_pton(AF_INET, sourceAddress, &source.sin_addr) != 1
                || ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0
            && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawHttpClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool isConnected() const { return fd_ >= 0; }

    // Sends the bytes as they are; false when the connection refuses them.
    bool send(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            const ssize_t n
                = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return fd_ >= 0;
    }

    // One request: method, target and extra header lines ("Name: value"); a body gets its
    // Content-Length.
    bool sendRequest(const QString& method, const QString& target,
                     const QList<QByteArray>& headerLines = {}, const QByteArray& body = {})
    {
        QByteArray head = method.toUtf8() + ' ' + target.toUtf8()
            + " HTTP/1.1\r\n"
              "Host: 127.0.0.1\r\n";
        for (const QByteArray& line : headerLines)
            head += line + "\r\n";
        if (!body.isEmpty() || method == QLatin1String("POST"))
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return send(head + "\r\n" + body);
    }

    // The next reply; nullopt when the connection closes or stays silent past the limit first.
    std::optional<Reply> readReply()
    {
        qsizetype headEnd;
        while ((headEnd = buffer_.indexOf("\r\n\r\n")) < 0) {
            if (!fill())
                return std::nullopt;
        }
        Reply reply;
        const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        reply.status = statusLine.value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                reply.headers.insert(QString::fromLatin1(lines[i].left(colon).trimmed()),
                                     QString::fromLatin1(lines[i].mid(colon + 1).trimmed()));
        }
        buffer_.remove(0, headEnd + 4);
        const qsizetype length = reply.header(QStringLiteral("Content-Length")).toLongLong();
        while (buffer_.size() < length) {
            if (!fill())
                return std::nullopt;
        }
        reply.body = buffer_.left(length);
        buffer_.remove(0, length);
        return reply;
    }

    // Whether the server closed the connection (reads end) within the time limit.
    bool waitForClose()
    {
        while (fill()) { }
        return closed_;
    }

private:
    // Reads what arrives; false on close, error or silence past the limit.
    bool fill()
    {
        if (fd_ < 0 || closed_)
            return false;
        pollfd descriptor {fd_, POLLIN, 0};
        if (::poll(&descriptor, 1, timeoutMs_) <= 0)
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        buffer_.append(chunk, n);
        return true;
    }

    int fd_ = -1;
    int timeoutMs_;
    bool closed_ = false;
    QByteArray buffer_;
};
