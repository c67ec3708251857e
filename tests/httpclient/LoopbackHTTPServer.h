// A small HTTP/1.1 server on a loopback port for the client's tests and benchmark: it reads each
// request (head and Content-Length body) over an NXAsyncSocket, optionally with TLS, and answers
// with the bytes a responder chooses. It counts connections and records requests.
#pragma once

#include "network/NXAsyncSocket.h"

#include "core/SerialQueue.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// The test's thread and the socket callbacks share the connections, the recorded requests, the
// held replies and the counters, so those are touched under lock_. The responder and the TLS
// settings are stored before listening starts and are read without it.
class LoopbackHTTPServer : public NXAsyncSocketDelegate,
                           public std::enable_shared_from_this<LoopbackHTTPServer> {
public:
    struct Request {
        QByteArray head;
        QByteArray body;
        int connection = 0; // 1 for the first connection accepted
        int index = 0;      // 0 for the first request on its connection
    };
    // drop wins over the other two members: nothing is written then. With neither flag set the
    // connection stays open for another request.
    struct Reply {
        QByteArray bytes;
        bool close = false; // close once written
        bool drop = false;  // close at once without answering
    };
    using Responder = std::function<Reply(const Request&)>;

    // A server on 127.0.0.1 and a system-chosen port; `tlsSettings` not empty: each connection
    // starts TLS with them (server role). Null when it cannot listen.
    static std::shared_ptr<LoopbackHTTPServer> start(Responder responder,
                                                     const QVariantMap& tlsSettings = {})
    {
        // The constructor is private, so make_shared cannot reach it.
        auto server = std::shared_ptr<LoopbackHTTPServer>(new LoopbackHTTPServer);
        server->responder_ = std::move(responder);
        server->tls_ = tlsSettings;
        server->listener_ = NXAsyncSocket::create(server, server->queue_);
        // url() names the IPv4 loopback address, so an IPv6 listener would serve nobody.
        server->listener_->setIPv6Enabled(false);
        if (!server->listener_->acceptOnInterface(QStringLiteral("127.0.0.1"), 0))
            return nullptr;
        return server;
    }
    ~LoopbackHTTPServer() override { stop(); }

    // A reply with a Content-Length.
    static QByteArray reply(const QByteArray& status, const QByteArray& headers,
                            const QByteArray& body)
    {
        // The headers go in as they are, so they must be empty or whole lines ending in CR LF.
        // Status "200 OK", header "X: 1\r\n" and body "hi" give that header, then Content-Length:
        // 2, a blank line and hi.
        return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: "
               + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    uint16_t port() const { return listener_->localPort(); }
    QString url(const QString& path = QStringLiteral("/"), const QString& scheme = {}) const
    {
        const QString s = scheme.isEmpty() ? (tls_.isEmpty() ? "http" : "https") : scheme;
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(s).arg(port()).arg(path);
    }

    // Replies are held back until this many requests have arrived (concurrency tests).
    void holdRepliesUntil(size_t requests)
    {
        // The number is compared with all requests since the start, not since this call: after 3
        // requests, waiting for 2 more takes 5. Held replies are released only when a request
        // arrives, so changing the number sends nothing by itself.
        std::lock_guard guard(lock_);
        holdUntil_ = requests;
    }

    int connectionCount() const
    {
        std::lock_guard guard(lock_);
        return connections_;
    }
    int closedConnectionCount() const
    {
        std::lock_guard guard(lock_);
        return closed_;
    }
    // Returns a copy made under the lock, so a test can go through it while further requests come
    // in.
    std::vector<Request> requests() const
    {
        std::lock_guard guard(lock_);
        return requests_;
    }
    // Waits until `done` holds (true) or 10 s passed (false).
    bool waitFor(const std::function<bool()>& done)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] {
            // The condition usually calls accessors such as connectionCount(), which take the same
            // non-recursive mutex. Holding it during the call would deadlock.
            guard.unlock();
            const bool result = done();
            guard.lock();
            return result;
        });
    }

    // Closes every open connection; the server goes on listening.
    void closeConnections()
    {
        // The sockets are copied first and closed without the lock, because socketDidDisconnect()
        // takes the lock and removes entries from this map.
        std::vector<std::shared_ptr<NXAsyncSocket>> sockets;
        {
            std::lock_guard guard(lock_);
            for (const auto& entry : open_)
                sockets.push_back(entry.second.socket);
        }
        for (const auto& socket : sockets)
            socket->disconnect();
    }

    // Closes the listener first so that no connection joins while the rest are closed. Taking all
    // entries out of open_ means late callbacks find nothing: data is ignored and these closures
    // do not count in closedConnectionCount(). The empty sync at the end is skipped on the
    // server's own queue, where waiting for itself would never finish.
    void stop()
    {
        if (listener_)
            listener_->disconnect();
        std::map<NXAsyncSocket*, Connection> connections;
        {
            std::lock_guard guard(lock_);
            connections.swap(open_);
        }
        for (auto& entry : connections)
            entry.second.socket->disconnect();
        // Close notices queued for this server hold its sockets until they run.
        if (platform::Queue::current() != queue_.get())
            queue_->sync([] {});
    }

    // The connection is recorded before the first read is requested, since didReadData() ignores
    // sockets it does not find. TLS is started before that read because the request head arrives
    // inside the TLS session.
    void didAcceptNewSocket(NXAsyncSocket*, std::shared_ptr<NXAsyncSocket> socket) override
    {
        {
            std::lock_guard guard(lock_);
            Connection& connection = open_[socket.get()];
            connection.socket = socket;
            connection.number = ++connections_;
        }
        changed_.notify_all();
        if (!tls_.isEmpty())
            socket->startTLS(tls_);
        readHead(socket.get());
    }

    // A request takes one or two calls. With Content-Length: 5 the first call stores the head and
    // asks for 5 bytes, and the second completes the request; with no length, or 0, the head alone
    // completes it.
    void didReadData(NXAsyncSocket* socket, const QByteArray& data, long tag) override
    {
        Request request;
        {
            std::lock_guard guard(lock_);
            auto it = open_.find(socket);
            if (it == open_.end())
                return;
            Connection& connection = it->second;
            if (tag == kHead) {
                connection.head = data;
                const qsizetype length = contentLength(data);
                if (length > 0) {
                    socket->readDataToLength(uint64_t(length), -1, kBody);
                    return;
                }
                // Removes the body left by an earlier request on the same connection.
                connection.body.clear();
            } else {
                connection.body = data;
            }
            request.head = connection.head;
            request.body = connection.body;
            request.connection = connection.number;
            request.index = connection.served++;
            requests_.push_back(request);
        }
        changed_.notify_all();
        // Called without the lock, so a responder may use the server's own accessors. The request
        // is already recorded by then.
        const Reply answer = responder_(request);
        std::vector<std::pair<std::shared_ptr<NXAsyncSocket>, Reply>> ready;
        {
            std::lock_guard guard(lock_);
            held_.push_back({open_[socket].socket, answer});
            // With the default of 0 each reply leaves at once. With 3, the first two are kept and
            // the third request sends all three in the order they were held, after the lock is
            // released.
            if (requests_.size() >= holdUntil_)
                ready.swap(held_);
        }
        for (auto& [target, reply] : ready)
            send(target, reply);
    }

    void socketDidDisconnect(NXAsyncSocket* socket, const platform::Error&) override
    {
        {
            std::lock_guard guard(lock_);
            // Only a connection still listed counts as closed, so notices for the listener or for
            // sockets already taken out by stop() change nothing.
            if (open_.erase(socket) > 0)
                ++closed_;
        }
        changed_.notify_all();
    }

private:
    enum Tag : long { kHead = 1, kBody = 2 };
    struct Connection {
        std::shared_ptr<NXAsyncSocket> socket;
        int number = 0;
        int served = 0;
        QByteArray head;
        QByteArray body;
    };

    LoopbackHTTPServer() = default;

    // Header names match in any letter case, and trimming removes the carriage return left by
    // splitting at line feeds. The first match wins; a missing or unreadable number gives 0, which
    // means no body.
    static qsizetype contentLength(const QByteArray& head)
    {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                return line.mid(colon + 1).trimmed().toLongLong();
        }
        return 0;
    }

    void readHead(NXAsyncSocket* socket)
    {
        socket->readDataToData("\r\n\r\n", -1, 65536, kHead);
    }

    // The next head is read only after the reply has been handed over, so a connection has one
    // request in progress at a time. Replies held together therefore belong to different
    // connections.
    void send(const std::shared_ptr<NXAsyncSocket>& socket, const Reply& reply)
    {
        if (!socket)
            return;
        if (reply.drop) {
            socket->disconnect();
            return;
        }
        socket->writeData(reply.bytes, -1, 0);
        // Closing waits until the reply has been written; a plain disconnect here could cut it
        // short.
        if (reply.close)
            socket->disconnectAfterWriting();
        else
            readHead(socket.get());
    }

    std::shared_ptr<platform::Queue> queue_ =
        platform::SerialQueue::create(QStringLiteral("test.http.server"));
    std::shared_ptr<NXAsyncSocket> listener_;
    Responder responder_;
    QVariantMap tls_;
    // Mutable so that the const accessors can lock it.
    mutable std::mutex lock_;
    std::condition_variable changed_;
    // Keyed by the plain pointer that the callbacks pass in; the shared pointer inside each entry
    // keeps the socket alive while it is listed.
    std::map<NXAsyncSocket*, Connection> open_;
    std::vector<Request> requests_;
    std::vector<std::pair<std::shared_ptr<NXAsyncSocket>, Reply>> held_;
    size_t holdUntil_ = 0;
    int connections_ = 0;
    int closed_ = 0;
};
