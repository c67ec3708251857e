// Creation, listening and accepting, the read and write queues, time-outs and closing of
// NXAsyncSocket. Every member is touched only on the socket queue; sources and timers deliver
// there, and delegate calls are dispatched asynchronously onto the delegate queue.
#include "network/NXAsyncSocket.h"

#include "network/NXAsyncReadPacket.h"
#include "network/NXAsyncSpecialPacket.h"
#include "network/NXAsyncWritePacket.h"

#include "core/SpareBytes.h"
#include "core/ReadinessSource.h"
#include "core/SerialQueue.h"
#include "core/SpareBlocks.h"
#include "core/TimerSource.h"

#include <QtGlobal>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<double> acceptRetryDelay{0.1};

// An accepted peer's address without its family (which travels apart): what a sockaddr_in or
// sockaddr_in6 holds of it, the IPv6 flow label aside.
struct PeerAddress {
    unsigned char address[16];
    uint16_t port;
    uint32_t scope;
};

// The failure of a read or write pass, made only when one comes: a pass that goes well (nearly
// every one) then makes and destroys no error value.
class PassFailure {
public:
    bool isNull() const { return !error_ || error_->isNull(); }
    PassFailure& operator=(platform::Error error)
    {
        error_ = std::move(error);
        return *this;
    }
    // Where a call that reports its failure through a pointer puts it.
    platform::Error* out() { return &error_.emplace(); }
    // Only when not null.
    operator const platform::Error&() const { return *error_; }

private:
    std::optional<platform::Error> error_;
};

template<class T>
std::shared_ptr<T> packetAs(const std::variant<std::shared_ptr<NXAsyncReadPacket>,
                                               std::shared_ptr<NXAsyncWritePacket>,
                                               std::shared_ptr<NXAsyncSpecialPacket>>& packet)
{
    if (auto value = std::get_if<std::shared_ptr<T>>(&packet))
        return *value;
    return nullptr;
}

} // namespace

NXAsyncReadPacket* NXAsyncSocket::currentReadPacket() const
{
    auto* current = std::get_if<std::shared_ptr<NXAsyncReadPacket>>(&currentRead_);
    return current ? current->get() : nullptr;
}

NXAsyncWritePacket* NXAsyncSocket::currentWritePacket() const
{
    auto* current = std::get_if<std::shared_ptr<NXAsyncWritePacket>>(&currentWrite_);
    return current ? current->get() : nullptr;
}

std::shared_ptr<NXAsyncSocket> NXAsyncSocket::create(std::weak_ptr<NXAsyncSocketDelegate> delegate,
                                                     std::shared_ptr<platform::Queue> delegateQueue,
                                                     std::shared_ptr<platform::Queue> socketQueue)
{
    // The socket and its count in one allocation (the constructor is private to create), made
    // from the thread's spare blocks when it has one: a socket per connection.
    struct Made : NXAsyncSocket {
        Made(std::weak_ptr<NXAsyncSocketDelegate> delegate,
             std::shared_ptr<platform::Queue> delegateQueue,
             std::shared_ptr<platform::Queue> socketQueue)
            : NXAsyncSocket(std::move(delegate), std::move(delegateQueue), std::move(socketQueue))
        {
        }
    };
    return std::allocate_shared<Made>(platform::SpareBlockAllocator<Made>(), std::move(delegate),
                                      std::move(delegateQueue), std::move(socketQueue));
}

NXAsyncSocket::NXAsyncSocket(std::weak_ptr<NXAsyncSocketDelegate> delegate,
                             std::shared_ptr<platform::Queue> delegateQueue,
                             std::shared_ptr<platform::Queue> socketQueue)
    : delegate_(std::move(delegate))
    , delegateQueue_(std::move(delegateQueue))
{
    if (socketQueue && socketQueue->isConcurrent()) {
        Q_ASSERT_X(false, "NXAsyncSocket",
                   "The given socketQueue parameter must not be a concurrent queue.");
        socketQueue.reset();
    }
    socketQueue_ = socketQueue ? std::move(socketQueue)
                               : platform::SerialQueue::create(QStringLiteral("NXAsyncSocket"));
}

NXAsyncSocket::~NXAsyncSocket()
{
    // Queued blocks hold strong references, so nothing else runs for this socket now; the close
    // happens here, on whatever thread dropped the last reference, without a callback. A socket
    // closed already (every accepted one that ran its course) has nothing left that its members'
    // own destruction does not end.
    if (!isClosed())
        closeSocket(platform::Error(), false);
}

bool NXAsyncSocket::isOnSocketQueue() const
{
    // The socket queue, or a queue running on it, is found among the current queue and its
    // targets without a lock; only queues marked by hand need the key looked up.
    for (platform::Queue* queue = platform::Queue::current(); queue; queue = queue->targetQueue()) {
        if (queue == socketQueue_.get())
            return true;
    }
    return markedTargetQueues_.load(std::memory_order_relaxed)
        && platform::Queue::currentSpecific(&isOnSocketQueueOrTargetQueueKey_) == this;
}

void NXAsyncSocket::onSocketQueueSync(const platform::Block& block) const
{
    if (isOnSocketQueue())
        block();
    else
        socketQueue_->sync(block);
}


// ----- Delegate ---------------------------------------------------------------------------------

std::shared_ptr<NXAsyncSocketDelegate> NXAsyncSocket::delegate() const
{
    std::shared_ptr<NXAsyncSocketDelegate> result;
    onSocketQueueSync([&] { result = delegate_.lock(); });
    return result;
}

std::shared_ptr<platform::Queue> NXAsyncSocket::delegateQueue() const
{
    std::shared_ptr<platform::Queue> result;
    onSocketQueueSync([&] { result = delegateQueue_; });
    return result;
}

void NXAsyncSocket::getDelegate(std::shared_ptr<NXAsyncSocketDelegate>* delegate,
                                std::shared_ptr<platform::Queue>* delegateQueue) const
{
    onSocketQueueSync([&] {
        if (delegate)
            *delegate = delegate_.lock();
        if (delegateQueue)
            *delegateQueue = delegateQueue_;
    });
}

void NXAsyncSocket::setDelegate(std::weak_ptr<NXAsyncSocketDelegate> delegate)
{
    auto self = shared_from_this();
    auto apply = [self, delegate] { self->delegate_ = delegate; };
    if (isOnSocketQueue())
        apply();
    else
        socketQueue_->async(apply);
}

void NXAsyncSocket::synchronouslySetDelegate(std::weak_ptr<NXAsyncSocketDelegate> delegate)
{
    onSocketQueueSync([&] { delegate_ = delegate; });
}

void NXAsyncSocket::setDelegateQueue(std::shared_ptr<platform::Queue> queue)
{
    auto self = shared_from_this();
    auto apply = [self, queue] { self->delegateQueue_ = queue; };
    if (isOnSocketQueue())
        apply();
    else
        socketQueue_->async(apply);
}

void NXAsyncSocket::synchronouslySetDelegateQueue(std::shared_ptr<platform::Queue> queue)
{
    onSocketQueueSync([&] { delegateQueue_ = queue; });
}

void NXAsyncSocket::setDelegate(std::weak_ptr<NXAsyncSocketDelegate> delegate,
                                std::shared_ptr<platform::Queue> queue)
{
    auto self = shared_from_this();
    auto apply = [self, delegate, queue] {
        self->delegate_ = delegate;
        self->delegateQueue_ = queue;
    };
    if (isOnSocketQueue())
        apply();
    else
        socketQueue_->async(apply);
}

void NXAsyncSocket::synchronouslySetDelegate(std::weak_ptr<NXAsyncSocketDelegate> delegate,
                                             std::shared_ptr<platform::Queue> queue)
{
    onSocketQueueSync([&] {
        delegate_ = delegate;
        delegateQueue_ = queue;
    });
}

// ----- Listening and accepting ------------------------------------------------------------------

bool NXAsyncSocket::acceptOnPort(uint16_t port, platform::Error* error)
{
    return acceptOnInterface(QString(), port, error);
}

bool NXAsyncSocket::acceptOnInterface(const QString& interface, uint16_t port,
                                      platform::Error* errorOut)
{
    bool result = false;
    platform::Error error;
    onSocketQueueSync([&] {
        if (delegate_.expired()) {
            error = badConfigError(
                QStringLiteral("Attempting to accept without a delegate. Set a delegate first."));
            return;
        }
        if (!delegateQueue_) {
            error = badConfigError(QStringLiteral(
                "Attempting to accept without a delegate queue. Set a delegate queue first."));
            return;
        }
        const bool ipv4Disabled = config_ & kIPv4Disabled;
        const bool ipv6Disabled = config_ & kIPv6Disabled;
        if (ipv4Disabled && ipv6Disabled) {
            error = badConfigError(QStringLiteral(
                "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first."));
            return;
        }
        if (flags_ & kSocketStarted) {
            error = badConfigError(QStringLiteral(
                "Attempting to accept while connected or accepting connections. Disconnect "
                "first."));
            return;
        }
        readQueue_.clear();
        writeQueue_.clear();

        QByteArray address4;
        QByteArray address6;
        getInterfaceAddress(&address4, &address6, interface, port);
        if (address4.isEmpty() && address6.isEmpty()) {
            error = badParamError(QStringLiteral("Unknown interface. Specify valid interface by "
                                                 "name (e.g. \"en1\") or IP address."));
            return;
        }
        if (ipv4Disabled && address6.isEmpty()) {
            error = badParamError(QStringLiteral(
                "IPv4 has been disabled and specified interface doesn't support IPv6."));
            return;
        }
        if (ipv6Disabled && address4.isEmpty()) {
            error = badParamError(QStringLiteral(
                "IPv6 has been disabled and specified interface doesn't support IPv4."));
            return;
        }
        const bool enableIPv4 = !ipv4Disabled && !address4.isEmpty();
        const bool enableIPv6 = !ipv6Disabled && !address6.isEmpty();
        if (enableIPv4) {
            socket4FD_ = createListenSocket(address4, &error);
            if (socket4FD_ == -1)
                return;
        }
        if (enableIPv6) {
            if (enableIPv4 && port == 0) {
                // Both families listen on the one port the system chose for IPv4.
                auto* addr6 = reinterpret_cast<sockaddr_in6*>(address6.data());
                addr6->sin6_port = htons(localPort4());
            }
            socket6FD_ = createListenSocket(address6, &error);
            if (socket6FD_ == -1) {
                if (socket4FD_ != -1) {
                    ::close(socket4FD_);
                    socket4FD_ = -1;
                }
                return;
            }
        }
        if (enableIPv4)
            setupAcceptSource(socket4FD_, true);
        if (enableIPv6)
            setupAcceptSource(socket6FD_, false);
        flags_ |= kSocketStarted;
        result = true;
    });
    if (!result && errorOut)
        *errorOut = error;
    return result;
}

int NXAsyncSocket::createListenSocket(const QByteArray& address, platform::Error* error)
{
    const auto* addr = reinterpret_cast<const sockaddr*>(address.constData());
    const int fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1) {
        *error = errnoErrorWithReason(QStringLiteral("Error in socket() function"));
        return -1;
    }
    auto fail = [&](const char* reason) {
        *error = errnoErrorWithReason(QString::fromLatin1(reason));
        ::close(fd);
        return -1;
    };
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1)
        return fail("Error enabling non-blocking IO on socket (fcntl)");
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == -1)
        return fail("Error enabling address reuse (setsockopt)");
    // Linux lets an IPv6 socket take the IPv4 port as well unless told otherwise, and the IPv4
    // listener already holds it.
    if (addr->sa_family == AF_INET6
        && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == -1)
        return fail("Error in bind() function");
    if (::bind(fd, addr, socklen_t(address.size())) == -1)
        return fail("Error in bind() function");
    if (::listen(fd, 1024) == -1)
        return fail("Error in listen() function");
    return fd;
}

void NXAsyncSocket::setupAcceptSource(int fd, bool isIPv4)
{
    auto source = platform::ReadinessSource::create(platform::WatchedDescriptor::create(fd),
                                                    platform::ReadinessSource::Kind::Read,
                                                    socketQueue_);
    std::weak_ptr<NXAsyncSocket> weak = weak_from_this();
    source->setEventHandler([weak, fd, isIPv4] {
        auto self = weak.lock();
        if (!self)
            return;
        // Linux gives no count of pending connections: accept until none is left. Most events
        // bring one, and an accept that finds none costs several times a look at the listener
        // (the kernel makes and drops a socket first), so after the first one a look decides.
        AcceptResult result = self->doAccept(fd);
        if (result == AcceptResult::Accepted) {
            pollfd listener {fd, POLLIN, 0};
            if (::poll(&listener, 1, 0) == 0)
                result = AcceptResult::Again;
        }
        while (result == AcceptResult::Accepted)
            result = self->doAccept(fd);
        // None left: the next connection raises a fresh event, so the next wait needs no
        // fresh look at the descriptor.
        const auto& source = isIPv4 ? self->extras().accept4Source_ : self->extras().accept6Source_;
        if (result == AcceptResult::Again && source)
            source->setDrained(true);
    });
    source->setCancelHandler([fd] { ::close(fd); });
    source->resume();
    (isIPv4 ? extras().accept4Source_ : extras().accept6Source_) = source;
}

NXAsyncSocket::AcceptResult NXAsyncSocket::doAccept(int listenFD)
{
    const bool isIPv4 = listenFD == socket4FD_;
    sockaddr_storage address {};
    socklen_t length = isIPv4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    const int childFD = ::accept4(listenFD, reinterpret_cast<sockaddr*>(&address), &length,
                                  SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (childFD == -1) {
        if (errno == EINTR || errno == ECONNABORTED)
            return AcceptResult::Accepted; // try the next one
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            pauseAccepting();
        return errno == EAGAIN || errno == EWOULDBLOCK ? AcceptResult::Again
                                                       : AcceptResult::Failed;
    }
    if (!delegateQueue_) {
        // Nobody would ever own this connection.
        ::close(childFD);
        return AcceptResult::Accepted;
    }
    // The peer's address rides in the hand-over's closure as a few bytes, not as an allocated
    // array: the delegate's view of it is made on the stack for its call.
    PeerAddress peer {};
    if (isIPv4) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        std::memcpy(peer.address, &in.sin_addr, sizeof in.sin_addr);
        peer.port = in.sin_port;
    } else {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::memcpy(peer.address, &in6.sin6_addr, sizeof in6.sin6_addr);
        peer.port = in6.sin6_port;
        peer.scope = in6.sin6_scope_id;
    }
    // An expired delegate gives the child an empty one, which reads the same.
    std::shared_ptr<NXAsyncSocketDelegate> delegate = delegate_.lock();
    std::shared_ptr<platform::Queue> delegateQueue = delegateQueue_;
    auto self = shared_from_this();
    // The kernel gave the new descriptor the listener's TCP_NODELAY. The family rides along in
    // a bit of its own, so that the hand-over's closure fits a block without an allocation.
    constexpr uint32_t kFamilyIPv4 = 0x80000000;
    static_assert(kFamilyIPv4 > kNoDelay, "above every state bit");
    const uint32_t inherited = (flags_ & kNoDelay) | (isIPv4 ? kFamilyIPv4 : 0);
    // Accepting never waits for the delegate queue, so the hand-over may follow on this thread.
    auto handOver = [self, delegate, delegateQueue, peer, childFD, inherited] {
        std::shared_ptr<platform::Queue> childQueue;
        if (delegate) {
            sockaddr_storage storage {};
            socklen_t size = 0;
            if (inherited & kFamilyIPv4) {
                auto& in = reinterpret_cast<sockaddr_in&>(storage);
                in.sin_family = AF_INET;
                in.sin_port = peer.port;
                std::memcpy(&in.sin_addr, peer.address, sizeof in.sin_addr);
                size = sizeof in;
            } else {
                auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
                in6.sin6_family = AF_INET6;
                in6.sin6_port = peer.port;
                std::memcpy(&in6.sin6_addr, peer.address, sizeof in6.sin6_addr);
                in6.sin6_scope_id = peer.scope;
                size = sizeof in6;
            }
            childQueue = delegate->newSocketQueueForConnectionFromAddress(
                QByteArray::fromRawData(reinterpret_cast<const char*>(&storage), qsizetype(size)),
                self.get());
        }
        auto child = NXAsyncSocket::create(delegate, delegateQueue, childQueue);
        child->socketQueue_->asyncOrRunIdle([child, childFD, inherited] {
            if (inherited & kFamilyIPv4)
                child->socket4FD_ = childFD;
            else
                child->socket6FD_ = childFD;
            child->flags_ = kSocketStarted | kConnected | (inherited & ~kFamilyIPv4);
            child->setupReadAndWriteSourcesForNewlyConnectedSocket(childFD);
        });
        if (delegate)
            delegate->didAcceptNewSocket(self.get(), child);
    };
    static_assert(sizeof(handOver) <= platform::Block::kInlineSize, "held in place by its block");
    delegateQueue_->asyncContinuation(std::move(handOver));
    return AcceptResult::Accepted;
}

void NXAsyncSocket::pauseAccepting()
{
    // Out of descriptors: the listening descriptor stays readable, so watching it again at once
    // would spin. Pause both sources for a moment.
    if (extras().accept4Source_)
        extras().accept4Source_->suspend();
    if (extras().accept6Source_)
        extras().accept6Source_->suspend();
    if (!extras().acceptRetryTimer_) {
        extras().acceptRetryTimer_ = platform::TimerSource::create(socketQueue_);
        std::weak_ptr<NXAsyncSocket> weak = weak_from_this();
        extras().acceptRetryTimer_->setEventHandler([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            if (self->extras().accept4Source_)
                self->extras().accept4Source_->resume();
            if (self->extras().accept6Source_)
                self->extras().accept6Source_->resume();
        });
        extras().acceptRetryTimer_->resume();
    }
    extras().acceptRetryTimer_->schedule(acceptRetryDelay.load());
}

void NXAsyncSocket::setAcceptRetryDelay(double seconds) { acceptRetryDelay = seconds; }

void NXAsyncSocket::setupReadAndWriteSourcesForNewlyConnectedSocket(
    int fd, std::shared_ptr<platform::WatchedDescriptor> descriptor)
{
    if (!descriptor)
        descriptor = platform::WatchedDescriptor::create(fd);
    readSource_ = platform::ReadinessSource::create(
        descriptor, platform::ReadinessSource::Kind::Read, socketQueue_);
    // The source holds the socket for each call, so the handler keeps a plain pointer (no
    // allocation for it).
    readSource_->setEventHandler(weak_from_this(), [self = this, fd] {
        if (self->readsWithoutMeasuring()) {
            // A plain socket with a read waiting: read straight away and ask the kernel for the
            // count only when the read fills what it asked for (saves a call per request). An
            // empty, failed or refused read then reports what it found, as below.
            self->socketFDBytesAvailable_ = kUnmeasuredReadLength;
            self->flags_ |= kReadLengthUnmeasured;
            self->doReadData();
            if (self->flags_ & kReadLengthUnmeasured) {
                // No read took the guess (the pre-buffer served them): nothing is known.
                self->flags_ &= ~kReadLengthUnmeasured;
                self->socketFDBytesAvailable_ = 0;
            }
            return;
        }
        self->socketFDBytesAvailable_ = platform::ReadinessSource::readableBytes(fd);
        if (self->socketFDBytesAvailable_ > 0) {
            self->doReadData();
            return;
        }
        // The event may predate a read that emptied the socket (TLS reads ahead): only a
        // readable socket with nothing to read has reached its end.
        char byte;
        if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0
            && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        self->doReadEOF();
    });
    // The write source is made when a write first has to wait (most never do); the descriptor
    // is closed when the last of the two is cancelled.
    descriptor->setClosesWhenReleased();
    connectedDescriptor_ = std::move(descriptor);

    socketFDBytesAvailable_ = 0;
    flags_ &= ~kReadSourceSuspended;
    readSource_->resume();
    flags_ |= kSocketCanAcceptBytes | kWriteSourceSuspended;
}

void NXAsyncSocket::makeWriteSource()
{
    writeSource_ = platform::ReadinessSource::create(
        connectedDescriptor_, platform::ReadinessSource::Kind::Write, socketQueue_);
    writeSource_->setEventHandler(weak_from_this(), [self = this] {
        self->flags_ |= kSocketCanAcceptBytes;
        self->doWriteData();
    });
}

void NXAsyncSocket::suspendReadSource()
{
    if (!(flags_ & kReadSourceSuspended) && readSource_) {
        readSource_->suspend();
        flags_ |= kReadSourceSuspended;
    }
}

void NXAsyncSocket::resumeReadSource()
{
    if ((flags_ & kReadSourceSuspended) && readSource_) {
        readSource_->resume();
        flags_ &= ~kReadSourceSuspended;
    }
}

void NXAsyncSocket::suspendWriteSource()
{
    if (!(flags_ & kWriteSourceSuspended) && writeSource_) {
        writeSource_->suspend();
        flags_ |= kWriteSourceSuspended;
    }
}

void NXAsyncSocket::resumeWriteSource()
{
    if ((flags_ & kWriteSourceSuspended) && !writeSource_ && connectedDescriptor_)
        makeWriteSource();
    if ((flags_ & kWriteSourceSuspended) && writeSource_) {
        writeSource_->resume();
        flags_ &= ~kWriteSourceSuspended;
    }
}

// ----- Reading ----------------------------------------------------------------------------------

void NXAsyncSocket::readDataWithTimeout(double timeout, long tag)
{
    readDataWithTimeout(timeout, nullptr, 0, 0, tag);
}

void NXAsyncSocket::readDataWithTimeout(double timeout, std::shared_ptr<QByteArray> buffer,
                                        uint64_t offset, long tag)
{
    readDataWithTimeout(timeout, std::move(buffer), offset, 0, tag);
}

void NXAsyncSocket::readDataWithTimeout(double timeout, std::shared_ptr<QByteArray> buffer,
                                        uint64_t offset, uint64_t maxLength, long tag)
{
    if (buffer ? offset > uint64_t(buffer->size()) : offset != 0)
        return;
    queueRead(NXAsyncReadPacket::make(std::move(buffer), offset, maxLength, timeout, 0,
                                                  QByteArray(), tag));
}

void NXAsyncSocket::readDataToLength(uint64_t length, double timeout, long tag)
{
    readDataToLength(length, timeout, nullptr, 0, tag);
}

void NXAsyncSocket::readDataToLength(uint64_t length, double timeout,
                                     std::shared_ptr<QByteArray> buffer, uint64_t offset, long tag)
{
    if (length == 0)
        return;
    if (buffer ? offset > uint64_t(buffer->size()) : offset != 0)
        return;
    queueRead(NXAsyncReadPacket::make(std::move(buffer), offset, 0, timeout, length,
                                                  QByteArray(), tag));
}

void NXAsyncSocket::readDataToData(const QByteArray& data, double timeout, long tag)
{
    readDataToData(data, timeout, nullptr, 0, 0, tag);
}

void NXAsyncSocket::readDataToData(const QByteArray& data, double timeout,
                                   std::shared_ptr<QByteArray> buffer, uint64_t offset, long tag)
{
    readDataToData(data, timeout, std::move(buffer), offset, 0, tag);
}

void NXAsyncSocket::readDataToData(const QByteArray& data, double timeout, uint64_t maxLength,
                                   long tag)
{
    readDataToData(data, timeout, nullptr, 0, maxLength, tag);
}

void NXAsyncSocket::readDataToDataOrMaximum(const QByteArray& data, double timeout,
                                            uint64_t maxLength, long tag)
{
    if (data.isEmpty() || maxLength < uint64_t(data.size()))
        return;
    auto packet = NXAsyncReadPacket::make(nullptr, 0, maxLength, timeout, 0, data,
                                                      tag);
    packet->completesAtMaxLength = true;
    packet->readsStraightIn = true;
    queueRead(std::move(packet));
}

void NXAsyncSocket::readDataToData(const QByteArray& data, double timeout,
                                   std::shared_ptr<QByteArray> buffer, uint64_t offset,
                                   uint64_t maxLength, long tag)
{
    if (data.isEmpty())
        return;
    if (buffer ? offset > uint64_t(buffer->size()) : offset != 0)
        return;
    if (maxLength > 0 && maxLength < uint64_t(data.size()))
        return;
    queueRead(NXAsyncReadPacket::make(std::move(buffer), offset, maxLength, timeout, 0,
                                                  data, tag));
}

void NXAsyncSocket::queueRead(std::shared_ptr<NXAsyncReadPacket> packet)
{
    // Never within a block of the socket queue itself; an idle socket queue takes it on the
    // caller's thread, after what was asked before. The block runs once: the packet moves on.
    socketQueue_->asyncOrRunIdle([self = shared_from_this(), packet = std::move(packet)]() mutable {
        if ((self->flags_ & kSocketStarted) && !(self->flags_ & kForbidReadsWrites)) {
            if (!self->hasCurrentRead_ && self->readQueue_.empty()
                && (self->flags_ & kConnected)) {
                // The common case: the queue would take it at once.
                self->startRead(std::move(packet));
                return;
            }
            self->readQueue_.push_back(std::move(packet));
            self->maybeDequeueRead();
        }
    });
}

void NXAsyncSocket::maybeDequeueRead()
{
    Q_ASSERT_X(isOnSocketQueue(), "NXAsyncSocket", "Must be dispatched on socketQueue");
    if (hasCurrentRead_ || !(flags_ & kConnected))
        return;
    if (!readQueue_.empty()) {
        Packet next = std::move(readQueue_.front());
        readQueue_.erase(readQueue_.begin());
        if (readQueue_.empty())
            readQueue_.shrink_to_fit(); // an idle socket keeps no slot
        startRead(std::move(next));
    } else if (flags_ & kDisconnectAfterReads) {
        if (flags_ & kDisconnectAfterWrites) {
            if (writeQueue_.empty() && !hasCurrentWrite_)
                closeWithError(platform::Error());
        } else {
            closeWithError(platform::Error());
        }
    } else if (flags_ & kSocketSecure) {
        flushSSLBuffers();
        if (preBuffer_.availableBytes() == 0)
            resumeReadSource();
    }
}

void NXAsyncSocket::startRead(Packet packet)
{
    currentRead_ = std::move(packet);
    hasCurrentRead_ = true;
    if (std::holds_alternative<std::shared_ptr<NXAsyncSpecialPacket>>(currentRead_)) {
        flags_ |= kStartingReadTLS;
        maybeStartTLS();
    } else {
        setupReadTimerWithTimeout(packetAs<NXAsyncReadPacket>(currentRead_)->timeout);
        doReadData();
    }
}

bool NXAsyncSocket::readsWithoutMeasuring() const
{
    constexpr uint32_t kMeasured = kReadsPaused | kQueuedTLS | kStartingReadTLS | kStartingWriteTLS
        | kSocketSecure | kSocketHasReadEOF;
    return hasCurrentRead_ && !(flags_ & kMeasured) && (flags_ & kConnected)
        && std::holds_alternative<std::shared_ptr<NXAsyncReadPacket>>(currentRead_);
}

void NXAsyncSocket::doReadData()
{
    // Not an owner: the packet is the current read's until completeCurrentRead ends it, and
    // nothing below looks at it after that.
    NXAsyncReadPacket* const packet = currentReadPacket();
    // While TLS starts, the current read is the start marker.
    if ((!packet && !(flags_ & kStartingReadTLS)) || (flags_ & kReadsPaused)) {
        if (flags_ & kSocketSecure)
            flushSSLBuffers();
        if (socketFDBytesAvailable_ > 0)
            suspendReadSource();
        return;
    }

    uint64_t estimated = socketFDBytesAvailable_;
    if (flags_ & kSocketSecure)
        estimated += sslBufferedBytes();
    if (estimated == 0 && preBuffer_.availableBytes() == 0) {
        waitForReadableBytes();
        return;
    }
    if (flags_ & kStartingReadTLS) {
        if (flags_ & kStartingWriteTLS)
            continueSSLHandshake();
        else
            suspendReadSource();
        return;
    }

    bool done = false;
    bool waiting = false;
    bool socketEOF = flags_ & kSocketHasReadEOF;
    PassFailure error;
    uint64_t totalBytesReadForCurrentRead = 0;
    bool readOnNow = false; // a read filled its guess and more bytes wait

    // Moves pre-buffered bytes into the packet; answers whether the read is then done.
    auto takeFromPreBuffer = [&] {
        uint64_t count;
        bool found = false;
        if (packet->isTermRead())
            count = packet->readLengthForTermWithPreBuffer(preBuffer_, &found);
        else
            count = packet->readLengthForNonTermWithHint(preBuffer_.availableBytes());
        packet->ensureCapacityForAdditionalDataOfLength(count);
        if (count > 0)
            std::memcpy(packet->writePosition(), preBuffer_.readBuffer(), count);
        preBuffer_.didRead(count);
        packet->bytesDone += count;
        totalBytesReadForCurrentRead += count;
        if (packet->readLength > 0)
            return packet->bytesDone == packet->readLength;
        if (packet->isTermRead()) {
            if (!found && packet->maxLength > 0 && packet->bytesDone >= packet->maxLength) {
                if (packet->completesAtMaxLength)
                    return true;
                error = readMaxedOutError();
            }
            return found;
        }
        return packet->maxLength > 0 && packet->bytesDone >= packet->maxLength;
    };

    if (preBuffer_.availableBytes() > 0)
        done = takeFromPreBuffer();

    if (!done && error.isNull() && !socketEOF && estimated > 0) {
        bool readIntoPreBuffer = false;
        bool straightIn = false;
        uint64_t bytesToRead;
        if (packet->isTermRead()) {
            bytesToRead = packet->readLengthForTermWithHint(estimated, &readIntoPreBuffer);
            // A read that begins straight in its own storage saves the copy out of the
            // pre-buffer (its bytes past the terminator go there afterwards).
            if (readIntoPreBuffer && packet->readsStraightIn && packet->bufferOwner
                && packet->bytesDone == 0) {
                readIntoPreBuffer = false;
                straightIn = true;
            }
        } else
            bytesToRead = packet->readLengthForNonTermWithHint(estimated);

        uint8_t* destination;
        if (readIntoPreBuffer) {
            preBuffer_.ensureCapacityForWrite(bytesToRead);
            destination = preBuffer_.writeBuffer();
        } else {
            packet->ensureCapacityForAdditionalDataOfLength(bytesToRead);
            destination = packet->writePosition();
        }

        int64_t bytesRead = 0;
        if (flags_ & kSocketSecure) {
            bytesRead = sslRead(destination, bytesToRead, &waiting, error.out());
            if (bytesRead < 0)
                bytesRead = 0;
            else if (bytesRead == 0 && !waiting && error.isNull())
                socketEOF = true;
            if (socketFDBytesAvailable_ == 0 && error.isNull() && !socketEOF)
                waiting = true; // the next bytes come with the next event
        } else {
            const bool unmeasured = flags_ & kReadLengthUnmeasured;
            flags_ &= ~kReadLengthUnmeasured;
            const ssize_t result = ::read(connectedFD(), destination, size_t(bytesToRead));
            // A short or would-block read leaves the socket empty: the next wait for bytes
            // needs no fresh look at it.
            if (readSource_)
                readSource_->setDrained(result < 0 ? errno == EWOULDBLOCK || errno == EAGAIN
                                                   : uint64_t(result) < bytesToRead && result > 0);
            if (result < 0) {
                if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR)
                    waiting = true;
                else if (unmeasured)
                    socketEOF = true; // a reset peer ends the stream, as an unreadable event does
                else
                    error = errnoErrorWithReason(QStringLiteral("Error in read() function"));
                socketFDBytesAvailable_ = 0;
            } else if (result == 0) {
                socketEOF = true;
                socketFDBytesAvailable_ = 0;
            } else {
                bytesRead = result;
                if (uint64_t(result) < bytesToRead)
                    socketFDBytesAvailable_ = 0;
                else if (unmeasured)
                    socketFDBytesAvailable_ = platform::ReadinessSource::readableBytes(
                        connectedFD());
                else
                    socketFDBytesAvailable_ -= std::min<uint64_t>(socketFDBytesAvailable_,
                                                                  uint64_t(result));
                if (socketFDBytesAvailable_ == 0)
                    waiting = true;
                else
                    readOnNow = unmeasured;
            }
        }

        if (bytesRead > 0) {
            if (packet->readLength > 0) {
                packet->bytesDone += uint64_t(bytesRead);
                totalBytesReadForCurrentRead += uint64_t(bytesRead);
                done = packet->bytesDone == packet->readLength;
            } else if (packet->isTermRead()) {
                if (readIntoPreBuffer) {
                    preBuffer_.didWrite(uint64_t(bytesRead));
                    done = takeFromPreBuffer();
                } else {
                    const int64_t overflow = packet->searchForTermAfterPreBuffering(bytesRead);
                    if (overflow > 0) {
                        // Bytes past the terminator wait in the pre-buffer for the next read.
                        const uint64_t kept = uint64_t(bytesRead - overflow);
                        preBuffer_.ensureCapacityForWrite(uint64_t(overflow));
                        std::memcpy(preBuffer_.writeBuffer(), packet->writePosition() + kept,
                                    size_t(overflow));
                        preBuffer_.didWrite(uint64_t(overflow));
                        packet->bytesDone += kept;
                        totalBytesReadForCurrentRead += kept;
                        done = true;
                    } else {
                        packet->bytesDone += uint64_t(bytesRead);
                        totalBytesReadForCurrentRead += uint64_t(bytesRead);
                        done = overflow == 0;
                    }
                }
                if (!done && error.isNull() && packet->maxLength > 0
                    && packet->bytesDone >= packet->maxLength) {
                    if (packet->completesAtMaxLength)
                        done = true;
                    else
                        error = readMaxedOutError();
                }
            } else {
                if (readIntoPreBuffer) {
                    preBuffer_.didWrite(uint64_t(bytesRead));
                    packet->ensureCapacityForAdditionalDataOfLength(uint64_t(bytesRead));
                    std::memcpy(packet->writePosition(), preBuffer_.readBuffer(),
                                size_t(bytesRead));
                    preBuffer_.didRead(uint64_t(bytesRead));
                }
                packet->bytesDone += uint64_t(bytesRead);
                totalBytesReadForCurrentRead += uint64_t(bytesRead);
                done = true;
            }
        }
        // A straight read that found nothing gives its storage back: a read waiting for bytes
        // holds none.
        if (straightIn && packet->bytesDone == 0)
            platform::SpareBytes::giveBack(*packet->buffer);
    }

    if (!done && !packet->isTermRead() && packet->readLength == 0
        && totalBytesReadForCurrentRead > 0)
        done = true;

    if (socketEOF)
        flags_ |= kSocketHasReadEOF;

    if (done) {
        completeCurrentRead();
        if (error.isNull() && (!socketEOF || preBuffer_.availableBytes() > 0))
            maybeDequeueRead();
    } else if (totalBytesReadForCurrentRead > 0) {
        const long tag = packet->tag;
        notifyDelegate([total = totalBytesReadForCurrentRead, tag](NXAsyncSocketDelegate& d,
                                                                   NXAsyncSocket* s) {
            d.didReadPartialDataOfLength(s, total, tag);
        });
    }

    if (!error.isNull())
        closeWithError(error);
    else if (socketEOF)
        doReadEOF();
    else if (waiting)
        waitForReadableBytes();
    else if (readOnNow && !done && hasCurrentRead_)
        doReadData(); // the rest in one read, now that its length is known
    if (error.isNull() && !socketEOF && hasCurrentRead_ && (flags_ & kSocketSecure)
        && sslBufferedBytes() > 0 && socketFDBytesAvailable_ == 0) {
        // Bytes held inside the TLS layer raise no event of their own.
        auto self = shared_from_this();
        socketQueue_->async([self] {
            if (self->hasCurrentRead_)
                self->doReadData();
        });
    }
}

void NXAsyncSocket::doReadEOF()
{
    flags_ |= kSocketHasReadEOF;
    if (flags_ & kSocketSecure)
        flushSSLBuffers();

    bool shouldDisconnect = false;
    platform::Error error;
    if ((flags_ & kStartingReadTLS) || (flags_ & kStartingWriteTLS)) {
        shouldDisconnect = true;
        error = sslError(-9806); // closed abort
    } else if (flags_ & kReadStreamClosed) {
        shouldDisconnect = false;
    } else if (preBuffer_.availableBytes() > 0) {
        shouldDisconnect = false;
    } else if (config_ & kAllowHalfDuplexConnection) {
        pollfd poller {connectedFD(), POLLOUT, 0};
        ::poll(&poller, 1, 0);
        if (poller.revents & POLLOUT) {
            flags_ |= kReadStreamClosed;
            notifyDelegate([](NXAsyncSocketDelegate& d, NXAsyncSocket* s) {
                d.socketDidCloseReadStream(s);
            });
        } else {
            shouldDisconnect = true;
        }
    } else {
        shouldDisconnect = true;
    }

    if (!shouldDisconnect) {
        suspendReadSource();
        return;
    }
    if (error.isNull()) {
        if (sslErrCode_ != 0 && sslErrCode_ != -9805) // not closed-graceful
            error = sslError(sslErrCode_);
        else
            error = connectionClosedError();
    }
    closeWithError(error);
}

void NXAsyncSocket::completeCurrentRead()
{
    auto* current = std::get_if<std::shared_ptr<NXAsyncReadPacket>>(&currentRead_);
    Q_ASSERT_X(current && *current, "NXAsyncSocket",
               "Trying to complete current read when there is no current read.");
    NXAsyncReadPacket* packet = current->get();
    QByteArray result;
    if (packet->bufferOwner) {
        // The packet's own storage goes to the delegate: the packet is done with it.
        platform::SpareBytes::resizeWithinRoom(*packet->buffer, qsizetype(packet->bytesDone));
        result = std::move(*packet->buffer);
    } else {
        const uint64_t length = uint64_t(packet->buffer->size());
        const uint64_t needed = packet->startOffset + packet->bytesDone;
        if (length > packet->originalBufferLength)
            packet->buffer->resize(qsizetype(std::max(packet->originalBufferLength, needed)));
        // A view of the caller's buffer: valid while the caller keeps it unchanged.
        result = QByteArray::fromRawData(packet->buffer->constData() + packet->startOffset,
                                         qsizetype(packet->bytesDone));
    }
    const long tag = packet->tag;
    auto keepBuffer = packet->bufferOwner ? nullptr : packet->buffer;
    notifyDelegate([result = std::move(result), tag, keepBuffer = std::move(keepBuffer)](
                       NXAsyncSocketDelegate& d, NXAsyncSocket* s) {
        d.didReadData(s, result, tag);
    });
    auto done = std::move(*current);
    endCurrentRead();
    NXAsyncReadPacket::recycle(std::move(done));
}

void NXAsyncSocket::endCurrentRead()
{
    readDeadline_.active = false;
    currentRead_ = Packet();
    hasCurrentRead_ = false;
}

void NXAsyncSocket::waitForReadableBytes()
{
    if (preBuffer_.availableBytes() == 0)
        preBuffer_.release();
    resumeReadSource();
}

void NXAsyncSocket::setupReadTimerWithTimeout(double timeout)
{
    startDeadline(true, timeout);
}

void NXAsyncSocket::doReadTimeout() { askTimeoutExtension(true); }

void NXAsyncSocket::doReadTimeoutWithExtension(double extension)
{
    applyTimeoutExtension(true, extension);
}

namespace {

std::chrono::steady_clock::duration secondsToDuration(double seconds)
{
    // Beyond 30 years: never in practice, and no overflow.
    seconds = std::clamp(seconds, 0.0, 1e9);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace

// The wake-ups of every socket's time-outs in time order, under one timer on a queue of its own.
class NXAsyncSocket::DeadlineList {
public:
    using Clock = std::chrono::steady_clock;

    static DeadlineList& instance()
    {
        // Never destroyed: sockets may still leave the list while the process ends.
        static DeadlineList* list = new DeadlineList;
        return *list;
    }

    // Enters `owner` for its due time unless it is listed for that time or earlier.
    void enter(Deadline& owner)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner.listed) {
            if (owner.armedFor <= owner.due)
                return; // it comes first and enters the rest
            heap_[owner.place].at = owner.due;
            siftUp(owner.place);
        } else {
            owner.listed = true;
            owner.place = uint32_t(heap_.size());
            heap_.push_back({owner.due, &owner});
            siftUp(owner.place);
        }
        owner.armedFor = owner.due;
        if (heap_.front().owner == &owner && (!armed_ || owner.due < armedAt_))
            arm(owner.due);
    }

    void leave(Deadline& owner)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner.listed)
            remove(owner.place);
    }

    bool isListed(const Deadline& owner)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return owner.listed;
    }

private:
    DeadlineList()
        : queue_(platform::SerialQueue::create(QStringLiteral("NXAsyncSocket.deadlines")))
        , timer_(platform::TimerSource::create(queue_))
    {
        timer_->setEventHandler([this] { wake(); });
        timer_->resume();
    }

    // Called with the mutex held.
    void arm(Clock::time_point at)
    {
        armed_ = true;
        armedAt_ = at;
        timer_->schedule(
            std::chrono::duration<double>(std::max(at - Clock::now(), Clock::duration::zero()))
                .count());
    }

    void wake()
    {
        std::vector<std::pair<std::shared_ptr<NXAsyncSocket>, bool>> due;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            armed_ = false;
            const auto now = Clock::now();
            while (!heap_.empty() && heap_.front().at <= now) {
                Deadline& owner = *heap_.front().owner;
                remove(0);
                // Null once the socket is going: its close leaves the list after this.
                if (auto socket = owner.socket->weak_from_this().lock())
                    due.emplace_back(std::move(socket), owner.read);
            }
            if (!heap_.empty())
                arm(heap_.front().at);
        }
        for (auto& [socket, read] : due)
            socket->socketQueue_->async(
                [socket = socket, read = read] { socket->deadlineFired(read); });
    }

    // A binary heap, earliest first; each listed owner knows its place, so that it leaves or
    // moves without a search and an entry costs no allocation of its own.
    struct Entry {
        Clock::time_point at;
        Deadline* owner;
    };

    // The helpers below are called with the mutex held.
    void put(uint32_t place, Entry entry)
    {
        heap_[place] = entry;
        entry.owner->place = place;
    }
    void siftUp(uint32_t place)
    {
        const Entry entry = heap_[place];
        while (place > 0) {
            const uint32_t parent = (place - 1) / 2;
            if (!(entry.at < heap_[parent].at))
                break;
            put(place, heap_[parent]);
            place = parent;
        }
        put(place, entry);
    }
    void siftDown(uint32_t place)
    {
        const Entry entry = heap_[place];
        const auto size = uint32_t(heap_.size());
        for (;;) {
            uint32_t child = 2 * place + 1;
            if (child >= size)
                break;
            if (child + 1 < size && heap_[child + 1].at < heap_[child].at)
                ++child;
            if (!(heap_[child].at < entry.at))
                break;
            put(place, heap_[child]);
            place = child;
        }
        put(place, entry);
    }
    void remove(uint32_t place)
    {
        heap_[place].owner->listed = false;
        const Entry last = heap_.back();
        heap_.pop_back();
        if (place == heap_.size())
            return;
        put(place, last);
        siftDown(place);
        siftUp(last.owner->place);
    }

    std::mutex mutex_;
    std::vector<Entry> heap_;
    std::shared_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<platform::TimerSource> timer_;
    Clock::time_point armedAt_;
    bool armed_ = false;
};

void NXAsyncSocket::startDeadline(bool read, double timeout)
{
    Deadline& deadline = read ? readDeadline_ : writeDeadline_;
    if (timeout < 0) {
        deadline.active = false;
        return;
    }
    deadline.due = std::chrono::steady_clock::now() + secondsToDuration(timeout);
    deadline.active = true;
    armDeadline(read);
}

void NXAsyncSocket::armDeadline(bool read)
{
    Deadline& deadline = read ? readDeadline_ : writeDeadline_;
    // Listed for this time or earlier: its wake-up enters the rest (as the list itself would
    // decide, without its lock). Should the list have taken it out meanwhile, the wake-up that
    // did is on its way to deadlineFired, which enters it again if still needed.
    if (deadline.entered && deadline.enteredFor <= deadline.due)
        return;
    deadline.entered = true;
    deadline.enteredFor = deadline.due;
    DeadlineList::instance().enter(deadline);
}

void NXAsyncSocket::deadlineFired(bool read)
{
    Deadline& deadline = read ? readDeadline_ : writeDeadline_;
    // The list took it out to call this, and it may have been entered again since: learn which,
    // so that armDeadline's shortcut holds again.
    deadline.entered = DeadlineList::instance().isListed(deadline);
    if (!deadline.active)
        return;
    if (std::chrono::steady_clock::now() < deadline.due) {
        armDeadline(read);
        return;
    }
    deadline.active = false;
    if (read)
        doReadTimeout();
    else
        doWriteTimeout();
}

void NXAsyncSocket::cancelDeadline(Deadline& deadline)
{
    // Never entered since it last left: not listed, no need to take the list's lock.
    if (deadline.entered) {
        DeadlineList::instance().leave(deadline);
        deadline.entered = false;
    }
    deadline.active = false;
}

namespace {

// The tag, accumulated time-out and progress of a read or write packet.
struct PacketTimes {
    std::shared_ptr<void> packet;
    long tag = 0;
    double elapsed = 0;
    uint64_t done = 0;
};

template<class T>
PacketTimes timesOf(const std::shared_ptr<T>& packet)
{
    if (!packet)
        return PacketTimes();
    return PacketTimes{packet, packet->tag, packet->timeout, packet->bytesDone};
}

const void* packetPointer(const std::variant<std::shared_ptr<NXAsyncReadPacket>,
                                             std::shared_ptr<NXAsyncWritePacket>,
                                             std::shared_ptr<NXAsyncSpecialPacket>>& packet)
{
    return std::visit([](const auto& value) -> const void* { return value.get(); }, packet);
}

} // namespace

void NXAsyncSocket::askTimeoutExtension(bool read)
{
    flags_ |= read ? kReadsPaused : kWritesPaused;
    const PacketTimes times = read ? timesOf(packetAs<NXAsyncReadPacket>(currentRead_))
                                   : timesOf(packetAs<NXAsyncWritePacket>(currentWrite_));
    std::shared_ptr<NXAsyncSocketDelegate> delegate = delegate_.lock();
    if (!times.packet || !delegateQueue_ || !delegate) {
        applyTimeoutExtension(read, 0.0);
        return;
    }
    auto self = shared_from_this();
    delegateQueue_->async([self, delegate, times, read] {
        const double extension =
            read ? delegate->shouldTimeoutReadWithTag(self.get(), times.tag, times.elapsed,
                                                      times.done)
                 : delegate->shouldTimeoutWriteWithTag(self.get(), times.tag, times.elapsed,
                                                       times.done);
        // The answer counts only while the packet it was asked for is still current.
        self->socketQueue_->async([self, packet = times.packet, extension, read] {
            if (packet.get() == packetPointer(read ? self->currentRead_ : self->currentWrite_))
                self->applyTimeoutExtension(read, extension);
        });
    });
}

void NXAsyncSocket::applyTimeoutExtension(bool read, double extension)
{
    if (read) {
        auto packet = packetAs<NXAsyncReadPacket>(currentRead_);
        if (!packet)
            return;
        if (extension <= 0.0) {
            closeWithError(readTimeoutError());
            return;
        }
        packet->timeout += extension;
        startDeadline(true, extension);
        flags_ &= ~kReadsPaused;
        doReadData();
    } else {
        auto packet = packetAs<NXAsyncWritePacket>(currentWrite_);
        if (!packet)
            return;
        if (extension <= 0.0) {
            closeWithError(writeTimeoutError());
            return;
        }
        packet->timeout += extension;
        startDeadline(false, extension);
        flags_ &= ~kWritesPaused;
        doWriteData();
    }
}

// ----- Writing ----------------------------------------------------------------------------------

void NXAsyncSocket::writeData(const QByteArray& data, double timeout, long tag)
{
    writeData(QByteArray(data), timeout, tag);
}

void NXAsyncSocket::writeData(QByteArray&& data, double timeout, long tag)
{
    if (data.isEmpty())
        return;
    // The block runs once: the packet moves on.
    socketQueue_->asyncOrRunIdle([self = shared_from_this(),
                                  packet = NXAsyncWritePacket::make(std::move(data), timeout,
                                                                    tag)]() mutable {
        if ((self->flags_ & kSocketStarted) && !(self->flags_ & kForbidReadsWrites)) {
            if (!self->hasCurrentWrite_ && self->writeQueue_.empty()
                && (self->flags_ & kConnected)) {
                // The common case: the queue would take it at once.
                self->startWrite(std::move(packet));
                return;
            }
            self->writeQueue_.push_back(std::move(packet));
            self->maybeDequeueWrite();
        }
    });
}

void NXAsyncSocket::maybeDequeueWrite()
{
    Q_ASSERT_X(isOnSocketQueue(), "NXAsyncSocket", "Must be dispatched on socketQueue");
    if (hasCurrentWrite_ || !(flags_ & kConnected))
        return;
    if (!writeQueue_.empty()) {
        Packet next = std::move(writeQueue_.front());
        writeQueue_.erase(writeQueue_.begin());
        if (writeQueue_.empty())
            writeQueue_.shrink_to_fit(); // an idle socket keeps no slot
        startWrite(std::move(next));
    } else if (flags_ & kDisconnectAfterWrites) {
        if (flags_ & kDisconnectAfterReads) {
            if (readQueue_.empty() && !hasCurrentRead_)
                closeWithError(platform::Error());
        } else {
            closeWithError(platform::Error());
        }
    }
}

void NXAsyncSocket::startWrite(Packet packet)
{
    currentWrite_ = std::move(packet);
    hasCurrentWrite_ = true;
    if (std::holds_alternative<std::shared_ptr<NXAsyncSpecialPacket>>(currentWrite_)) {
        flags_ |= kStartingWriteTLS;
        maybeStartTLS();
    } else {
        // The time-out begins only if the write has to wait: most writes leave at once and then
        // cost no entry in the deadline list (nor a look at the clock). A write that completes
        // ends the deferral, and with it any write it starts in turn.
        writeDeadline_.active = false;
        flags_ |= kWriteDeadlineDeferred;
        doWriteData();
        if (flags_ & kWriteDeadlineDeferred) {
            flags_ &= ~kWriteDeadlineDeferred;
            if (auto waiting = packetAs<NXAsyncWritePacket>(currentWrite_))
                setupWriteTimerWithTimeout(waiting->timeout);
        }
    }
}

void NXAsyncSocket::doWriteData()
{
    // Not an owner: the packet is the current write's until completeCurrentWrite ends it, and
    // nothing below looks at it after that.
    NXAsyncWritePacket* const packet = currentWritePacket();
    if ((!packet && !(flags_ & kStartingWriteTLS)) || (flags_ & kWritesPaused)) {
        if (flags_ & kSocketCanAcceptBytes)
            suspendWriteSource();
        return;
    }
    if (!(flags_ & kSocketCanAcceptBytes)) {
        resumeWriteSource();
        return;
    }
    if (flags_ & kStartingWriteTLS) {
        if (flags_ & kStartingReadTLS)
            continueSSLHandshake();
        else
            suspendWriteSource();
        return;
    }

    bool waiting = false;
    PassFailure error;
    uint64_t bytesWritten = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(packet->buffer.constData());
    const uint64_t length = uint64_t(packet->buffer.size());
    const uint64_t toWrite = length - packet->bytesDone;
    if (flags_ & kSocketSecure) {
        const int64_t result = sslWrite(data + packet->bytesDone, toWrite, &waiting, error.out());
        if (result > 0)
            bytesWritten = uint64_t(result);
    } else {
        // No per-socket option against SIGPIPE exists here, so every send says so itself.
        const ssize_t result = ::send(connectedFD(), data + packet->bytesDone, size_t(toWrite),
                                      MSG_NOSIGNAL);
        if (result < 0) {
            if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR)
                waiting = true;
            else
                error = errnoErrorWithReason(QStringLiteral("Error in write() function"));
        } else {
            bytesWritten = uint64_t(result);
        }
    }

    if (waiting) {
        flags_ &= ~kSocketCanAcceptBytes;
        resumeWriteSource();
    }
    bool done = false;
    if (bytesWritten > 0) {
        packet->bytesDone += bytesWritten;
        done = packet->bytesDone == length;
    }
    if (done) {
        completeCurrentWrite();
        if (error.isNull())
            maybeDequeueWrite();
    } else {
        if (!waiting && error.isNull()) {
            flags_ &= ~kSocketCanAcceptBytes;
            resumeWriteSource();
        }
        if (bytesWritten > 0) {
            const long tag = packet->tag;
            notifyDelegate([bytesWritten, tag](NXAsyncSocketDelegate& d, NXAsyncSocket* s) {
                d.didWritePartialDataOfLength(s, bytesWritten, tag);
            });
        }
    }
    if (!error.isNull())
        closeWithError(error);
}

void NXAsyncSocket::completeCurrentWrite()
{
    auto* current = std::get_if<std::shared_ptr<NXAsyncWritePacket>>(&currentWrite_);
    Q_ASSERT_X(current && *current, "NXAsyncSocket",
               "Trying to complete current write when there is no current write.");
    const long tag = (*current)->tag;
    notifyDelegate(
        [tag](NXAsyncSocketDelegate& d, NXAsyncSocket* s) { d.didWriteDataWithTag(s, tag); });
    auto done = std::move(*current);
    endCurrentWrite();
    NXAsyncWritePacket::recycle(std::move(done));
}

void NXAsyncSocket::endCurrentWrite()
{
    flags_ &= ~kWriteDeadlineDeferred;
    if (writeQueue_.empty())
        cancelDeadline(writeDeadline_); // a connection waiting for its next request keeps none
    else
        writeDeadline_.active = false;
    currentWrite_ = Packet();
    hasCurrentWrite_ = false;
}

void NXAsyncSocket::setupWriteTimerWithTimeout(double timeout)
{
    startDeadline(false, timeout);
}

void NXAsyncSocket::doWriteTimeout() { askTimeoutExtension(false); }

void NXAsyncSocket::doWriteTimeoutWithExtension(double extension)
{
    applyTimeoutExtension(false, extension);
}

// ----- Disconnecting ----------------------------------------------------------------------------

void NXAsyncSocket::startTLS(const QVariantMap& settings)
{
    auto packet = std::make_shared<NXAsyncSpecialPacket>(settings);
    auto self = shared_from_this();
    socketQueue_->asyncOrRunIdle([self, packet] {
        if ((self->flags_ & kSocketStarted) && !(self->flags_ & kQueuedTLS)
            && !(self->flags_ & kForbidReadsWrites)) {
            self->readQueue_.push_back(packet);
            self->writeQueue_.push_back(packet);
            self->flags_ |= kQueuedTLS;
            self->maybeDequeueRead();
            self->maybeDequeueWrite();
        }
    });
}

void NXAsyncSocket::disconnect()
{
    if (isOnSocketQueue()) {
        if (flags_ & kSocketStarted)
            closeWithError(platform::Error());
        return;
    }
    const auto close = [this] {
        if (flags_ & kSocketStarted)
            closeWithError(platform::Error());
    };
    if (!platform::Queue::current()) {
        // A thread outside the pool may wait: the close is done when this returns.
        socketQueue_->sync(close);
        return;
    }
    // A block of a queue never waits for the socket queue: owners disconnect from their
    // destructors and from their own queues, and a wait there could hold every pool thread while
    // the queues waited for run only on those threads. What is asked for afterwards queues
    // behind the close; an idle socket queue closes at once.
    auto self = shared_from_this();
    socketQueue_->asyncOrRunIdle([self] {
        if (self->flags_ & kSocketStarted)
            self->closeWithError(platform::Error());
    });
}

void NXAsyncSocket::closeWriteStream()
{
    auto self = shared_from_this();
    socketQueue_->asyncOrRunIdle([self] {
        const int fd = self->connectedFD();
        // A TLS stream ends with its own closing message, so only a plain one is half-closed.
        if ((self->flags_ & kSocketStarted) && !(self->flags_ & kSocketSecure) && fd != -1
            && !self->hasCurrentWrite_ && self->writeQueue_.empty())
            ::shutdown(fd, SHUT_WR);
    });
}

void NXAsyncSocket::disconnectAfterReading()
{
    auto self = shared_from_this();
    socketQueue_->asyncOrRunIdle([self] {
        if (self->flags_ & kSocketStarted) {
            self->flags_ |= kForbidReadsWrites | kDisconnectAfterReads;
            self->maybeClose();
        }
    });
}

void NXAsyncSocket::disconnectAfterWriting()
{
    auto self = shared_from_this();
    socketQueue_->asyncOrRunIdle([self] {
        if (self->flags_ & kSocketStarted) {
            self->flags_ |= kForbidReadsWrites | kDisconnectAfterWrites;
            self->maybeClose();
        }
    });
}

void NXAsyncSocket::disconnectAfterReadingAndWriting()
{
    auto self = shared_from_this();
    socketQueue_->asyncOrRunIdle([self] {
        if (self->flags_ & kSocketStarted) {
            self->flags_ |= kForbidReadsWrites | kDisconnectAfterReads | kDisconnectAfterWrites;
            self->maybeClose();
        }
    });
}

void NXAsyncSocket::maybeClose()
{
    bool shouldClose = false;
    if (flags_ & kDisconnectAfterReads) {
        if (readQueue_.empty() && !hasCurrentRead_) {
            shouldClose = !(flags_ & kDisconnectAfterWrites)
                          || (writeQueue_.empty() && !hasCurrentWrite_);
        }
    } else if (flags_ & kDisconnectAfterWrites) {
        shouldClose = writeQueue_.empty() && !hasCurrentWrite_;
    }
    if (shouldClose)
        closeWithError(platform::Error());
}

void NXAsyncSocket::endConnectTimeout()
{
    ++connectIndex_;
    if (!extras_)
        return;
    if (extras_->connectTimer_) {
        extras_->connectTimer_->cancel();
        extras_->connectTimer_.reset();
    }
    extras_->connectInterface4_.clear();
    extras_->connectInterface6_.clear();
}

NXAsyncSocket::Extras& NXAsyncSocket::extras()
{
    if (!extras_)
        extras_ = std::make_unique<Extras>();
    return *extras_;
}

void NXAsyncSocket::closeWithError(const platform::Error& error)
{
    Q_ASSERT_X(isOnSocketQueue(), "NXAsyncSocket", "Must be dispatched on socketQueue");
    closeSocket(error, true);
}

bool NXAsyncSocket::isClosed() const
{
    return !extras_ && !readSource_ && !writeSource_ && !connectedDescriptor_ && socket4FD_ == -1
        && socket6FD_ == -1 && !hasCurrentRead_ && !hasCurrentWrite_ && !readDeadline_.entered
        && !writeDeadline_.entered;
}

void NXAsyncSocket::closeSocket(const platform::Error& error, bool notify)
{
    endConnectTimeout();
    if (hasCurrentRead_)
        endCurrentRead();
    if (hasCurrentWrite_)
        endCurrentWrite();
    cancelDeadline(readDeadline_);
    cancelDeadline(writeDeadline_);
    readQueue_.clear();
    writeQueue_.clear();
    preBuffer_.reset();
    preBuffer_.release();
    sslErrCode_ = 0;
    closeSSL();
    // Most sockets (every accepted one) never made their rarely used parts: nothing to undo there.
    Extras* const x = extras_.get();
    if (x) {
        x->sslPreBuffer_.reset();
        x->sslPreBuffer_.release();
        if (x->acceptRetryTimer_) {
            x->acceptRetryTimer_->cancel();
            x->acceptRetryTimer_.reset();
        }
        x->connectDescriptor_.reset();
        x->connectSourceOwnsFD_.reset();
    }
    connectedDescriptor_.reset();
    if (x)
        x->connectHost_.clear();
    std::shared_ptr<platform::ReadinessSource>* const sources[] = {
        x ? &x->accept4Source_ : nullptr, x ? &x->accept6Source_ : nullptr, &readSource_,
        &writeSource_, x ? &x->connectSource_ : nullptr};
    const bool anySource = std::any_of(std::begin(sources), std::end(sources),
                                       [](const auto* source) { return source && *source; });
    if (!anySource) {
        if (socket4FD_ != -1)
            ::close(socket4FD_);
        if (socket6FD_ != -1)
            ::close(socket6FD_);
    } else {
        // Cancel handlers, or the connected descriptor once its last source is cancelled, close
        // the descriptors (whether or not a source is suspended).
        for (auto* source : sources) {
            if (source && *source) {
                (*source)->cancel();
                source->reset();
            }
        }
    }
    socket4FD_ = -1;
    socket6FD_ = -1;

    const bool wasStarted = flags_ & kSocketStarted;
    socketFDBytesAvailable_ = 0;
    flags_ = 0;
    if (wasStarted && notify) {
        // An orderly close (no error) carries nothing, so its call fits a block in place.
        const bool orderly = error.isNull() && error.code() == 0
            && error.localizedDescription().isEmpty() && error.localizedFailureReason().isEmpty()
            && error.localizedRecoverySuggestion().isEmpty() && !error.underlyingError();
        auto failure = orderly ? nullptr : std::make_shared<const platform::Error>(error);
        notifyDelegate([failure = std::move(failure)](NXAsyncSocketDelegate& d, NXAsyncSocket* s) {
            d.socketDidDisconnect(s, failure ? *failure : platform::Error());
        });
    }
}
