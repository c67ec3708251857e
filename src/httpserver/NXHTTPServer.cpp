// The server's state lives on its serial queue; the connection list has a lock of its own, since
// dying connections leave it from their own queue. Every live server is entered in one
// process-wide list, so that a dying connection can be dropped by whichever server holds it.
#include "httpserver/NXHTTPServer.h"

#include "httpserver/NXHTTPConnection.h"
#include "httpserver/NXWebSocket.h"

#include "log/NXLogReport.h"

#include "core/ServicePublisher.h"

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <map>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

constexpr int kNXLogSourceLevel = NXLogLevelInfo;
const QString kThisClass = QStringLiteral("NXHTTPServer");

std::mutex& serversMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<NXHTTPServer*>& liveServers()
{
    static std::vector<NXHTTPServer*> servers;
    return servers;
}

} // namespace

namespace {

// A peer's address without its port, as bytes: the family, then the address. An address of no
// known family counts as one peer (all zeros). Comparing these costs less than making the
// address's text for every connection; the text is made only for a log line.
using PeerKey = std::array<unsigned char, 17>;

PeerKey peerKey(const QByteArray& address)
{
    PeerKey key {};
    sockaddr_storage storage {};
    std::memcpy(&storage, address.constData(),
                std::min<size_t>(size_t(address.size()), sizeof storage));
    if (storage.ss_family == AF_INET && address.size() >= qsizetype(sizeof(sockaddr_in))) {
        key[0] = 4;
        std::memcpy(&key[1], &reinterpret_cast<const sockaddr_in&>(storage).sin_addr, 4);
    } else if (storage.ss_family == AF_INET6
               && address.size() >= qsizetype(sizeof(sockaddr_in6))) {
        key[0] = 6;
        std::memcpy(&key[1], &reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr, 16);
    }
    return key;
}

// A key's address as text, for a log line.
QString hostOf(const PeerKey& key)
{
    sockaddr_storage storage {};
    socklen_t size = 0;
    if (key[0] == 4) {
        auto& in = reinterpret_cast<sockaddr_in&>(storage);
        in.sin_family = AF_INET;
        std::memcpy(&in.sin_addr, &key[1], 4);
        size = sizeof in;
    } else if (key[0] == 6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
        in6.sin6_family = AF_INET6;
        std::memcpy(&in6.sin6_addr, &key[1], 16);
        size = sizeof in6;
    }
    return NXAsyncSocket::hostFromAddress(
        QByteArray(reinterpret_cast<const char*>(&storage), qsizetype(size)));
}

} // namespace

struct NXHTTPServer::PeerCount {
    PeerKey key;
    size_t count = 0;
};

struct NXHTTPServer::PeerTable {
    // Peers whose count fell to zero stay listed while the table is this small, so that a peer
    // that connects again and again (a client opening a connection per request) neither makes
    // nor drops an entry each time; beyond it every such entry goes, so what stays is bounded.
    static constexpr size_t kKeptIdlePeers = 16;

    explicit PeerTable(std::mutex& guard)
        : mutex(guard)
    {
    }

    // The connection list's lock: an accept takes its place in the same section that counts
    // the open connections, and a dying connection gives it back in the one that drops it.
    std::mutex& mutex;
    std::map<PeerKey, PeerCount> counts;

    // A place for one more connection from `peer`; empty when it holds `limit` (0: none).
    // Called with the mutex held.
    PeerPlace take(const PeerKey& peer, size_t limit)
    {
        const auto entry = counts.try_emplace(peer).first;
        PeerCount& count = entry->second;
        if (limit != 0 && count.count >= limit)
            return {};
        count.key = peer;
        ++count.count;
        return PeerPlace(this, &count);
    }

    // Called with the mutex held.
    void giveBackHoldingLock(PeerCount* count)
    {
        if (--count->count == 0 && counts.size() > kKeptIdlePeers)
            counts.erase(count->key);
    }

    void giveBack(PeerCount* count)
    {
        std::lock_guard<std::mutex> lock(mutex);
        giveBackHoldingLock(count);
    }
};

void NXHTTPServer::PeerPlace::giveBack()
{
    table_->giveBack(std::exchange(count_, nullptr));
    table_ = nullptr;
}

void NXHTTPServer::PeerPlace::giveBackHoldingLock()
{
    if (count_)
        table_->giveBackHoldingLock(std::exchange(count_, nullptr));
    table_ = nullptr;
}

template<class Held>
bool NXHTTPServer::takeOut(std::vector<Entry<Held>>& list, const Held* held, Entry<Held>* taken)
{
    const auto found = std::find_if(list.begin(), list.end(),
                                    [held](const auto& entry) { return entry.held.get() == held; });
    if (found == list.end())
        return false;
    *taken = std::move(*found);
    if (found != list.end() - 1)
        *found = std::move(list.back());
    list.pop_back();
    return true;
}

NXHTTPServer::NXHTTPServer()
    : serverQueue_(platform::SerialQueue::create(QStringLiteral("NXHTTPServer")))
    , connectionQueue_(platform::SerialQueue::create(QStringLiteral("NXHTTPConnection")))
    , connectionClass_(connectionClass<NXHTTPConnection>())
    , peers_(std::make_unique<PeerTable>(connectionsLock_))
{
    serverQueue_->setSpecific(&isOnServerQueueKey_, this);
    connectionQueue_->setSpecific(&isOnConnectionQueueKey_, this);
    asyncSocket_ = NXAsyncSocket::create({}, serverQueue_);
    std::lock_guard<std::mutex> lock(serversMutex());
    liveServers().push_back(this);
}

NXHTTPServer::~NXHTTPServer()
{
    {
        std::lock_guard<std::mutex> lock(serversMutex());
        auto& servers = liveServers();
        servers.erase(std::remove(servers.begin(), servers.end(), this), servers.end());
    }
    // A stopped server has nothing left to close. Otherwise nothing here waits for another
    // queue: the last owner may be a block running while the process ends and the queues no
    // longer run.
    if (netService_)
        netService_->stop();
    if (isRunning_) {
        auto socket = asyncSocket_;
        socket->socketQueue()->async([socket] { socket->disconnect(); });
    }
    std::vector<Entry<NXHTTPConnection>> stopping;
    {
        std::lock_guard<std::mutex> lock(connectionsLock_);
        stopping.swap(connections_);
    }
    for (const auto& entry : stopping)
        entry.held->stop();
    stopWebSockets();
}

void NXHTTPServer::later(platform::Block change)
{
    // Holds the server until the change has run, once a shared pointer owns it.
    serverQueue_->async([self = weak_from_this().lock(), change = std::move(change)] { change(); });
}

// ----- Settings ---------------------------------------------------------------------------------

namespace {

template<class T>
T readOn(platform::Queue& queue, const T& field)
{
    T value;
    queue.sync([&] { value = field; });
    return value;
}

} // namespace

QString NXHTTPServer::documentRoot() const
{
    return readOn(*serverQueue_, documentRoot_);
}

void NXHTTPServer::setDocumentRoot(const QString& root)
{
    later([this, root] {
        documentRoot_ = root;
        acceptConfig_.reset();
    });
}

NXHTTPServer::ConnectionFactory NXHTTPServer::connectionClass() const
{
    return readOn(*serverQueue_, connectionClass_);
}

void NXHTTPServer::setConnectionClass(ConnectionFactory factory)
{
    later([this, factory = std::move(factory)] {
        connectionClass_ = factory ? factory : connectionClass<NXHTTPConnection>();
    });
}

QString NXHTTPServer::interface() const
{
    return readOn(*serverQueue_, interface_);
}

void NXHTTPServer::setInterface(const QString& interface)
{
    later([this, interface] { interface_ = interface; });
}

uint16_t NXHTTPServer::port() const
{
    return readOn(*serverQueue_, port_);
}

void NXHTTPServer::setPort(uint16_t port)
{
    later([this, port] { port_ = port; });
}

QString NXHTTPServer::domain() const
{
    return readOn(*serverQueue_, domain_);
}

void NXHTTPServer::setDomain(const QString& domain)
{
    later([this, domain] { domain_ = domain; });
}

QString NXHTTPServer::name() const
{
    return readOn(*serverQueue_, name_);
}

void NXHTTPServer::setName(const QString& name)
{
    later([this, name] { name_ = name; });
}

QString NXHTTPServer::type() const
{
    return readOn(*serverQueue_, type_);
}

void NXHTTPServer::setType(const QString& type)
{
    later([this, type] { type_ = type; });
}

NXHTTPServer::TXTRecord NXHTTPServer::TXTRecordDictionary() const
{
    return readOn(*serverQueue_, txtRecordDictionary_);
}

void NXHTTPServer::setTXTRecordDictionary(const TXTRecord& record)
{
    later([this, record] {
        txtRecordDictionary_ = record;
        if (netService_)
            netService_->setTXTRecord(record);
    });
}

size_t NXHTTPServer::maximumConnections() const
{
    std::lock_guard<std::mutex> lock(connectionsLock_);
    return maximumConnections_;
}

void NXHTTPServer::setMaximumConnections(size_t count)
{
    std::lock_guard<std::mutex> lock(connectionsLock_);
    maximumConnections_ = count;
}

size_t NXHTTPServer::maximumConnectionsPerPeer() const
{
    std::lock_guard<std::mutex> lock(connectionsLock_);
    return maximumConnectionsPerPeer_;
}

void NXHTTPServer::setMaximumConnectionsPerPeer(size_t count)
{
    std::lock_guard<std::mutex> lock(connectionsLock_);
    maximumConnectionsPerPeer_ = count;
}

uint16_t NXHTTPServer::listeningPort() const
{
    uint16_t port = 0;
    serverQueue_->sync([&] {
        if (isRunning_)
            port = asyncSocket_->localPort();
    });
    return port;
}

QString NXHTTPServer::publishedName() const
{
    QString name;
    serverQueue_->sync([&] {
        if (netService_)
            name = netService_->publishedName();
    });
    return name;
}

// ----- Running ----------------------------------------------------------------------------------

bool NXHTTPServer::start(platform::Error* error)
{
    bool success = false;
    platform::Error failure;
    serverQueue_->sync([&] {
        asyncSocket_->synchronouslySetDelegate(weak_from_this(), serverQueue_);
        success = asyncSocket_->acceptOnInterface(interface_, port_, &failure);
        if (success) {
            // Handed on to every connection accepted from now on, sparing each a call.
            asyncSocket_->enableNoDelay();
            NX_LOG_INFO("%@: Started HTTP server on port %hu", kThisClass,
                        asyncSocket_->localPort());
            isRunning_ = true;
            publishBonjour();
        } else {
            NX_LOG_ERROR("%@: Failed to start HTTP Server: %@", kThisClass, failure.localizedDescription());
        }
    });
    if (error && !success)
        *error = failure;
    return success;
}

void NXHTTPServer::stop(bool keepExistingConnections)
{
    std::vector<Entry<NXHTTPConnection>> stopping;
    serverQueue_->sync([&] {
        unpublishBonjour();
        // Detached first, so that no report of the closing holds the server afterwards.
        asyncSocket_->synchronouslySetDelegate(std::weak_ptr<NXAsyncSocketDelegate>(),
                                               serverQueue_);
        asyncSocket_->disconnect();
        isRunning_ = false;
        if (!keepExistingConnections) {
            std::lock_guard<std::mutex> lock(connectionsLock_);
            stopping.swap(connections_);
        }
    });
    // Outside the lock: stopping only schedules each disconnect on the connection's queue.
    for (const auto& entry : stopping)
        entry.held->stop();
    if (!keepExistingConnections)
        stopWebSockets();
}

void NXHTTPServer::stopWebSockets()
{
    std::vector<Entry<NXWebSocket>> stopping;
    {
        std::lock_guard<std::mutex> lock(webSocketsLock_);
        stopping.swap(webSockets_);
        webSocketCount_ = 0;
    }
    for (const auto& entry : stopping)
        entry.held->stop();
}

bool NXHTTPServer::isRunning() const
{
    return readOn(*serverQueue_, isRunning_);
}

size_t NXHTTPServer::numberOfHTTPConnections() const
{
    std::lock_guard<std::mutex> lock(connectionsLock_);
    return connections_.size();
}

size_t NXHTTPServer::numberOfWebSocketConnections() const
{
    std::lock_guard<std::mutex> lock(webSocketsLock_);
    return webSockets_.size();
}

void NXHTTPServer::addWebSocket(std::shared_ptr<NXWebSocket> webSocket,
                                const NXHTTPConnection* from)
{
    PeerPlace place;
    if (from) {
        // The connection dies once its socket is handed over: its place goes with the socket.
        std::lock_guard<std::mutex> lock(connectionsLock_);
        for (auto& entry : connections_) {
            if (entry.held.get() == from)
                place = std::move(entry.place);
        }
    }
    std::lock_guard<std::mutex> lock(webSocketsLock_);
    webSockets_.push_back({std::move(webSocket), std::move(place)});
    webSocketCount_ = webSockets_.size();
}

std::shared_ptr<NXHTTPConfig> NXHTTPServer::config() const
{
    const QString root = isOnServerQueue() ? documentRoot_ : documentRoot();
    return std::make_shared<NXHTTPConfig>(std::const_pointer_cast<NXHTTPServer>(
                                              shared_from_this()),
                                          root, connectionQueue_);
}

void NXHTTPServer::republishBonjour()
{
    auto self = shared_from_this();
    serverQueue_->async([self] {
        self->unpublishBonjour();
        self->publishBonjour();
    });
}

bool NXHTTPServer::isOnServerQueue() const
{
    return platform::Queue::currentSpecific(&isOnServerQueueKey_) == this;
}

std::shared_ptr<platform::Queue> NXHTTPServer::newSocketQueueForConnectionFromAddress(
    const QByteArray& address, NXAsyncSocket*)
{
    // Asked on the server queue just before the same socket is handed over; the address lasts
    // only for this call.
    acceptingPeer_ = peerKey(address);
    return nullptr;
}

void NXHTTPServer::didAcceptNewSocket(NXAsyncSocket*, std::shared_ptr<NXAsyncSocket> newSocket)
{
    const PeerKey peer = std::exchange(acceptingPeer_, PeerKey {});
    const size_t webSockets = webSocketCount_.load(std::memory_order_relaxed);
    PeerPlace place;
    {
        std::lock_guard<std::mutex> lock(connectionsLock_);
        const size_t open = connections_.size() + webSockets;
        if (open >= maximumConnections_) {
            NX_LOG_WARN("%@: Refused a connection: %lu connections are open", kThisClass,
                        static_cast<unsigned long>(open));
            newSocket->disconnect();
            return;
        }
        place = peers_->take(peer, maximumConnectionsPerPeer_);
        if (!place) {
            NX_LOG_WARN("%@: Refused a connection from %@: %lu connections from there are open",
                        kThisClass, hostOf(peer),
                        static_cast<unsigned long>(maximumConnectionsPerPeer_));
            newSocket->disconnect();
            return;
        }
    }
    // Connections share one configuration until the root changes: it never changes itself.
    if (!acceptConfig_)
        acceptConfig_ = config();
    std::shared_ptr<NXHTTPConnection> connection = connectionClass_(newSocket, acceptConfig_);
    if (!connection) {
        newSocket->disconnect();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(connectionsLock_);
        connections_.push_back({connection, std::move(place)});
    }
    connection->start();
}

void NXHTTPServer::connectionDidDie(NXHTTPConnection* connection, NXHTTPServer* likely)
{
    if (likely && likely->removeConnection(connection))
        return;
    std::lock_guard<std::mutex> lock(serversMutex());
    for (NXHTTPServer* server : liveServers())
        server->removeConnection(connection);
}

void NXHTTPServer::webSocketDidDie(NXWebSocket* webSocket)
{
    std::lock_guard<std::mutex> lock(serversMutex());
    for (NXHTTPServer* server : liveServers())
        server->removeWebSocket(webSocket);
}

bool NXHTTPServer::removeWebSocket(NXWebSocket* webSocket)
{
    // Released after the lock: the WebSocket may end here.
    Entry<NXWebSocket> leaving;
    std::lock_guard<std::mutex> lock(webSocketsLock_);
    if (!takeOut(webSockets_, webSocket, &leaving))
        return false;
    webSocketCount_ = webSockets_.size();
    return true;
}

bool NXHTTPServer::removeConnection(NXHTTPConnection* connection)
{
    // Released after the lock: the connection may end here. Its place goes back under the lock
    // already held.
    Entry<NXHTTPConnection> leaving;
    std::lock_guard<std::mutex> lock(connectionsLock_);
    if (!takeOut(connections_, connection, &leaving))
        return false;
    leaving.place.giveBackHoldingLock();
    return true;
}

// ----- Publication ------------------------------------------------------------------------------

void NXHTTPServer::publishBonjour()
{
    assert(isOnServerQueue() && "Must be on serverQueue");
    if (type_.isNull())
        return;
    netService_ = platform::ServicePublisher::create();
    platform::ServicePublisher::Service service;
    service.domain = domain_;
    service.type = type_;
    service.name = name_;
    service.port = asyncSocket_->localPort();
    service.txtRecord = txtRecordDictionary_;
    platform::ServicePublisher::Callbacks callbacks;
    callbacks.published = [domain = domain_, type = type_](const QString& name) {
        NX_LOG_INFO("Bonjour Service Published: domain(%@) type(%@) name(%@)", domain, type,
                    name);
    };
    callbacks.failed = [domain = domain_, type = type_, name = name_](const QString& reason) {
        NX_LOG_WARN("Failed to Publish Service: domain(%@) type(%@) name(%@) - %@", domain, type,
                    name, reason);
    };
    netService_->publish(service, std::move(callbacks));
}

void NXHTTPServer::unpublishBonjour()
{
    assert(isOnServerQueue() && "Must be on serverQueue");
    if (!netService_)
        return;
    netService_->stop();
    netService_.reset();
}
