// The accessors of NXAsyncSocket, its error values, and the class operations on socket addresses
// and interfaces.
#include "network/NXAsyncReadPacket.h"
#include "network/NXAsyncSocket.h"
#include "network/NXAsyncWritePacket.h"

#include "values/EXLocalizable.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// Gives other code a consistent view of an NXAsyncSocket and holds helpers that need no instance.
// Public getters run their read through onSocketQueueSync, since flags, descriptors and current
// packets belong to the socket queue; the configuration and user data setters go through
// setOnQueue and do not wait. The family-specific host and port getters read the descriptors
// directly, so the combined getters wrap them. Addresses travel as raw sockaddr bytes, which
// getHost decodes for all of them. The connect code builds its failures with the error functions
// and finds its local address with getInterfaceAddress.
const QString& NXAsyncSocket::errorDomain()
{
    static const QString domain = QStringLiteral("NXAsyncSocketErrorDomain");
    return domain;
}

// ----- Configuration ----------------------------------------------------------------------------

namespace {

// Sets or clears configuration bits on the socket queue, asynchronously off it.
template<class Apply>
void setOnQueue(NXAsyncSocket& socket, const std::shared_ptr<NXAsyncSocket>& self, Apply apply)
{
    // Off the queue the caller does not wait, and `self` is captured to keep the socket alive
    // until the block has run, as `apply` holds only a plain `this`. On the queue the change takes
    // effect before the setter returns.
    if (socket.isOnSocketQueue())
        apply();
    else
        socket.socketQueue()->async([self, apply] { apply(); });
}

} // namespace

// Answers whether the bit is clear, because the bits record departures from the default: a config_
// of 0 means both families enabled, IPv4 preferred and automatic disconnecting on.
bool NXAsyncSocket::configBitClear(uint16_t bit) const
{
    bool result = false;
    onSocketQueueSync([&] { result = !(config_ & bit); });
    return result;
}

void NXAsyncSocket::setConfigBit(uint16_t bit, bool set)
{
    setOnQueue(*this, shared_from_this(), [this, bit, set] {
        // The operators promote to int, hence the casts back to the 16 bits of config_.
        config_ = set ? uint16_t(config_ | bit) : uint16_t(config_ & ~bit);
    });
}

bool NXAsyncSocket::isIPv4Enabled() const { return configBitClear(kIPv4Disabled); }
// The flag is inverted on the way in, as configBitClear inverts it on the way out: enabling IPv4
// clears kIPv4Disabled.
void NXAsyncSocket::setIPv4Enabled(bool flag) { setConfigBit(kIPv4Disabled, !flag); }
bool NXAsyncSocket::isIPv6Enabled() const { return configBitClear(kIPv6Disabled); }
void NXAsyncSocket::setIPv6Enabled(bool flag) { setConfigBit(kIPv6Disabled, !flag); }
bool NXAsyncSocket::isIPv4PreferredOverIPv6() const { return configBitClear(kPreferIPv6); }
void NXAsyncSocket::setPreferIPv4OverIPv6(bool flag) { setConfigBit(kPreferIPv6, !flag); }

bool NXAsyncSocket::autoDisconnectOnClosedReadStream() const
{
    return configBitClear(kAllowHalfDuplexConnection);
}

void NXAsyncSocket::setAutoDisconnectOnClosedReadStream(bool flag)
{
    setConfigBit(kAllowHalfDuplexConnection, !flag);
}

std::shared_ptr<void> NXAsyncSocket::userData() const
{
    std::shared_ptr<void> result;
    onSocketQueueSync([&] {
        // Reads extras_ directly, so that asking for user data on a socket without extras gives
        // null and does not go through extras().
        if (extras_)
            result = extras_->userData_;
    });
    return result;
}

void NXAsyncSocket::setUserData(std::shared_ptr<void> data)
{
    setOnQueue(*this, shared_from_this(), [this, data] {
        // Clearing user data on a socket that has no extras needs no work; extras() is called only
        // when there is something to store or an old value to replace.
        if (extras_ || data)
            extras().userData_ = data;
    });
}

// ----- State and addresses ----------------------------------------------------------------------

bool NXAsyncSocket::isDisconnected() const
{
    bool result = false;
    onSocketQueueSync([&] { result = !(flags_ & kSocketStarted); });
    return result;
}

// False while an attempt is under way, when isDisconnected is false as well: kSocketStarted is set
// at the start, kConnected only in didConnect. The two are therefore not opposites.
bool NXAsyncSocket::isConnected() const
{
    bool result = false;
    onSocketQueueSync([&] { result = flags_ & kConnected; });
    return result;
}

bool NXAsyncSocket::isSecure() const
{
    bool result = false;
    onSocketQueueSync([&] { result = flags_ & kSocketSecure; });
    return result;
}

bool NXAsyncSocket::isIPv4() const
{
    bool result = false;
    // Depends on the descriptor and not on the connection, so it can be true while a connect is
    // still in progress.
    onSocketQueueSync([&] { result = socket4FD_ != -1; });
    return result;
}

bool NXAsyncSocket::isIPv6() const
{
    bool result = false;
    onSocketQueueSync([&] { result = socket6FD_ != -1; });
    return result;
}

namespace {

// Returns the peer's address or the local one as sockaddr bytes. The result is empty for a
// descriptor of -1 or when the system call fails, for instance getpeername before the connection
// is made; hosts then decode to a null string and ports to 0.
QByteArray addressOf(int fd, bool peer)
{
    if (fd == -1)
        return QByteArray();
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    const int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                            : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (result == -1)
        return QByteArray();
    // The length is the one the system reported, not that of sockaddr_storage, so the bytes have
    // the exact size that connectToAddress demands.
    return QByteArray(reinterpret_cast<const char*>(&address), qsizetype(length));
}

} // namespace

// This and the other getters for one family do not switch queues. They read the descriptor where
// they are called, so use them on the socket queue, as didConnect and the combined getters do.
QString NXAsyncSocket::connectedHost4() const
{
    return hostFromAddress(addressOf(socket4FD_, true));
}
QString NXAsyncSocket::connectedHost6() const
{
    return hostFromAddress(addressOf(socket6FD_, true));
}
uint16_t NXAsyncSocket::connectedPort4() const
{
    return portFromAddress(addressOf(socket4FD_, true));
}
uint16_t NXAsyncSocket::connectedPort6() const
{
    return portFromAddress(addressOf(socket6FD_, true));
}
QString NXAsyncSocket::localHost4() const { return hostFromAddress(addressOf(socket4FD_, false)); }
QString NXAsyncSocket::localHost6() const { return hostFromAddress(addressOf(socket6FD_, false)); }
uint16_t NXAsyncSocket::localPort4() const { return portFromAddress(addressOf(socket4FD_, false)); }
uint16_t NXAsyncSocket::localPort6() const { return portFromAddress(addressOf(socket6FD_, false)); }

QString NXAsyncSocket::connectedHost() const
{
    QString result;
    onSocketQueueSync([&] { result = socket4FD_ != -1 ? connectedHost4() : connectedHost6(); });
    return result;
}

uint16_t NXAsyncSocket::connectedPort() const
{
    uint16_t result = 0;
    onSocketQueueSync([&] { result = socket4FD_ != -1 ? connectedPort4() : connectedPort6(); });
    return result;
}

QString NXAsyncSocket::localHost() const
{
    QString result;
    onSocketQueueSync([&] { result = socket4FD_ != -1 ? localHost4() : localHost6(); });
    return result;
}

uint16_t NXAsyncSocket::localPort() const
{
    uint16_t result = 0;
    onSocketQueueSync([&] { result = socket4FD_ != -1 ? localPort4() : localPort6(); });
    return result;
}

QByteArray NXAsyncSocket::connectedAddress() const
{
    QByteArray result;
    onSocketQueueSync([&] {
        // IPv6 comes first here, whereas the host and port getters try IPv4 first. The order
        // matters only if both descriptors are open. With neither open, -1 is passed on and the
        // result is empty.
        result = addressOf(socket6FD_ != -1 ? socket6FD_ : socket4FD_, true);
    });
    return result;
}

QByteArray NXAsyncSocket::localAddress() const
{
    QByteArray result;
    onSocketQueueSync([&] {
        result = addressOf(socket6FD_ != -1 ? socket6FD_ : socket4FD_, false);
    });
    return result;
}

// NAN means that no ordinary read is in progress; the outputs are then set to 0. Each output
// pointer may be null.
float NXAsyncSocket::progressOfReadReturningTag(long* tag, uint64_t* done, uint64_t* total) const
{
    float result = NAN;
    onSocketQueueSync([&] {
        // currentRead_ is a variant, so get_if gives null when it holds something other than a
        // read packet. hasCurrentRead_ is tested as well, since the variant alone does not tell
        // whether a read is active.
        const auto* packet = std::get_if<std::shared_ptr<NXAsyncReadPacket>>(&currentRead_);
        if (!hasCurrentRead_ || !packet || !*packet) {
            if (tag)
                *tag = 0;
            if (done)
                *done = 0;
            if (total)
                *total = 0;
            return;
        }
        const NXAsyncReadPacket& read = **packet;
        if (tag)
            *tag = read.tag;
        if (done)
            *done = read.bytesDone;
        if (total)
            *total = read.readLength;
        // 256 of 1024 bytes gives 0.25. A read without a set length has `total` 0 and reports 1.0,
        // which avoids dividing by zero but says nothing about how much is still to come.
        result = read.readLength > 0 ? float(double(read.bytesDone) / double(read.readLength))
                                     : 1.0f;
    });
    return result;
}

float NXAsyncSocket::progressOfWriteReturningTag(long* tag, uint64_t* done, uint64_t* total) const
{
    float result = NAN;
    onSocketQueueSync([&] {
        const auto* packet = std::get_if<std::shared_ptr<NXAsyncWritePacket>>(&currentWrite_);
        if (!hasCurrentWrite_ || !packet || !*packet) {
            if (tag)
                *tag = 0;
            if (done)
                *done = 0;
            if (total)
                *total = 0;
            return;
        }
        const NXAsyncWritePacket& write = **packet;
        // A write's total is the size of its buffer, so it is known from the start; an empty
        // buffer counts as complete.
        const uint64_t length = uint64_t(write.buffer.size());
        if (tag)
            *tag = write.tag;
        if (done)
            *done = write.bytesDone;
        if (total)
            *total = length;
        result = length > 0 ? float(double(write.bytesDone) / double(length)) : 1.0f;
    });
    return result;
}

// Stores this socket under a key on a queue that the socket queue targets, so that code running
// there can be recognised as already being in the socket's context. The key is a member's address,
// which makes it distinct for each socket.
void NXAsyncSocket::markSocketQueueTargetQueue(platform::Queue& queue)
{
    markedTargetQueues_.store(true, std::memory_order_relaxed);
    queue.setSpecific(&isOnSocketQueueOrTargetQueueKey_, this);
}

void NXAsyncSocket::unmarkSocketQueueTargetQueue(platform::Queue& queue)
{
    // Removes the mark from this queue only. markedTargetQueues_ stays true, as this call cannot
    // tell whether other queues are still marked.
    queue.setSpecific(&isOnSocketQueueOrTargetQueueKey_, nullptr);
}

void NXAsyncSocket::performBlock(const std::function<void()>& block) { onSocketQueueSync(block); }

void NXAsyncSocket::enableNoDelay()
{
    onSocketQueueSync([this] { applyNoDelay(); });
}

void NXAsyncSocket::setDelegateEnablingNoDelay(std::weak_ptr<NXAsyncSocketDelegate> delegate,
                                               std::shared_ptr<platform::Queue> queue)
{
    // Applied at once on an idle socket queue (a connection's new socket), else queued ahead of
    // whatever the caller queues next; nobody waits for it.
    socketQueue_->asyncOrRunIdle([self = shared_from_this(), delegate = std::move(delegate),
                                  queue = std::move(queue)]() mutable {
        // Both are replaced in one block on the socket queue, so nothing else running there can
        // see the new delegate paired with the old queue.
        self->delegate_ = std::move(delegate);
        self->delegateQueue_ = std::move(queue);
        self->applyNoDelay();
    });
}

// May be called repeatedly: kNoDelay skips the system call once the option has been applied.
// Without an open descriptor the flag stays clear, so a later call tries again.
void NXAsyncSocket::applyNoDelay()
{
    if (flags_ & kNoDelay)
        return;
    const int on = 1;
    bool applied = false;
    for (const int fd : {socket4FD_, socket6FD_}) {
        // The earlier result stands to the right of ||, so the option is set on every open
        // descriptor even after one success, and a failure on the second does not undo a success
        // on the first.
        if (fd != -1)
            applied = ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 || applied;
    }
    if (applied)
        flags_ |= kNoDelay;
}

// Gives -1 off the socket queue instead of waiting for it: a descriptor number taken elsewhere
// could be closed and reused before the caller got to use it. Callers can reach it through
// performBlock.
int NXAsyncSocket::socketFD() const
{
    if (!isOnSocketQueue())
        return -1;
    return socket4FD_ != -1 ? socket4FD_ : socket6FD_;
}

int NXAsyncSocket::socket4FD() const { return isOnSocketQueue() ? socket4FD_ : -1; }

int NXAsyncSocket::socket6FD() const { return isOnSocketQueue() ? socket6FD_ : -1; }

// ----- Errors -----------------------------------------------------------------------------------

platform::Error NXAsyncSocket::badConfigError(const QString& message)
{
    return platform::Error(errorDomain(), BadConfigError, message);
}

platform::Error NXAsyncSocket::badParamError(const QString& message)
{
    return platform::Error(errorDomain(), BadParamError, message);
}

namespace {

// For messages that may be shown to users: the key selects a translation and `defaultText` is
// passed along with it. The configuration and parameter errors above take their text as it is.
platform::Error localizedError(long code, const char* key, const char* defaultText)
{
    return platform::Error(
        NXAsyncSocket::errorDomain(), code,
        EXLocalizable::localize(QString::fromLatin1(key), QString::fromLatin1(defaultText)));
}

} // namespace

platform::Error NXAsyncSocket::connectTimeoutError()
{
    return localizedError(ConnectTimeoutError, "NXAsyncSocketConnectTimeoutError",
                          "Attempt to connect to host timed out");
}

platform::Error NXAsyncSocket::readTimeoutError()
{
    return localizedError(ReadTimeoutError, "NXAsyncSocketReadTimeoutError",
                          "Read operation timed out");
}

platform::Error NXAsyncSocket::writeTimeoutError()
{
    return localizedError(WriteTimeoutError, "NXAsyncSocketWriteTimeoutError",
                          "Write operation timed out");
}

platform::Error NXAsyncSocket::readMaxedOutError()
{
    return localizedError(ReadMaxedOutError, "NXAsyncSocketReadMaxedOutError",
                          "Read operation reached set maximum length");
}

platform::Error NXAsyncSocket::connectionClosedError()
{
    return localizedError(ClosedError, "NXAsyncSocketClosedError", "Socket closed by remote peer");
}

platform::Error NXAsyncSocket::otherError(const QString& message)
{
    return platform::Error(errorDomain(), OtherError, message);
}

// `code` must be an EAI_ value from a resolver, not an errno: the two number ranges are unrelated,
// which is why the error gets its own domain.
platform::Error NXAsyncSocket::gaiError(int code)
{
    return platform::Error(QStringLiteral("kCFStreamErrorDomainNetDB"), code,
                           QString::fromLatin1(gai_strerror(code)));
}

// Reads errno at the moment of the call, so it must come directly after the failed system call. In
// connectWithAddress it therefore precedes the close() that could overwrite the value.
platform::Error NXAsyncSocket::errnoErrorWithReason(const QString& reason)
{
    return platform::Error::posix(errno, reason);
}

platform::Error NXAsyncSocket::errnoError() { return platform::Error::posix(errno); }

platform::Error NXAsyncSocket::sslError(int status, const QString& detail)
{
    // A detail from the caller takes precedence; the status picks a general sentence only when
    // there is none. The number itself appears in the message either way.
    QString suggestion = detail;
    if (suggestion.isEmpty()) {
        switch (status) {
        case SSLClosedGraceful:
            suggestion = QStringLiteral("The peer closed the secure connection.");
            break;
        case SSLClosedAbort:
            suggestion = QStringLiteral("The connection closed before the secure exchange ended.");
            break;
        default:
            suggestion = QStringLiteral("The secure connection failed.");
        }
    }
    return platform::Error(QStringLiteral("kCFStreamErrorDomainSSL"), status,
                           QStringLiteral("TLS error %1").arg(status), QString(), suggestion);
}

// ----- Class operations -------------------------------------------------------------------------

QString NXAsyncSocket::hostFromSockaddr4(const void* address)
{
    // Dotted decimal written by hand: inet_ntop formats through sprintf, a noticeable share of
    // accepting a connection (the server names every peer).
    in_addr_t value;
    // The address may come from a buffer without suitable alignment, so the four bytes are copied
    // rather than read as an integer in place.
    std::memcpy(&value, &static_cast<const sockaddr_in*>(address)->sin_addr, sizeof value);
    // In host order the first part of the address sits in the top eight bits, so the shifts 24,
    // 16, 8 and 0 give the parts in reading order.
    value = ntohl(value);
    QChar text[INET_ADDRSTRLEN];
    qsizetype length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = (value >> shift) & 0xFF;
        // Leading zeros are dropped but inner ones kept: 105 writes 1, then 105 / 10 % 10 = 0,
        // then 5, while 7 skips both tests and writes a single digit.
        if (part >= 100)
            text[length++] = QChar(u'0' + part / 100);
        if (part >= 10)
            text[length++] = QChar(u'0' + part / 10 % 10);
        text[length++] = QChar(u'0' + part % 10);
        if (shift > 0)
            text[length++] = QChar(u'.');
    }
    return QString(text, length);
}

QString NXAsyncSocket::hostFromSockaddr6(const void* address)
{
    char text[INET6_ADDRSTRLEN];
    const auto* addr = static_cast<const sockaddr_in6*>(address);
    // The text holds the address alone, without the scope of a link-local one. On failure the
    // string is empty but not null, unlike the null string hostFromAddress gives for bytes it
    // cannot decode.
    if (!inet_ntop(AF_INET6, &addr->sin6_addr, text, sizeof text))
        return QString(QLatin1String(""));
    return QString::fromLatin1(text);
}

uint16_t NXAsyncSocket::portFromSockaddr4(const void* address)
{
    return ntohs(static_cast<const sockaddr_in*>(address)->sin_port);
}

uint16_t NXAsyncSocket::portFromSockaddr6(const void* address)
{
    return ntohs(static_cast<const sockaddr_in6*>(address)->sin6_port);
}

// Decodes sockaddr bytes of either family. `host` and `port` may each be null if not wanted, and
// neither is written when false is returned.
bool NXAsyncSocket::getHost(QString* host, uint16_t* port, const QByteArray& address)
{
    // The IPv4 structure is the smaller of the two, so anything shorter can be neither. Longer
    // input is accepted, and the copy is capped at the size of the storage.
    if (address.size() >= qsizetype(sizeof(sockaddr_in))) {
        sockaddr_storage storage {};
        std::memcpy(&storage, address.constData(),
                    std::min<size_t>(size_t(address.size()), sizeof storage));
        if (storage.ss_family == AF_INET) {
            if (host)
                *host = hostFromSockaddr4(&storage);
            if (port)
                *port = portFromSockaddr4(&storage);
            return true;
        }
        // IPv6 needs its own size check: 20 bytes pass the first test but would leave part of the
        // address as the zeros of `storage`.
        if (storage.ss_family == AF_INET6 && address.size() >= qsizetype(sizeof(sockaddr_in6))) {
            if (host)
                *host = hostFromSockaddr6(&storage);
            if (port)
                *port = portFromSockaddr6(&storage);
            return true;
        }
    }
    return false;
}

QString NXAsyncSocket::hostFromAddress(const QByteArray& address)
{
    QString host;
    return getHost(&host, nullptr, address) ? host : QString();
}

uint16_t NXAsyncSocket::portFromAddress(const QByteArray& address)
{
    uint16_t port = 0;
    // A result of 0 can mean undecodable bytes or a port that really is 0; connectWithAddress
    // treats both as no fixed port.
    return getHost(nullptr, &port, address) ? port : 0;
}

QByteArray NXAsyncSocket::CRLFData() { return QByteArray("\r\n", 2); }
QByteArray NXAsyncSocket::CRData() { return QByteArray("\r", 1); }
QByteArray NXAsyncSocket::LFData() { return QByteArray("\n", 1); }
// Built from a count and a character, because a byte array made from the C string "\0" would end
// at the terminator and be empty.
QByteArray NXAsyncSocket::ZeroData() { return QByteArray(1, '\0'); }

void NXAsyncSocket::getInterfaceAddress(QByteArray* address4, QByteArray* address6,
                                        const QString& interfaceDescription, uint16_t port)
{
    QString interface;
    const QStringList components = interfaceDescription.split(QLatin1Char(':'));
    if (!components.isEmpty() && !components.first().isEmpty())
        interface = components.first();
    // A port passed by the caller takes precedence over one in the description. Text that is no
    // number or lies outside 1 to 65535 counts as 0: "eth0:70000" gives the interface with a port
    // chosen by the system.
    if (port == 0 && components.size() > 1) {
        bool ok = false;
        const int value = components.at(1).toInt(&ok);
        port = ok && value >= 1 && value <= 65535 ? uint16_t(value) : 0;
    }

    sockaddr_in any4 {};
    any4.sin_family = AF_INET;
    any4.sin_port = htons(port);
    sockaddr_in6 any6 {};
    any6.sin6_family = AF_INET6;
    any6.sin6_port = htons(port);
    auto bytes = [](const auto& value) {
        return QByteArray(reinterpret_cast<const char*>(&value), qsizetype(sizeof value));
    };

    // No name means every interface. A description of ":8080" comes here too, with the wildcard
    // addresses and port 8080.
    if (interface.isEmpty()) {
        any4.sin_addr.s_addr = htonl(INADDR_ANY);
        any6.sin6_addr = in6addr_any;
        *address4 = bytes(any4);
        *address6 = bytes(any6);
        return;
    }
    // Answered without the interface list, so both families are returned whether or not the
    // machine has them configured.
    if (interface == QLatin1String("localhost") || interface == QLatin1String("loopback")) {
        any4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        any6.sin6_addr = in6addr_loopback;
        *address4 = bytes(any4);
        *address6 = bytes(any6);
        return;
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return;
    const QByteArray name = interface.toUtf8();
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // The list can hold entries without an address, so the pointer must be checked before the
        // family is read.
        if (!entry->ifa_addr)
            continue;
        const bool nameMatches = name == entry->ifa_name;
        // An interface appears once for every address it has, so one name can match several
        // entries; the first of each family is kept.
        if (entry->ifa_addr->sa_family == AF_INET && address4->isEmpty()) {
            sockaddr_in addr;
            std::memcpy(&addr, entry->ifa_addr, sizeof addr);
            // A description matches either by name, which can fill both families, or by address
            // text, which identifies a single entry.
            if (nameMatches || hostFromSockaddr4(&addr) == interface) {
                addr.sin_port = htons(port);
                *address4 = bytes(addr);
            }
        } else if (entry->ifa_addr->sa_family == AF_INET6 && address6->isEmpty()) {
            sockaddr_in6 addr;
            std::memcpy(&addr, entry->ifa_addr, sizeof addr);
            if (nameMatches || hostFromSockaddr6(&addr) == interface) {
                // Only the port is replaced. The rest of the system's entry is kept, including the
                // scope that a link-local address needs for bind().
                addr.sin6_port = htons(port);
                *address6 = bytes(addr);
            }
        }
    }
    ::freeifaddrs(list);
}
