// A recording socket delegate and blocking loopback clients for the socket and server tests.
#pragma once

#include "network/NXAsyncSocket.h"

#include "core/SerialQueue.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// One delegate call as the test saw it.
struct SocketEvent {
    enum Kind {
        Accept,
        Read,
        PartialRead,
        ReadTimeout,
        Write,
        PartialWrite,
        CloseRead,
        Disconnect,
        Connect,
        Secure,
    };
    // Leaves length, elapsed and error at their defaults; the delegate methods that have such a
    // value set it on the event before recording it.
    SocketEvent(Kind k, NXAsyncSocket* s, QByteArray d = QByteArray(), long t = 0)
        : kind(k)
        , socket(s)
        , data(std::move(d))
        , tag(t)
    {
    }
    Kind kind;
    // Not owning: a recorded event doesn't keep its socket alive, so use this to tell sockets
    // apart unless something else holds the socket.
    NXAsyncSocket* socket = nullptr;
    QByteArray data;
    long tag = 0;
    // The meaning depends on kind: bytes reported for PartialRead and PartialWrite, bytes done so
    // far for ReadTimeout, the port for Connect.
    uint64_t length = 0;
    double elapsed = 0;
    platform::Error error;
};

class RecordingDelegate : public NXAsyncSocketDelegate {
public:
    std::shared_ptr<platform::Queue> queue =
        platform::SerialQueue::create(QStringLiteral("test.delegate"));
    // Answers of shouldTimeoutReadWithTag, in order; 0 once they run out.
    std::vector<double> extensions;
    // Called on the delegate queue for each accepted socket before it is recorded.
    std::function<void(const std::shared_ptr<NXAsyncSocket>&)> onAccept;

    std::shared_ptr<platform::Queue> newSocketQueueForConnectionFromAddress(
        const QByteArray& address, NXAsyncSocket*) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Constructing from pointer and size makes a deep copy, so the stored address doesn't
        // depend on the caller's buffer.
        peerAddresses_.emplace_back(address.constData(), address.size());
        return nullptr;
    }
    // The peer address the accepted socket of that index came with (a copy).
    QByteArray peerAddress(size_t index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return index < peerAddresses_.size() ? peerAddresses_[index] : QByteArray();
    }

    void didAcceptNewSocket(NXAsyncSocket* socket, std::shared_ptr<NXAsyncSocket> child) override
    {
        // Runs without mutex_, so the callback may use the locking methods here; mutex_ isn't
        // recursive and would deadlock otherwise. Running before the event is recorded means a
        // test woken by Accept finds the child already set up.
        if (onAccept)
            onAccept(child);
        std::lock_guard<std::mutex> lock(mutex_);
        // The child and its event go in under one lock, so whoever sees Accept number n also finds
        // accepted[n - 1]. The event itself carries the accepting socket, not the child.
        accepted.push_back(child);
        push(lock, {SocketEvent::Accept, socket});
    }
    // When set, the read bytes themselves (not a copy) are kept in heldReads too.
    std::atomic<bool> holdsReadBytes{false};

    void didReadData(NXAsyncSocket* socket, const QByteArray& data, long tag) override
    {
        // Kept before the Read event is recorded, so a test that has waited for the event finds
        // the bytes in heldReads.
        if (holdsReadBytes) {
            std::lock_guard<std::mutex> lock(mutex_);
            // QByteArray is implicitly shared, so this copy refers to the same buffer the socket
            // delivered, whereas the event below gets its own bytes.
            heldReads.push_back(data);
        }
        record({SocketEvent::Read, socket, QByteArray(data.constData(), data.size()), tag});
    }
    void didReadPartialDataOfLength(NXAsyncSocket* socket, uint64_t length, long tag) override
    {
        SocketEvent event{SocketEvent::PartialRead, socket, QByteArray(), tag};
        event.length = length;
        record(event);
    }
    double shouldTimeoutReadWithTag(NXAsyncSocket* socket, long tag, double elapsed,
                                    uint64_t done) override
    {
        SocketEvent event{SocketEvent::ReadTimeout, socket, QByteArray(), tag};
        event.elapsed = elapsed;
        event.length = done;
        std::lock_guard<std::mutex> lock(mutex_);
        // One counter serves every socket and tag. With extensions {2, 0.5} the first timeout gets
        // 2, the second 0.5 and later ones 0.
        const double answer = timeouts_ < extensions.size() ? extensions[timeouts_] : 0;
        ++timeouts_;
        // The lock is already held for timeouts_, so this must be push(); record() would lock
        // mutex_ a second time.
        push(lock, event);
        return answer;
    }
    void didWriteDataWithTag(NXAsyncSocket* socket, long tag) override
    {
        record({SocketEvent::Write, socket, QByteArray(), tag});
    }
    void didWritePartialDataOfLength(NXAsyncSocket* socket, uint64_t length, long tag) override
    {
        SocketEvent event{SocketEvent::PartialWrite, socket, QByteArray(), tag};
        event.length = length;
        record(event);
    }
    void didConnectToHost(NXAsyncSocket* socket, const QString& host, uint16_t port) override
    {
        SocketEvent event{SocketEvent::Connect, socket, host.toUtf8()};
        event.length = port;
        record(event);
    }
    void socketDidSecure(NXAsyncSocket* socket) override { record({SocketEvent::Secure, socket}); }
    void socketDidCloseReadStream(NXAsyncSocket* socket) override
    {
        record({SocketEvent::CloseRead, socket});
    }
    void socketDidDisconnect(NXAsyncSocket* socket, const platform::Error& error) override
    {
        SocketEvent event{SocketEvent::Disconnect, socket};
        event.error = error;
        record(event);
    }

    // Waits until `done` holds over the events (true) or 10 s passed (false).
    bool waitFor(const std::function<bool(const std::vector<SocketEvent>&)>& done)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before the first sleep, so events that came earlier count too.
        // It runs with mutex_ held and must not call events() or other locking methods of this
        // class.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done(events_); });
    }
    bool waitForCount(SocketEvent::Kind kind, size_t count)
    {
        return waitFor([&](const std::vector<SocketEvent>& events) {
            // Counts from the start of the recording, not from this call: after one Read, waiting
            // for the next one takes a count of 2. Extra events also satisfy it.
            return size_t(std::count_if(events.begin(), events.end(),
                                        [&](const SocketEvent& e) { return e.kind == kind; }))
                   >= count;
        });
    }
    std::vector<SocketEvent> events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::vector<SocketEvent> eventsOf(SocketEvent::Kind kind)
    {
        std::vector<SocketEvent> result;
        // Filters a snapshot, so the lock isn't held during the loop; recorded order is kept.
        for (const SocketEvent& event : events()) {
            if (event.kind == kind)
                result.push_back(event);
        }
        return result;
    }
    size_t acceptedCount()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return accepted.size();
    }
    std::shared_ptr<NXAsyncSocket> acceptedSocket(size_t index = 0)
    {
        // An index is zero-based, so index 0 needs one Accept. The wait releases the mutex on
        // return, hence the new lock below.
        if (!waitForCount(SocketEvent::Accept, index + 1))
            return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        return accepted[index];
    }

    // These shared pointers keep accepted sockets alive until the entries are removed or the
    // delegate is destroyed.
    std::vector<std::shared_ptr<NXAsyncSocket>> accepted;
    std::vector<QByteArray> heldReads; // see holdsReadBytes; read once the reads are in

private:
    std::vector<QByteArray> peerAddresses_;

    void record(const SocketEvent& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        push(lock, event);
    }
    // The unnamed guard parameter is there to make callers show that they hold a lock; it must be
    // the one on mutex_.
    void push(std::lock_guard<std::mutex>&, const SocketEvent& event)
    {
        events_.push_back(event);
        // Wakes all waiters, since threads may be waiting on different predicates.
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SocketEvent> events_;
    size_t timeouts_ = 0;
};

// A blocking client connected to a loopback port; -1 when the connection failed.
inline int connectLoopback(uint16_t port, bool ipv6 = false)
{
    // If socket() fails, connect() on -1 fails as well, so both errors take the same path below.
    // On success the caller owns the descriptor and must close it.
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int result;
    if (ipv6) {
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        // INADDR_LOOPBACK is in host byte order and needs htonl, while in6addr_loopback is already
        // in network order.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const QByteArray& data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        // send() may take only part of the data: if 65536 of 100000 bytes go out, the next pass
        // starts there with 34464 left. MSG_NOSIGNAL turns a closed peer into an error return
        // instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent),
                                 MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Reads until the peer closes or `timeoutMs` passes without a byte.
inline QByteArray readUntilClosed(int fd, int timeoutMs = 10000)
{
    QByteArray result;
    char buffer[65536];
    for (;;) {
        pollfd poller{fd, POLLIN, 0};
        // The timeout starts afresh on each pass, so it limits silence, not total time. The result
        // doesn't show whether a close, an error or a timeout ended it.
        if (::poll(&poller, 1, timeoutMs) <= 0)
            return result;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return result;
        result.append(buffer, n);
    }
}

// Reads exactly `length` bytes (fewer when the peer closes or 10 s pass without a byte).
inline QByteArray readExactly(int fd, qsizetype length)
{
    QByteArray result;
    char buffer[65536];
    while (result.size() < length) {
        pollfd poller{fd, POLLIN, 0};
        if (::poll(&poller, 1, 10000) <= 0)
            break;
        // Never asks for more than is missing, so later bytes stay in the socket for the next
        // call. For 70000 bytes, a full first read of 65536 leaves a request for 4464.
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qsizetype>(length - result.size(),
                                                                        qsizetype(sizeof buffer))));
        if (n <= 0)
            break;
        result.append(buffer, n);
    }
    return result;
}
