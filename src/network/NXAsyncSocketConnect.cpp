// Connecting an NXAsyncSocket outward: resolving a host on the global queue (an IPv4 address
// needs none), then a non-blocking connect whose outcome is read from write readiness on the
// socket queue. Only the socket queue ever touches the descriptor, so closing it during a connect
// cannot hit a number reused since.
#include "network/NXAsyncSocket.h"

#include "core/GlobalQueue.h"
#include "core/ReadinessSource.h"
#include "core/TimerSource.h"

#include <arpa/inet.h>
#include <cerrno>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Takes a connection attempt from its first checks to a socket ready for reads and writes. The
// connectToHost and connectToAddress overloads each end in one full form, which checks the state
// through preConnectWithInterface; the host path then reaches connectWithAddress by way of
// lookupDidSucceed, the address path calls it directly. The outcome arrives later in didConnect or
// didNotConnect, with an optional timer running beside it. connectIndex_ ties these steps
// together: a late result carries the number it started with and is dropped once that number has
// changed. resolverMutex guards testResolver, which all sockets share.
std::mutex resolverMutex;
NXAsyncSocket::Resolver testResolver;

QByteArray bytesOf(const void* data, size_t length)
{
    return QByteArray(static_cast<const char*>(data), qsizetype(length));
}

// Returns 0 or the EAI_ code of getaddrinfo, which gaiError later turns into an error. An output
// stays empty when the host has no address of that family.
int systemResolve(const QString& host, uint16_t port, QByteArray* address4, QByteArray* address6)
{
    addrinfo hints {};
    // Both families are asked for in one query; which one is used is decided later, in
    // lookupDidSucceed and connectWithAddress, on the socket queue where config_ may be read.
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list the same address once for each type it
    // supports.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int result = ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &list);
    if (result != 0)
        return result;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        // The first entry of each family wins, so the resolver's order of preference is kept. The
        // length check makes sure the copied bytes are a whole sockaddr of that family, as
        // connect() is later given exactly that many.
        if (entry->ai_family == AF_INET && address4->isEmpty()
            && entry->ai_addrlen == sizeof(sockaddr_in))
            *address4 = bytesOf(entry->ai_addr, entry->ai_addrlen);
        else if (entry->ai_family == AF_INET6 && address6->isEmpty()
                 && entry->ai_addrlen == sizeof(sockaddr_in6))
            *address6 = bytesOf(entry->ai_addr, entry->ai_addrlen);
    }
    ::freeaddrinfo(list);
    return 0;
}

// The loopback names never reach the resolver.
bool resolveLoopback(const QString& host, uint16_t port, QByteArray* address4,
                     QByteArray* address6)
{
    // The comparison is exact and case-sensitive: "localhost" is answered here, "LOCALHOST" goes
    // on to the resolver. Both families are filled in, so the usual choice between IPv4 and IPv6
    // still applies.
    if (host != QLatin1String("localhost") && host != QLatin1String("loopback"))
        return false;
    sockaddr_in a4 {};
    a4.sin_family = AF_INET;
    a4.sin_port = htons(port);
    a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 a6 {};
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(port);
    a6.sin6_addr = in6addr_loopback;
    *address4 = bytesOf(&a4, sizeof a4);
    *address6 = bytesOf(&a6, sizeof a6);
    return true;
}

// A dotted IPv4 address is its own answer, the one the system's resolver gives for it: a sync
// run connects to its peer's address once per request and needs no trip to another thread for
// it.
bool resolveIPv4Literal(const QString& host, uint16_t port, QByteArray* address4)
{
    sockaddr_in a4 {};
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &a4.sin_addr) != 1)
        return false;
    a4.sin_family = AF_INET;
    a4.sin_port = htons(port);
    *address4 = bytesOf(&a4, sizeof a4);
    return true;
}

} // namespace

// An empty function brings systemResolve back. IPv4 literals and the loopback names are answered
// before the resolver is consulted, so a replacement set here does not see them.
void NXAsyncSocket::setResolver(Resolver resolver)
{
    std::lock_guard<std::mutex> lock(resolverMutex);
    testResolver = std::move(resolver);
}

// The -1 stands for no time limit, as startConnectTimeout makes no timer for a negative value; the
// null interface leaves the local address to the system.
bool NXAsyncSocket::connectToHost(const QString& host, uint16_t port, platform::Error* error)
{
    return connectToHost(host, port, QString(), -1, error);
}

bool NXAsyncSocket::connectToHost(const QString& host, uint16_t port, double timeout,
                                  platform::Error* error)
{
    return connectToHost(host, port, QString(), timeout, error);
}

// True means only that the attempt began: a failed look-up or a refused connection is reported
// later, by closing the socket. `errorOut` may be null and is written only when false is returned.
bool NXAsyncSocket::connectToHost(const QString& host, uint16_t port, const QString& interface,
                                  double timeout, platform::Error* errorOut)
{
    bool result = false;
    platform::Error error;
    onSocketQueueSync([&] {
        if (host.isEmpty()) {
            error = badParamError(QStringLiteral("Invalid host parameter (nil or \"\"). Should be "
                                                 "a domain name or IP address string."));
            return;
        }
        if (!preConnectWithInterface(interface, &error))
            return;
        // Set before the look-up starts, so that a second connect call made while it runs is
        // refused by preConnectWithInterface.
        flags_ |= kSocketStarted;
        extras().connectHost_ = host;
        // The number is copied now, on the socket queue. The blocks below compare it with
        // connectIndex_ when they run, by which time this attempt may be over.
        const int index = connectIndex_;
        // Held weakly, so that a slow look-up does not keep alive a socket its owner has let go.
        // The queue is held strongly, as the answer has to be posted to it whether or not the
        // socket still exists.
        std::weak_ptr<NXAsyncSocket> weak = weak_from_this();
        std::shared_ptr<platform::Queue> socketQueue = socketQueue_;
        if (QByteArray literal; resolveIPv4Literal(host, port, &literal)) {
            // After this block, as a look-up's answer would come.
            socketQueue->async([weak, index, literal] {
                if (auto self = weak.lock())
                    self->lookupDidSucceed(index, literal, QByteArray());
            });
            startConnectTimeout(timeout);
            result = true;
            return;
        }
        platform::GlobalQueue::instance()->async([weak, socketQueue, index, host, port] {
            QByteArray address4;
            QByteArray address6;
            int code = 0;
            if (!resolveLoopback(host, port, &address4, &address6)) {
                Resolver resolver;
                {
                    // Only the copy is made under the lock. The resolver itself runs outside it,
                    // since a look-up may block for a long time and would hold up those of other
                    // sockets.
                    std::lock_guard<std::mutex> lock(resolverMutex);
                    resolver = testResolver;
                }
                code = resolver ? resolver(host, port, &address4, &address6)
                                : systemResolve(host, port, &address4, &address6);
                // An answer without addresses counts as a failure, so lookupDidSucceed gets at
                // least one address from a look-up. A host known only by addresses of other
                // families ends here too.
                if (code == 0 && address4.isEmpty() && address6.isEmpty())
                    code = EAI_FAIL;
            }
            // Back to the socket queue before the socket is touched: the weak pointer is locked
            // there, and nothing on the global queue reads or changes the socket's state.
            socketQueue->async([weak, index, code, address4, address6] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (code != 0)
                    self->lookupDidFail(index, gaiError(code));
                else
                    self->lookupDidSucceed(index, address4, address6);
            });
        });
        startConnectTimeout(timeout);
        result = true;
    });
    if (!result && errorOut)
        *errorOut = error;
    return result;
}

bool NXAsyncSocket::connectToAddress(const QByteArray& address, platform::Error* error)
{
    return connectToAddress(address, QString(), -1, error);
}

bool NXAsyncSocket::connectToAddress(const QByteArray& address, double timeout,
                                     platform::Error* error)
{
    return connectToAddress(address, QString(), timeout, error);
}

// Needs no look-up, so the descriptor is made within this call and an error of socket() or bind()
// is returned directly. An error of connect() itself still arrives later.
bool NXAsyncSocket::connectToAddress(const QByteArray& address, const QString& interface,
                                     double timeout, platform::Error* errorOut)
{
    bool result = false;
    platform::Error error;
    onSocketQueueSync([&] {
        sa_family_t family = AF_UNSPEC;
        // Copied out rather than read through a cast, as the bytes of a QByteArray need not be
        // aligned for a sockaddr. Input too short to hold a family stays AF_UNSPEC and is turned
        // down below.
        if (address.size() >= qsizetype(sizeof(sa_family_t)))
            std::memcpy(&family, address.constData() + offsetof(sockaddr, sa_family),
                        sizeof family);
        QByteArray address4;
        QByteArray address6;
        // The size must match the family exactly: on Linux 16 bytes for IPv4 and 28 for IPv6. An
        // AF_INET6 address cut to 20 bytes matches neither branch and is rejected as a bad
        // parameter.
        if (family == AF_INET && address.size() == qsizetype(sizeof(sockaddr_in)))
            address4 = address;
        else if (family == AF_INET6 && address.size() == qsizetype(sizeof(sockaddr_in6)))
            address6 = address;
        if (address4.isEmpty() && address6.isEmpty()) {
            error = badParamError(QStringLiteral("A valid IPv4 or IPv6 address was not given"));
            return;
        }
        // Checked here because the caller chose the family: unlike a host name, a single address
        // leaves no other family to turn to.
        if (!address4.isEmpty() && (config_ & kIPv4Disabled)) {
            error = badParamError(
                QStringLiteral("IPv4 has been disabled and an IPv4 address was passed."));
            return;
        }
        if (!address6.isEmpty() && (config_ & kIPv6Disabled)) {
            error = badParamError(
                QStringLiteral("IPv6 has been disabled and an IPv6 address was passed."));
            return;
        }
        if (!preConnectWithInterface(interface, &error))
            return;
        if (!connectWithAddress(address4, address6, &error))
            return;
        // Set only after connectWithAddress succeeded, so a failed socket() or bind() leaves the
        // socket free for another try. A connect() that failed at once has merely queued its
        // report, which finds the flag set.
        flags_ |= kSocketStarted;
        extras().connectHost_ = hostFromAddress(address);
        startConnectTimeout(timeout);
        result = true;
    });
    if (!result && errorOut)
        *errorOut = error;
    return result;
}

// Runs on the socket queue, before anything of the attempt is stored. Each refusal returns ahead
// of the assignments at the end, so a rejected call leaves the queued reads and writes as they
// were.
bool NXAsyncSocket::preConnectWithInterface(const QString& interface, platform::Error* error)
{
    if (delegate_.expired()) {
        *error = badConfigError(
            QStringLiteral("Attempting to connect without a delegate. Set a delegate first."));
        return false;
    }
    if (!delegateQueue_) {
        *error = badConfigError(QStringLiteral(
            "Attempting to connect without a delegate queue. Set a delegate queue first."));
        return false;
    }
    // The flag covers an attempt still under way as well as an established connection.
    if (flags_ & kSocketStarted) {
        *error = badConfigError(QStringLiteral("Attempting to connect while connected or "
                                               "accepting connections. Disconnect first."));
        return false;
    }
    const bool ipv4Disabled = config_ & kIPv4Disabled;
    const bool ipv6Disabled = config_ & kIPv6Disabled;
    if (ipv4Disabled && ipv6Disabled) {
        *error = badConfigError(QStringLiteral(
            "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first."));
        return false;
    }
    if (!interface.isEmpty()) {
        QByteArray address4;
        QByteArray address6;
        // The port passed is 0, so one written in the description is used: "eth0:8080" binds the
        // local end to port 8080, plain "eth0" leaves the port to the system. Both results stay
        // empty when nothing matches.
        getInterfaceAddress(&address4, &address6, interface, 0);
        if (address4.isEmpty() && address6.isEmpty()) {
            *error = badParamError(QStringLiteral("Unknown interface. Specify valid interface by "
                                                  "name (e.g. \"en1\") or IP address."));
            return false;
        }
        // An interface with addresses of only the disabled family could never be bound for this
        // connection, so the call fails now instead of after a look-up.
        if (ipv4Disabled && address6.isEmpty()) {
            *error = badParamError(QStringLiteral(
                "IPv4 has been disabled and specified interface doesn't support IPv6."));
            return false;
        }
        if (ipv6Disabled && address4.isEmpty()) {
            *error = badParamError(QStringLiteral(
                "IPv6 has been disabled and specified interface doesn't support IPv4."));
            return false;
        }
        extras().connectInterface4_ = address4;
        extras().connectInterface6_ = address6;
    }
    // Cleared once all checks have passed, so that requests left from earlier use are not sent
    // over the new connection.
    readQueue_.clear();
    writeQueue_.clear();
    return true;
}

// The caller has already been told that the attempt began, so failures from here on close the
// socket with an error instead of returning one.
void NXAsyncSocket::lookupDidSucceed(int index, const QByteArray& address4,
                                     const QByteArray& address6)
{
    if (index != connectIndex_)
        return;
    if ((config_ & kIPv4Disabled) && address6.isEmpty()) {
        closeWithError(
            otherError(QStringLiteral("IPv4 has been disabled and DNS lookup found no IPv6 address.")));
        return;
    }
    if ((config_ & kIPv6Disabled) && address4.isEmpty()) {
        closeWithError(
            otherError(QStringLiteral("IPv6 has been disabled and DNS lookup found no IPv4 address.")));
        return;
    }
    platform::Error error;
    // A disabled family is blanked out before the choice is made. With kIPv6Disabled set and both
    // addresses found, connectWithAddress sees an empty `address6` and takes IPv4, even if
    // kPreferIPv6 is set.
    if (!connectWithAddress((config_ & kIPv4Disabled) ? QByteArray() : address4,
                            (config_ & kIPv6Disabled) ? QByteArray() : address6, &error))
        closeWithError(error);
}

void NXAsyncSocket::lookupDidFail(int index, const platform::Error& error)
{
    if (index != connectIndex_)
        return;
    endConnectTimeout();
    closeWithError(error);
}

// Tries one address only and does not fall back to the other family. False means that no
// descriptor was kept; true means that the outcome will follow through didConnect or
// didNotConnect.
bool NXAsyncSocket::connectWithAddress(const QByteArray& address4, const QByteArray& address6,
                                       platform::Error* error)
{
    // With both addresses given, IPv4 is used unless kPreferIPv6 is set; with one given, the
    // preference has no effect. The caller must supply at least one.
    const bool useIPv6 =
        address4.isEmpty() || ((config_ & kPreferIPv6) && !address6.isEmpty());
    const QByteArray& address = useIPv6 ? address6 : address4;
    const QByteArray& interface =
        useIPv6 ? extras().connectInterface6_ : extras().connectInterface4_;

    const int fd = ::socket(useIPv6 ? AF_INET6 : AF_INET,
                            SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd == -1) {
        *error = errnoErrorWithReason(QStringLiteral("Error in socket() function"));
        return false;
    }
    if (!interface.isEmpty()) {
        // A fixed local port may still be held by an earlier connection in TIME_WAIT, which would
        // make bind() fail without this option. With port 0 the system picks a free one.
        if (portFromAddress(interface) != 0) {
            int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        }
        if (::bind(fd, reinterpret_cast<const sockaddr*>(interface.constData()),
                   socklen_t(interface.size()))
            == -1) {
            *error = errnoErrorWithReason(QStringLiteral("Error in bind() function"));
            ::close(fd);
            return false;
        }
    }
    // Linux has no per-socket option against SIGPIPE: every send passes MSG_NOSIGNAL instead.
    (useIPv6 ? socket6FD_ : socket4FD_) = fd;

    const int index = connectIndex_;
    std::weak_ptr<NXAsyncSocket> weak = weak_from_this();
    // EINPROGRESS is the normal answer of a non-blocking connect. After EINTR the connection also
    // goes on being made in the background, so both wait for write readiness; so does an immediate
    // success, which keeps a single path to didConnect.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(address.constData()),
                  socklen_t(address.size()))
            == -1
        && errno != EINPROGRESS && errno != EINTR) {
        // Reported like a late failure, after the caller heard that the attempt began.
        const platform::Error failure =
            errnoErrorWithReason(QStringLiteral("Error in connect() function"));
        // Queued, so that connectToAddress can first set kSocketStarted and return true. The
        // descriptor is already stored in the socket, and no readiness source exists for it on
        // this path.
        socketQueue_->async([weak, index, failure] {
            if (auto self = weak.lock())
                self->didNotConnect(index, failure);
        });
        return true;
    }

    // The registration made here serves the read and write sources once connected: one
    // descriptor is registered with the reactor once.
    extras().connectDescriptor_ = platform::WatchedDescriptor::create(fd);
    extras().connectSource_ = platform::ReadinessSource::create(
        extras().connectDescriptor_, platform::ReadinessSource::Kind::Write, socketQueue_);
    // Says who closes the descriptor when the source is cancelled. It is shared with the cancel
    // handler, which may run after the socket has dropped its own reference; didConnect sets it to
    // false to hand the descriptor on.
    extras().connectSourceOwnsFD_ = std::make_shared<bool>(true);
    extras().connectSource_->setEventHandler([weak, index, fd] {
        auto self = weak.lock();
        if (!self)
            return;
        // Write readiness says only that connect() has ended. SO_ERROR tells how: 0 for success,
        // otherwise the errno value of the failure, for example ECONNREFUSED.
        int status = 0;
        socklen_t length = sizeof status;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length) == -1)
            status = errno;
        if (status == 0) {
            // A readiness event can be spurious (a closed descriptor's registration outlives it
            // while a forked child still holds a copy, and its state is reused): only a
            // writable socket has connected; otherwise the wait goes on.
            pollfd poller {fd, POLLOUT, 0};
            if (::poll(&poller, 1, 0) == 0)
                return;
            self->didConnect(index);
        } else {
            // errnoErrorWithReason takes its code from errno, whereas SO_ERROR delivered this one
            // in a variable.
            errno = status;
            self->didNotConnect(
                index, errnoErrorWithReason(QStringLiteral("Error in connect() function")));
        }
    });
    extras().connectSource_->setCancelHandler([owns = extras().connectSourceOwnsFD_, fd] {
        if (*owns)
            ::close(fd);
    });
    extras().connectSource_->resume();
    return true;
}

void NXAsyncSocket::didConnect(int index)
{
    if (index != connectIndex_)
        return;
    flags_ |= kConnected;
    endConnectTimeout();
    // The attempt opened one descriptor, so the one that is not -1 tells the family. The values
    // are read here, on the socket queue, and copied into the block for the delegate.
    const QString host = socket4FD_ != -1 ? connectedHost4() : connectedHost6();
    const uint16_t port = socket4FD_ != -1 ? connectedPort4() : connectedPort6();
    notifyDelegate([host, port](NXAsyncSocketDelegate& d, NXAsyncSocket* s) {
        d.didConnectToHost(s, host, port);
    });
    // The new sources share the registration before the connect source lets it go.
    auto descriptor = std::move(extras().connectDescriptor_);
    auto source = std::move(extras().connectSource_);
    *extras().connectSourceOwnsFD_ = false;
    extras().connectSourceOwnsFD_.reset();
    setupReadAndWriteSourcesForNewlyConnectedSocket(connectedFD(), descriptor);
    source->cancel();
    // Requests that were queued while the connection was being made can start now that their
    // sources exist.
    maybeDequeueRead();
    maybeDequeueWrite();
}

void NXAsyncSocket::didNotConnect(int index, const platform::Error& error)
{
    if (index != connectIndex_)
        return;
    closeWithError(error);
}

// A negative `timeout` means no limit. The time counts from the start of the attempt, so for a
// host it covers the look-up as well as the connect.
void NXAsyncSocket::startConnectTimeout(double timeout)
{
    if (timeout < 0)
        return;
    extras().connectTimer_ = platform::TimerSource::create(socketQueue_);
    std::weak_ptr<NXAsyncSocket> weak = weak_from_this();
    const int index = connectIndex_;
    extras().connectTimer_->setEventHandler([weak, index] {
        auto self = weak.lock();
        // A timer event already queued when its attempt ended must not close a later one, hence
        // the same number check as for look-ups and connects.
        if (self && index == self->connectIndex_)
            self->doConnectTimeout();
    });
    extras().connectTimer_->schedule(timeout);
    extras().connectTimer_->resume();
}

void NXAsyncSocket::doConnectTimeout()
{
    endConnectTimeout();
    closeWithError(connectTimeoutError());
}
