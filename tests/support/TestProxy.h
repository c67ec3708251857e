// A small proxy on a loopback port for tests of clients that go through one: it speaks HTTP
// (plain requests with absolute URLs, and CONNECT tunnels) and SOCKS5 on the same port, can ask
// for credentials (407 with Basic; SOCKS5 user name and password), and records what it was asked.
// Each connection is served on a thread of its own with blocking sockets.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Accepts clients on one loopback port and forwards their traffic to the host they name. The
// constructor opens the listener and starts acceptLoop(), which gives each client a thread in
// serve(). That thread picks the protocol from the first byte, and serveSocks() or serveHTTP()
// reads the opening, checks credentials, notes the visit, connects upstream and hands both sockets
// to relay(). Bytes read but not yet used travel along in `held`, so nothing the client sent early
// is lost. The visit list, credentials and open clients are shared under lock_, and the destructor
// ends and joins all threads.
class TestProxy {
public:
    struct Visit {
        QByteArray kind; // "HTTP", "CONNECT" or "SOCKS"
        QByteArray target; // "host:port"
        QByteArray head; // the request head as received (HTTP and CONNECT)
    };

    TestProxy()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Zeroed, so the port in bind() is 0 and the system picks a free one; getsockname() below
        // then reads which one it was.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 64) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, once the socket listens and port_ is set. After a failed bind or listen
        // there is no thread and port_ stays 0.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~TestProxy()
    {
        // Set before the listener is shut down, so that acceptLoop() takes its failing accept() as
        // the end and not as an error to retry.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // Joined before the workers are collected: after this no new client or thread can be
        // added.
        if (acceptor_.joinable())
            acceptor_.join();
        std::vector<std::thread> workers;
        {
            // Connections blocked in a read end now.
            std::lock_guard guard(lock_);
            for (const int fd : liveClients_)
                ::shutdown(fd, SHUT_RDWR);
            // Moved out so that the joins run without lock_. Each worker takes that lock at its
            // end, in serve(), and would otherwise block for good.
            workers.swap(workers_);
        }
        for (std::thread& worker : workers)
            worker.join();
    }
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    // 0 when it could not listen.
    uint16_t port() const { return port_; }
    // HTTP requests and CONNECTs without "Proxy-Authorization: Basic <user:password>" get a 407;
    // SOCKS5 clients must sign in with them. Empty: no credentials asked.
    void requireCredentials(const QByteArray& user, const QByteArray& password)
    {
        std::lock_guard guard(lock_);
        user_ = user;
        password_ = password;
    }
    // Returns a copy taken under the lock, as workers may be appending. HTTP requests answered
    // with 407 are included; a SOCKS client that fails to sign in is not, since it never gets to
    // name a target.
    QList<Visit> visits() const
    {
        std::lock_guard guard(lock_);
        return visits_;
    }
    int refusals() const { return refusals_.load(); }

private:
    static bool sendAll(int fd, const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
            // to a closed peer into an error return instead of a SIGPIPE that would end the test
            // process.
            const ssize_t count
                = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += count;
        }
        return true;
    }
    // Reads until `wanted` bytes are held (or the peer ends); false on end or failure.
    static bool readAtLeast(int fd, QByteArray& held, qsizetype wanted)
    {
        char buffer[4096];
        while (held.size() < wanted) {
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0)
                return false;
            // May append more than was wanted. Callers therefore remove only the bytes they have
            // parsed and keep the rest.
            held.append(buffer, count);
        }
        return true;
    }
    // Tries the resolved addresses in order until one connects, so a name with both an IPv6 and an
    // IPv4 address works when only one of them is served. Returns -1 when none does; otherwise the
    // caller owns the socket and closes it.
    static int connectTo(const QByteArray& host, uint16_t port)
    {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found)
            != 0)
            return -1;
        int fd = -1;
        for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
            fd = ::socket(at->ai_family, at->ai_socktype, at->ai_protocol);
            if (fd >= 0 && ::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        return fd;
    }
    // Passes bytes both ways until one side ends or the proxy stops.
    void relay(int a, int b)
    {
        char buffer[16384];
        while (!stopping_) {
            pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            // Waits 50 ms at most, so that stopping_ is seen even while both sides are silent.
            const int ready = ::poll(fds, 2, 50);
            if (ready < 0)
                return;
            for (int index = 0; index < 2; ++index) {
                // Hang-ups and errors count as readable too: the recv() below then reports them
                // and ends the relay.
                if (!(fds[index].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t count = ::recv(fds[index].fd, buffer, sizeof buffer, 0);
                if (count <= 0
                    || !sendAll(index == 0 ? b : a, QByteArray::fromRawData(buffer, count)))
                    return;
            }
        }
    }
    bool credentialsAccepted(const QByteArray& head) const
    {
        std::lock_guard guard(lock_);
        if (user_.isEmpty())
            return true;
        // The whole line is compared in lower case, so the client may spell the field name and
        // "Basic" in any case; trimmed() takes off the "\r" that splitting at "\n" leaves.
        const QByteArray expected
            = "proxy-authorization: basic " + (user_ + ':' + password_).toBase64().toLower();
        for (const QByteArray& line : head.split('\n')) {
            if (line.trimmed().toLower() == expected)
                return true;
        }
        return false;
    }
    void record(const QByteArray& kind, const QByteArray& target, const QByteArray& head)
    {
        std::lock_guard guard(lock_);
        visits_.append(Visit {kind, target, head});
    }

    void serveSocks(int client, QByteArray held)
    {
        // The greeting is version, method count, methods. The count must have arrived before it
        // can be read, hence two steps: for 05 01 00 the second call wants 2 + 1 = 3 bytes.
        if (!readAtLeast(client, held, 2) || !readAtLeast(client, held, 2 + uchar(held[1])))
            return;
        const QByteArray methods = held.mid(2, uchar(held[1]));
        held.remove(0, 2 + methods.size());
        QByteArray user, password;
        {
            std::lock_guard guard(lock_);
            user = user_;
            password = password_;
        }
        if (!user.isEmpty()) {
            // Method 2 is user name and password. A client that does not offer it gets FF, "no
            // acceptable method".
            if (!methods.contains(char(2))) {
                ++refusals_;
                sendAll(client, QByteArray("\x05\xff", 2));
                return;
            }
            sendAll(client, QByteArray("\x05\x02", 2));
            if (!readAtLeast(client, held, 2) || !readAtLeast(client, held, 3 + uchar(held[1])))
                return;
            const QByteArray givenUser = held.mid(2, uchar(held[1]));
            // Index of the password's length byte. The message is version, name length, name,
            // password length, password: for the name "bob" that is 2 + 3 = 5, and the password
            // starts at 6.
            const qsizetype at = 2 + givenUser.size();
            if (!readAtLeast(client, held, at + 1)
                || !readAtLeast(client, held, at + 1 + uchar(held[at])))
                return;
            const QByteArray givenPassword = held.mid(at + 1, uchar(held[at]));
            held.remove(0, at + 1 + givenPassword.size());
            const bool accepted = givenUser == user && givenPassword == password;
            // The explicit length is needed because the reply holds a zero byte, at which a plain
            // C string would end.
            sendAll(client, QByteArray(accepted ? "\x01\x00" : "\x01\x01", 2));
            if (!accepted) {
                ++refusals_;
                return;
            }
        } else {
            sendAll(client, QByteArray("\x05\x00", 2));
        }
        // Four fixed bytes and the first of the address, which for a host name is its length.
        if (!readAtLeast(client, held, 5))
            return;
        QByteArray host;
        qsizetype length = 0;
        if (held[3] == 1) {
            // Header, IPv4 address and port: 10 bytes in all.
            length = 4 + 4 + 2;
            if (!readAtLeast(client, held, length))
                return;
            host = QByteArray::number(uchar(held[4])) + '.' + QByteArray::number(uchar(held[5]))
                + '.' + QByteArray::number(uchar(held[6])) + '.'
                + QByteArray::number(uchar(held[7]));
        } else if (held[3] == 3) {
            // Header, length byte, name and port: "localhost" gives 4 + 1 + 9 + 2 = 16.
            length = 4 + 1 + uchar(held[4]) + 2;
            if (!readAtLeast(client, held, length))
                return;
            host = held.mid(5, uchar(held[4]));
        } else {
            // Other address types, IPv6 among them, are answered with code 8, "address type not
            // supported".
            sendAll(client, QByteArray("\x05\x08\x00\x01\0\0\0\0\0\0", 10));
            return;
        }
        // The port is the last two bytes, high byte first: 1F 90 is 31 * 256 + 144 = 8080. Without
        // uchar, bytes from 80 up could turn negative.
        const uint16_t port = uint16_t(uchar(held[length - 2]) << 8 | uchar(held[length - 1]));
        // Noted before connecting, so a target that cannot be reached is still among the visits.
        record("SOCKS", host + ':' + QByteArray::number(port), QByteArray());
        const int upstream = connectTo(host, port);
        if (upstream < 0) {
            sendAll(client, QByteArray("\x05\x05\x00\x01\0\0\0\0\0\0", 10));
            return;
        }
        sendAll(client, QByteArray("\x05\x00\x00\x01\0\0\0\0\0\0", 10));
        held.remove(0, length);
        if (held.isEmpty() || sendAll(upstream, held))
            relay(client, upstream);
        ::close(upstream);
    }

    void serveHTTP(int client, QByteArray held)
    {
        char buffer[4096];
        while (!held.contains("\r\n\r\n")) {
            const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            if (count <= 0)
                return;
            held.append(buffer, count);
        }
        const qsizetype end = held.indexOf("\r\n\r\n") + 4;
        const QByteArray head = held.left(end);
        held.remove(0, end);
        const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
        if (line.size() != 3)
            return;
        const bool connect = line[0] == "CONNECT";
        QByteArray target = line[1];
        QByteArray path = "/";
        if (!connect) {
            // "http://host:port/path"
            QByteArray rest = target.mid(target.indexOf("://") + 3);
            const qsizetype slash = rest.indexOf('/');
            if (slash >= 0) {
                path = rest.mid(slash);
                rest.truncate(slash);
            }
            target = rest.contains(':') ? rest : rest + ":80";
        }
        record(connect ? "CONNECT" : "HTTP", target, head);
        if (!credentialsAccepted(head)) {
            ++refusals_;
            sendAll(client,
                    "HTTP/1.1 407 Proxy Authentication Required\r\n"
                    "Proxy-Authenticate: Basic realm=\"test proxy\"\r\n"
                    "Content-Length: 9\r\nConnection: close\r\n\r\nsign in\r\n");
            return;
        }
        const qsizetype colon = target.lastIndexOf(':');
        const int upstream = connectTo(target.left(colon), uint16_t(target.mid(colon + 1).toInt()));
        if (upstream < 0) {
            sendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (connect) {
            sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        } else {
            // One request per connection: it goes on in origin form, without the proxy's fields.
            QByteArray forwarded = line[0] + ' ' + path + ' ' + line[2] + "\r\n";
            for (const QByteArray& field : head.mid(head.indexOf("\r\n") + 2).split('\n')) {
                const QByteArray name = field.left(field.indexOf(':')).trimmed().toLower();
                // Blank pieces come from the empty line that ends the head. The client's own
                // Connection field is dropped because "close" is added below, which makes the
                // server end the connection after its reply and so ends relay().
                if (field.trimmed().isEmpty() || name == "proxy-authorization"
                    || name == "connection")
                    continue;
                forwarded += field.trimmed() + "\r\n";
            }
            forwarded += "Connection: close\r\n\r\n";
            sendAll(upstream, forwarded);
            // The client is told so too: this proxy serves one plain request per connection.
            QByteArray reply;
            if (!readAtLeast(upstream, reply, 1)) {
                ::close(upstream);
                return;
            }
            while (!reply.contains("\r\n\r\n")) {
                const ssize_t count = ::recv(upstream, buffer, sizeof buffer, 0);
                if (count <= 0)
                    break;
                reply.append(buffer, count);
            }
            // Goes in right after the status line: "HTTP/1.1 200 OK" is 15 characters, so the
            // field is inserted at 17. Any body bytes already read stay behind the head.
            reply.insert(reply.indexOf("\r\n") + 2, "Connection: close\r\n");
            sendAll(client, reply);
        }
        if (held.isEmpty() || sendAll(upstream, held))
            relay(client, upstream);
        ::close(upstream);
    }

    void serve(int client)
    {
        QByteArray held;
        if (readAtLeast(client, held, 1)) {
            // 5 is the SOCKS version byte, while an HTTP request starts with a method name. The
            // byte stays in `held` for the handler to parse.
            if (held[0] == 5)
                serveSocks(client, held);
            else
                serveHTTP(client, held);
        }
        {
            std::lock_guard guard(lock_);
            // Taken off the list before the socket is closed: the system may reuse the number at
            // once, and the destructor would then shut down a descriptor that is not this
            // client's. The entry is there to find, as acceptLoop() adds it before starting the
            // thread.
            liveClients_.erase(std::find(liveClients_.begin(), liveClients_.end(), client));
        }
        ::close(client);
    }

    void acceptLoop()
    {
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) {
                if (stopping_)
                    return;
                continue;
            }
            // Held over both additions, so the destructor and serve() see a client and its thread
            // together.
            std::lock_guard guard(lock_);
            liveClients_.push_back(client);
            workers_.emplace_back([this, client] { serve(client); });
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::atomic<int> refusals_ {0};
    std::thread acceptor_;
    // Guards workers_, liveClients_, visits_, user_ and password_. It is not recursive and is held
    // only briefly, never during socket reads or writes.
    mutable std::mutex lock_;
    std::vector<std::thread> workers_;
    std::vector<int> liveClients_;
    QList<Visit> visits_;
    QByteArray user_;
    QByteArray password_;
};
