// NXHTTPRequest: the class-wide pool of kept-alive connections. Each entry stands for one
// connection to a scheme, host and port; its stream, idle between requests, holds the open
// socket that the next request to the same server takes over.
#include "httpclient/NXHTTPRequest.h"

#include "httpclient/NXProxySettings.h"
#include "httpclient/NXSocketHTTPStream.h"

#include "core/Queue.h"
#include "network/NXAsyncSocket.h"

#include <chrono>
#include <list>

struct NXHTTPRequest::ConnectionEntry {
    uint64_t id = 0;
    QString host;
    int port = 0;
    QString scheme;
    // The proxy the connection goes through ("type host:port"); empty when direct.
    QString route;
    std::optional<uint64_t> request; // the request using it; none while idle
    std::shared_ptr<NXHTTPStream> stream;
    std::optional<std::chrono::steady_clock::time_point> expires;
};

namespace {

std::recursive_mutex& connectionsLock()
{
    static std::recursive_mutex lock;
    return lock;
}

using Pool = std::list<std::shared_ptr<NXHTTPRequest::ConnectionEntry>>;

// Closes the idle connections when the process exits, before the statics their late events
// would use are gone (the socket's error texts are built first for that reason).
struct PoolCloser {
    explicit PoolCloser(Pool* entries)
        : entries(entries)
    {
    }
    ~PoolCloser()
    {
        std::lock_guard guard(connectionsLock());
        for (const auto& entry : *entries) {
            if (entry->stream)
                entry->stream->close();
        }
    }
    Pool* entries;
};

// Never destroyed: requests may still give connections back while the process exits.
Pool& pool()
{
    static Pool* entries = [] {
        (void)NXAsyncSocket::connectionClosedError();
        // The I/O pool is made first so that it goes after the closer below: closing a socket
        // at exit still needs it.
        (void)platform::ioContext();
        return new Pool;
    }();
    static PoolCloser closer(entries);
    return *entries;
}

uint64_t nextConnectionID = 0;
uint64_t nextRequestID = 0;

void removeEntry(const std::shared_ptr<NXHTTPRequest::ConnectionEntry>& entry)
{
    pool().remove(entry);
}

} // namespace

void NXHTTPRequest::expirePersistentConnections()
{
    std::vector<std::shared_ptr<NXHTTPStream>> closing;
    {
        std::lock_guard guard(connectionsLock());
        const auto now = std::chrono::steady_clock::now();
        for (auto it = pool().begin(); it != pool().end();) {
            const auto& entry = *it;
            if (!entry->request && entry->expires && *entry->expires <= now) {
                if (entry->stream)
                    closing.push_back(entry->stream);
                it = pool().erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& stream : closing)
        stream->close();
}

size_t NXHTTPRequest::persistentConnectionCount()
{
    std::lock_guard guard(connectionsLock());
    return pool().size();
}

std::optional<uint64_t> NXHTTPRequest::connectionID() const
{
    std::lock_guard guard(connectionsLock());
    if (!connectionInfo_)
        return std::nullopt;
    return connectionInfo_->id;
}

bool NXHTTPRequest::addTrustedCertificateAuthoritiesFromFile(const QString& path)
{
    return NXAsyncSocket::addTrustAnchorsFromFile(path);
}

void NXHTTPRequest::pickPersistentConnection(const std::shared_ptr<NXHTTPStream>& stream,
                                             std::shared_ptr<NXHTTPStream>* oldStream)
{
    expirePersistentConnections();
    std::lock_guard guard(connectionsLock());
    const QString host = url_.host();
    const QString scheme = url_.scheme();
    const int port = url_.port(0);
    // A tunnel opened for one proxy user is not another's.
    const QString route
        = proxyHost().isEmpty()
              ? QString()
              : QStringLiteral("%1 %2:%3 %4")
                    .arg(proxyType(), proxyHost())
                    .arg(proxyPort_)
                    .arg(proxyType() == NXProxySettings::SOCKSType ? proxyUsername() : QString());
    if (host.isEmpty() || scheme.isEmpty()) {
        connectionInfo_.reset();
        shouldAttemptPersistentConnection_ = false;
        return;
    }
    if (!shouldAttemptPersistentConnection_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (connectionInfo_) {
        const ConnectionEntry& held = *connectionInfo_;
        if (held.host != host || held.scheme != scheme || held.port != port
            || held.route != route) {
            connectionInfo_.reset();
        } else if (held.expires && *held.expires < now) {
            removeEntry(connectionInfo_);
            connectionInfo_.reset();
        } else if (held.request && held.request != requestID_) {
            connectionInfo_.reset();
        }
    }
    if (!connectionInfo_) {
        // Every idle match is looked at: the last one in the pool wins.
        for (const auto& entry : pool()) {
            if (!entry->request && entry->host == host && entry->scheme == scheme
                && entry->port == port && entry->route == route)
                connectionInfo_ = entry;
        }
    }
    if (connectionInfo_ && connectionInfo_->stream)
        *oldStream = connectionInfo_->stream;
    if (!connectionInfo_) {
        connectionInfo_ = std::make_shared<ConnectionEntry>();
        connectionInfo_->id = ++nextConnectionID;
        connectionInfo_->host = host;
        connectionInfo_->port = port;
        connectionInfo_->scheme = scheme;
        connectionInfo_->route = route;
        pool().push_back(connectionInfo_);
    }
    if (!requestID_)
        requestID_ = ++nextRequestID;
    connectionInfo_->request = requestID_;
    connectionInfo_->expires.reset();
    connectionInfo_->stream = stream;

    auto* socketStream = dynamic_cast<NXSocketHTTPStream*>(stream.get());
    auto* previous = dynamic_cast<NXSocketHTTPStream*>(oldStream->get());
    if (socketStream && previous && previous != socketStream)
        socketStream->takeConnectionOf(*previous);
}

void NXHTTPRequest::releasePersistentConnection()
{
    std::lock_guard guard(connectionsLock());
    if (!connectionInfo_)
        return;
    connectionInfo_->request.reset();
    connectionInfo_->expires = std::chrono::steady_clock::now()
                               + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(persistentConnectionTimeout_));
}

void NXHTTPRequest::invalidatePersistentConnection()
{
    std::lock_guard guard(connectionsLock());
    if (!connectionInfo_)
        return;
    connectionInfo_->request.reset();
    removeEntry(connectionInfo_);
}

bool NXHTTPRequest::retryUsingNewConnection()
{
    if (retryCount_ != 0)
        return false;
    cancelLoad();
    {
        std::lock_guard guard(connectionsLock());
        if (connectionInfo_) {
            connectionInfo_->request.reset();
            removeEntry(connectionInfo_);
            connectionInfo_.reset();
        }
    }
    ++retryCount_;
    startRequest();
    return true;
}

bool NXHTTPRequest::parkReadStream()
{
    if (!connectionCanBeReused_ || !dynamic_cast<NXSocketHTTPStream*>(readStream_.get()))
        return false;
    std::lock_guard guard(connectionsLock());
    if (!connectionInfo_ || connectionInfo_->stream != readStream_)
        return false;
    static_cast<NXSocketHTTPStream*>(readStream_.get())->keepIdle();
    return true;
}
