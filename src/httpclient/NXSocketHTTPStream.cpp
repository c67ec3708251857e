// The socket stream of a request run: the socket's callbacks arrive on a serial queue of the
// stream, where they fill the received bytes and report to the request. A tunnel through a proxy
// is set up first (SOCKS5 greeting, credentials and connect; or CONNECT), holding the message back
// until the tunnel stands.
#include "httpclient/NXSocketHTTPStream.h"

#include "network/NXAsyncSocket.h"

#include "core/SerialQueue.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

std::atomic<uint64_t> openedConnections{0};

// The largest piece of a streamed body in one write.
constexpr qsizetype kBodyPiece = 65536;

NXHTTPErrorPtr errorOf(const platform::Error& error)
{
    return std::make_shared<const NXHTTPError>(
        error.domain() == QLatin1String("NSPOSIXErrorDomain") ? NXPOSIXErrorDomain
                                                              : error.domain(),
        int64_t(error.code()), error.localizedDescription(), NXHTTPErrorPtr(),
        error.localizedRecoverySuggestion().isEmpty() ? error.localizedFailureReason()
                                                      : error.localizedRecoverySuggestion());
}

NXHTTPErrorPtr proxyError(const QString& text)
{
    return std::make_shared<const NXHTTPError>(NXPOSIXErrorDomain, int64_t(ECONNREFUSED), text);
}

// The longest CONNECT reply head read.
constexpr qsizetype kMaximumProxyHead = 16384;

} // namespace

struct NXSocketHTTPStream::Core : NXAsyncSocketDelegate,
                                  std::enable_shared_from_this<NXSocketHTTPStream::Core> {
    std::shared_ptr<platform::Queue> queue =
        platform::SerialQueue::create(QStringLiteral("NXSocketHTTPStream"));
    mutable std::mutex lock;
    std::shared_ptr<NXAsyncSocket> socket;
    Client client;
    // Bytes received and not yet read: those of `pending` from `pendingRead` on. A read moves
    // the mark instead of removing the bytes, which would copy a buffer shared with the socket.
    QByteArray pending;
    qsizetype pendingRead = 0;
    uint64_t received = 0;
    bool reused = false;
    bool idle = false;
    bool ended = false; // the connection closed
    bool readQueued = false;
    bool paused = false;
    // The end or failure that came while paused; reported after the bytes before it.
    std::optional<Event> missedEnd;
    NXHTTPErrorPtr error;
    std::atomic<uint64_t> written{0};
    uint64_t completed = 0; // bytes of finished writes (stream queue only)
    std::unique_ptr<NXInputStream> body;

    // Setting up a tunnel: the step it waits at, the bytes read so far and the message held back.
    enum class Phase { Ready, SocksGreeting, SocksCredentials, SocksConnect, ConnectReply, Refused };
    Phase phase = Phase::Ready;
    QByteArray handshake;
    QByteArray heldMessage;
    Target target;
    QString proxyAuthorization;

    QByteArray socksConnectRequest() const
    {
        const QByteArray host = target.host.toUtf8();
        QByteArray request("\x05\x01\x00", 3);
        request += char(3);
        request += char(host.size());
        request += host;
        request += char(target.port >> 8);
        request += char(target.port & 0xff);
        return request;
    }

    QByteArray connectRequest() const
    {
        QString authority = target.host;
        if (authority.contains(u':'))
            authority = u'[' + authority + u']';
        authority += u':' + QString::number(target.port);
        QByteArray request = "CONNECT " + authority.toLatin1() + " HTTP/1.1\r\nHost: "
                             + authority.toLatin1() + "\r\n";
        if (!proxyAuthorization.isEmpty())
            request += "Proxy-Authorization: " + proxyAuthorization.toLatin1() + "\r\n";
        return request + "\r\n";
    }

    // Takes the tunnel's next step with the bytes read so far (under the lock). Answers what to
    // write next; sets `failure` when the proxy refused.
    QByteArray advanceTunnel(NXHTTPErrorPtr* failure, bool* ready)
    {
        const auto byte = [&](qsizetype index) { return uchar(handshake.at(index)); };
        switch (phase) {
        case Phase::SocksGreeting: {
            if (handshake.size() < 2)
                return QByteArray();
            const uchar version = byte(0);
            const uchar method = byte(1);
            handshake.remove(0, 2);
            if (version != 5) {
                *failure = proxyError(QStringLiteral("The proxy does not speak SOCKS5"));
                return QByteArray();
            }
            if (method == 0) {
                phase = Phase::SocksConnect;
                return socksConnectRequest();
            }
            if (method == 2 && !target.proxyUsername.isNull()) {
                const QByteArray user = target.proxyUsername.toUtf8().left(255);
                const QByteArray password = target.proxyPassword.toUtf8().left(255);
                phase = Phase::SocksCredentials;
                return QByteArray(1, char(1)) + char(user.size()) + user + char(password.size())
                       + password;
            }
            *failure = proxyError(QStringLiteral("The SOCKS proxy accepts no way of signing in "
                                                 "that this request offers"));
            return QByteArray();
        }
        case Phase::SocksCredentials:
            if (handshake.size() < 2)
                return QByteArray();
            if (byte(1) != 0) {
                *failure = proxyError(QStringLiteral("The SOCKS proxy refused the credentials"));
                return QByteArray();
            }
            handshake.remove(0, 2);
            phase = Phase::SocksConnect;
            return socksConnectRequest();
        case Phase::SocksConnect: {
            if (handshake.size() < 5)
                return QByteArray();
            const uchar type = byte(3);
            const qsizetype address = type == 1 ? 4 : type == 4 ? 16 : type == 3 ? 1 + byte(4) : -1;
            if (byte(0) != 5 || byte(1) != 0 || address < 0) {
                *failure = proxyError(
                    QStringLiteral("The SOCKS proxy could not connect to the server (reply %1)")
                        .arg(byte(1)));
                return QByteArray();
            }
            if (handshake.size() < 4 + address + 2)
                return QByteArray();
            handshake.clear();
            phase = Phase::Ready;
            *ready = true;
            return QByteArray();
        }
        case Phase::ConnectReply: {
            const qsizetype end = handshake.indexOf("\r\n\r\n");
            if (end < 0) {
                if (handshake.size() > kMaximumProxyHead)
                    *failure = proxyError(QStringLiteral("The proxy's reply is too long"));
                return QByteArray();
            }
            const QList<QByteArray> status = handshake.left(handshake.indexOf("\r\n")).split(' ');
            const bool accepted = status.size() >= 2 && status[0].startsWith("HTTP/1.")
                                  && status[1].size() == 3 && status[1].startsWith('2');
            if (accepted) {
                handshake.clear();
                phase = Phase::Ready;
                *ready = true;
                return QByteArray();
            }
            // The proxy's own reply (a 407 asking for credentials, say) is the request's reply;
            // the connection is not a tunnel and is closed after it.
            phase = Phase::Refused;
            keepPending(handshake);
            received += uint64_t(handshake.size());
            handshake.clear();
            return QByteArray();
        }
        case Phase::Ready:
        case Phase::Refused:
            break;
        }
        return QByteArray();
    }

    // Bytes of a tunnel being set up: the next step, the held message once the tunnel stands, or
    // the failure.
    void tunnelBytes(NXAsyncSocket* s, const QByteArray& data)
    {
        QByteArray next;
        QByteArray message;
        NXHTTPErrorPtr failure;
        bool ready = false;
        bool refused = false;
        {
            std::lock_guard guard(lock);
            if (socket.get() != s || ended)
                return;
            handshake.append(data);
            next = advanceTunnel(&failure, &ready);
            if (failure) {
                error = failure;
                ended = true;
            } else if (ready) {
                message = std::exchange(heldMessage, QByteArray());
                if (target.secure)
                    s->startTLS(target.tlsSettings);
            }
            refused = phase == Phase::Refused;
            if (!failure)
                s->readDataWithTimeout(-1, 0);
        }
        if (failure) {
            s->disconnect();
            report(ErrorOccurred);
            return;
        }
        if (!next.isEmpty())
            s->writeData(next, -1, 0);
        if (!message.isEmpty())
            s->writeData(message, -1, long(message.size()));
        if (refused)
            report(HasBytesAvailable);
    }

    // The next piece of a streamed body; empty at its end. A failed read ends the stream.
    QByteArray nextBodyPiece()
    {
        if (!body || body->atEnd())
            return QByteArray();
        QByteArray piece(kBodyPiece, Qt::Uninitialized);
        const qsizetype count = body->read(piece.data(), piece.size());
        if (count < 0) {
            error = NXHTTPError::posixError(EIO);
            body.reset();
            return QByteArray();
        }
        piece.truncate(count);
        return piece;
    }

    void report(Event event)
    {
        Client target;
        {
            std::lock_guard guard(lock);
            target = client;
        }
        if (target)
            target(event);
    }

    // Adds received bytes behind those not yet read (under the lock). An empty buffer takes
    // them over without a copy where Qt allows it (bytes it owns).
    void keepPending(const QByteArray& bytes)
    {
        if (pendingRead > 0) {
            pending.remove(0, pendingRead);
            pendingRead = 0;
        }
        pending.append(bytes);
    }

    // After a resume: the bytes taken meanwhile, then the end that followed them, each while
    // the stream is still running (the request may pause it again in between).
    void reportMissed()
    {
        bool bytes;
        {
            std::lock_guard guard(lock);
            if (paused)
                return;
            bytes = !pending.isEmpty();
        }
        if (bytes)
            report(HasBytesAvailable);
        std::optional<Event> end;
        {
            std::lock_guard guard(lock);
            if (paused || !missedEnd)
                return;
            end = std::exchange(missedEnd, std::nullopt);
        }
        report(*end);
    }

    void didConnectToHost(NXAsyncSocket* s, const QString&, uint16_t) override
    {
        // Head and body leave in one write: no delayed acknowledgement may hold them back.
        s->performBlock([s] {
            int on = 1;
            ::setsockopt(s->socketFD(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        });
    }

    void didReadData(NXAsyncSocket* s, const QByteArray& data, long) override
    {
        {
            std::unique_lock guard(lock);
            if (socket.get() != s)
                return;
            if (phase != Phase::Ready && phase != Phase::Refused) {
                guard.unlock();
                tunnelBytes(s, data);
                return;
            }
            if (idle) {
                // An idle connection has nothing to say: a server that speaks now is out of step.
                ended = true;
                s->disconnect();
                return;
            }
            keepPending(data);
            received += uint64_t(data.size());
            if (paused) {
                // The next read waits for the resume: the peer is held back by TCP meanwhile.
                readQueued = false;
                return;
            }
            s->readDataWithTimeout(-1, 0);
        }
        report(HasBytesAvailable);
    }

    void didWritePartialDataOfLength(NXAsyncSocket*, uint64_t length, long) override
    {
        written += length;
    }

    // Each write's tag is its length.
    void didWriteDataWithTag(NXAsyncSocket* s, long tag) override
    {
        QByteArray piece;
        {
            std::lock_guard guard(lock);
            completed += uint64_t(tag);
            written = completed;
            if (socket.get() != s || ended || !body || phase != Phase::Ready)
                return;
            piece = nextBodyPiece();
            if (piece.isEmpty() && error) {
                s->disconnect();
                return;
            }
        }
        if (!piece.isEmpty())
            s->writeData(piece, -1, long(piece.size()));
    }

    void socketDidDisconnect(NXAsyncSocket* s, const platform::Error& failure) override
    {
        Event event = EndEncountered;
        {
            std::lock_guard guard(lock);
            if (socket.get() != s || ended)
                return;
            ended = true;
            if (idle || !client)
                return;
            const bool closed =
                failure.isNull()
                || (failure.domain() == NXAsyncSocket::errorDomain()
                    && failure.code() == NXAsyncSocket::ClosedError)
                || (failure.domain() == QLatin1String("kCFStreamErrorDomainSSL") && received > 0
                    && (failure.code() == NXAsyncSocket::SSLClosedGraceful
                        || failure.code() == NXAsyncSocket::SSLClosedAbort));
            if (closed && reused && received == 0) {
                // The server dropped the kept-alive connection before answering.
                error = NXHTTPError::posixError(EPIPE);
                event = ErrorOccurred;
            } else if (!closed) {
                error = errorOf(failure);
                event = ErrorOccurred;
            }
            if (paused) {
                missedEnd = event;
                return;
            }
        }
        report(event);
    }
};

NXSocketHTTPStream::NXSocketHTTPStream(Target target)
    : target_(std::move(target))
    , core_(std::make_shared<Core>())
{
    core_->target = target_;
}

void NXSocketHTTPStream::setProxyAuthorization(const QString& value)
{
    std::lock_guard guard(core_->lock);
    core_->proxyAuthorization = value;
}

NXSocketHTTPStream::~NXSocketHTTPStream() { close(); }

uint64_t NXSocketHTTPStream::connectionsOpened() { return openedConnections.load(); }

void NXSocketHTTPStream::takeConnectionOf(NXSocketHTTPStream& previous)
{
    std::shared_ptr<NXAsyncSocket> socket;
    bool readQueued = false;
    {
        std::lock_guard guard(previous.core_->lock);
        if (previous.core_->ended || !previous.core_->socket)
            return;
        socket = std::exchange(previous.core_->socket, nullptr);
        readQueued = previous.core_->readQueued;
        previous.core_->ended = true;
    }
    socket->synchronouslySetDelegate(core_, core_->queue);
    if (!socket->isConnected()) {
        socket->disconnect();
        return;
    }
    std::lock_guard guard(core_->lock);
    core_->socket = socket;
    core_->reused = true;
    core_->readQueued = readQueued;
}

bool NXSocketHTTPStream::reusesConnection() const
{
    std::lock_guard guard(core_->lock);
    return core_->reused;
}

bool NXSocketHTTPStream::isConnectionOpen() const
{
    std::lock_guard guard(core_->lock);
    return core_->socket && !core_->ended;
}

void NXSocketHTTPStream::setBodyStream(std::unique_ptr<NXInputStream> body)
{
    std::lock_guard guard(core_->lock);
    core_->body = std::move(body);
}

void NXSocketHTTPStream::keepIdle()
{
    bool refused;
    {
        std::lock_guard guard(core_->lock);
        refused = core_->phase == Core::Phase::Refused;
    }
    // A proxy's refusal of a tunnel leaves a connection that leads nowhere.
    if (refused) {
        close();
        return;
    }
    setPaused(false);
    std::lock_guard guard(core_->lock);
    core_->client = nullptr;
    core_->idle = true;
}

bool NXSocketHTTPStream::connectAhead()
{
    if (usesProxy() || target_.secure)
        return false;
    std::shared_ptr<NXAsyncSocket> socket;
    {
        std::lock_guard guard(core_->lock);
        if (core_->socket || core_->ended)
            return false;
        socket = NXAsyncSocket::create(core_, core_->queue);
        if (!socket->connectToHost(target_.host, target_.port))
            return false;
        ++openedConnections;
        core_->socket = socket;
        core_->idle = true;
        core_->readQueued = true;
    }
    // Read from the start, as on an idle kept-alive connection: the server's close is seen.
    socket->readDataWithTimeout(-1, 0);
    return true;
}

bool NXSocketHTTPStream::goesLike(const NXSocketHTTPStream& other) const
{
    const Target& a = target_;
    const Target& b = other.target_;
    return a.host == b.host && a.port == b.port && a.secure == b.secure
           && a.proxyHost == b.proxyHost && a.proxyPort == b.proxyPort && a.socks == b.socks;
}

void NXSocketHTTPStream::setPaused(bool paused)
{
    std::shared_ptr<NXAsyncSocket> socket;
    {
        std::lock_guard guard(core_->lock);
        if (core_->paused == paused)
            return;
        core_->paused = paused;
        if (paused)
            return;
        if (core_->socket && !core_->ended && !core_->readQueued) {
            core_->readQueued = true;
            socket = core_->socket;
        }
    }
    if (socket)
        socket->readDataWithTimeout(-1, 0);
    // Reported from the stream's queue, as every event is, never inside the caller's call.
    core_->queue->async([core = core_] { core->reportMissed(); });
}

bool NXSocketHTTPStream::open(const QByteArray& head, const QByteArray& body, Client client)
{
    std::shared_ptr<NXAsyncSocket> socket;
    bool queueRead = false;
    QByteArray message = head + body;
    QByteArray handshake;
    {
        std::lock_guard guard(core_->lock);
        core_->client = std::move(client);
        core_->completed = 0;
        core_->written = 0;
        core_->idle = false;
        // Head and the first piece of a streamed body leave together.
        message += core_->nextBodyPiece();
        if (core_->socket && core_->ended && !core_->reused) {
            // Connected ahead and closed by the server since: a new connection, as without one.
            core_->socket = nullptr;
            core_->ended = false;
            core_->readQueued = false;
        }
        if (!core_->socket) {
            core_->socket = NXAsyncSocket::create(core_, core_->queue);
            const bool proxied = usesProxy();
            if (!core_->socket->connectToHost(proxied ? target_.proxyHost : target_.host,
                                              proxied ? target_.proxyPort : target_.port))
                return false;
            ++openedConnections;
            if (tunnels()) {
                // The message waits until the tunnel stands (TLS starts inside it then).
                if (target_.socks) {
                    core_->phase = Core::Phase::SocksGreeting;
                    handshake = target_.proxyUsername.isNull() ? QByteArray("\x05\x01\x00", 3)
                                                               : QByteArray("\x05\x02\x00\x02", 4);
                } else {
                    core_->phase = Core::Phase::ConnectReply;
                    handshake = core_->connectRequest();
                }
                core_->heldMessage = message;
            } else if (target_.secure) {
                core_->socket->startTLS(target_.tlsSettings);
            }
        }
        socket = core_->socket;
        queueRead = !std::exchange(core_->readQueued, true);
        if (!handshake.isEmpty())
            message = handshake;
    }
    socket->writeData(message, -1, handshake.isEmpty() ? long(message.size()) : 0);
    if (queueRead)
        socket->readDataWithTimeout(-1, 0);
    return true;
}

qsizetype NXSocketHTTPStream::read(char* buffer, qsizetype maximum)
{
    std::lock_guard guard(core_->lock);
    Core& core = *core_;
    const qsizetype count = std::min(maximum, core.pending.size() - core.pendingRead);
    std::memcpy(buffer, core.pending.constData() + core.pendingRead, size_t(count));
    core.pendingRead += count;
    // Emptied: nothing held, so `pending` is empty exactly when nothing is left to read.
    if (core.pendingRead == core.pending.size()) {
        core.pending.clear();
        core.pendingRead = 0;
    }
    return count;
}

bool NXSocketHTTPStream::hasBytesAvailable() const
{
    std::lock_guard guard(core_->lock);
    return !core_->pending.isEmpty();
}

uint64_t NXSocketHTTPStream::requestBytesWritten() const { return core_->written.load(); }

NXHTTPErrorPtr NXSocketHTTPStream::streamError() const
{
    std::lock_guard guard(core_->lock);
    return core_->error;
}

void NXSocketHTTPStream::close()
{
    std::shared_ptr<NXAsyncSocket> socket;
    {
        std::lock_guard guard(core_->lock);
        core_->client = nullptr;
        core_->ended = true;
        socket = std::exchange(core_->socket, nullptr);
    }
    if (socket)
        socket->disconnect();
}
