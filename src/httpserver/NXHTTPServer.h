// NXHTTPServer: the listening side of the embedded HTTP/1.1 server. It listens on one socket,
// makes a connection object for every accepted socket, keeps the live connections and publishes
// the service on the local network while a service type is set.
#pragma once

#include "network/NXAsyncSocket.h"
#include "httpserver/NXHTTPConfig.h"

#include "core/Error.h"
#include "core/SerialQueue.h"
#include "core/SpareBlocks.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class NXHTTPConnection;
class NXWebSocket;

namespace platform {
class ServicePublisher;
}

class NXHTTPServer : public NXAsyncSocketDelegate,
                     public std::enable_shared_from_this<NXHTTPServer> {
public:
    // Makes the connection object for an accepted socket.
    using ConnectionFactory = std::function<std::shared_ptr<NXHTTPConnection>(
        std::shared_ptr<NXAsyncSocket>, std::shared_ptr<NXHTTPConfig>)>;
    using TXTRecord = std::optional<QMap<QString, QByteArray>>;

    // The factory of a connection class constructible from a socket and a configuration (made
    // from the thread's spare blocks when it has one: a connection object per connection).
    template<class Connection>
    static ConnectionFactory connectionClass()
    {
        return [](std::shared_ptr<NXAsyncSocket> socket, std::shared_ptr<NXHTTPConfig> config) {
            return std::allocate_shared<Connection>(platform::SpareBlockAllocator<Connection>(),
                                                    std::move(socket), std::move(config));
        };
    }

    // A stopped server; it must be owned by a shared pointer before it starts.
    NXHTTPServer();
    // Stops the server (connections included) and detaches the listening socket.
    ~NXHTTPServer() override;
    NXHTTPServer(const NXHTTPServer&) = delete;
    NXHTTPServer& operator=(const NXHTTPServer&) = delete;

    // Settings: read synchronously and written asynchronously on the server queue. Interface,
    // port, domain, type and name take effect at the next start or republication.
    QString documentRoot() const; // null: no file lookup
    void setDocumentRoot(const QString& root);
    ConnectionFactory connectionClass() const; // default: NXHTTPConnection
    void setConnectionClass(ConnectionFactory factory);
    QString interface() const; // null: every interface
    void setInterface(const QString& interface);
    uint16_t port() const; // 0: the system chooses
    void setPort(uint16_t port);
    QString domain() const; // default "local."
    void setDomain(const QString& domain);
    QString name() const; // default "": the computer's name
    void setName(const QString& name);
    QString type() const; // null (the default): nothing is published
    void setType(const QString& type);
    TXTRecord TXTRecordDictionary() const;
    // Updates a published service's record at once.
    void setTXTRecordDictionary(const TXTRecord& record);
    // Live connections (HTTP and WebSocket together) beyond this are closed as they are accepted
    // (default 256).
    size_t maximumConnections() const;
    void setMaximumConnections(size_t count);
    // Live connections from one peer address beyond this are closed as they are accepted
    // (default 16), so that one host cannot hold every slot; 0 means no such limit.
    size_t maximumConnectionsPerPeer() const;
    void setMaximumConnectionsPerPeer(size_t count);

    // The port listened on while running, else 0.
    uint16_t listeningPort() const;
    // The name the service is published under; null when none is.
    QString publishedName() const;

    // Listens (and publishes when a type is set). False with `error` set when listening fails.
    bool start(platform::Error* error = nullptr);
    // Stops listening and publishing; unless `keepExistingConnections`, stops every connection
    // and WebSocket. Kept ones stay in their lists until they die.
    void stop(bool keepExistingConnections = false);
    bool isRunning() const;
    size_t numberOfHTTPConnections() const;
    size_t numberOfWebSocketConnections() const;
    // Keeps a WebSocket a connection handed its socket to, until it dies or the server stops.
    // Given that connection, the WebSocket takes over its place in the connection limits.
    void addWebSocket(std::shared_ptr<NXWebSocket> webSocket,
                      const NXHTTPConnection* from = nullptr);

    // A configuration for a new connection: this server, its root and its connection queue.
    std::shared_ptr<NXHTTPConfig> config() const;
    void republishBonjour();

    const std::shared_ptr<platform::SerialQueue>& serverQueue() const { return serverQueue_; }
    const std::shared_ptr<platform::SerialQueue>& connectionQueue() const
    {
        return connectionQueue_;
    }

    // Told by every connection that dies; each server drops it from its list when it holds it.
    // `likely`, when given, is asked first: the server the connection was made for.
    static void connectionDidDie(NXHTTPConnection* connection, NXHTTPServer* likely = nullptr);
    // The same for every WebSocket that closes.
    static void webSocketDidDie(NXWebSocket* webSocket);

    std::shared_ptr<platform::Queue> newSocketQueueForConnectionFromAddress(
        const QByteArray& address, NXAsyncSocket* socket) override;
    void didAcceptNewSocket(NXAsyncSocket* socket, std::shared_ptr<NXAsyncSocket> newSocket) override;

private:
    void later(platform::Block change);
    void publishBonjour();
    void unpublishBonjour();
    bool isOnServerQueue() const;
    // False when this server does not hold it.
    bool removeConnection(NXHTTPConnection* connection);
    bool removeWebSocket(NXWebSocket* webSocket);
    // Empties the WebSocket list and stops each one it held.
    void stopWebSockets();

    std::shared_ptr<platform::SerialQueue> serverQueue_;
    std::shared_ptr<platform::SerialQueue> connectionQueue_;
    std::shared_ptr<NXAsyncSocket> asyncSocket_;
    QString documentRoot_;
    ConnectionFactory connectionClass_;
    QString interface_;
    uint16_t port_ = 0;
    QString domain_ = QStringLiteral("local.");
    QString type_;
    QString name_ = QStringLiteral("");
    TXTRecord txtRecordDictionary_;
    size_t maximumConnections_ = 256;
    size_t maximumConnectionsPerPeer_ = 16;
    // Connections per peer address; each live connection or WebSocket holds one place, given
    // back when the place's holder is released.
    struct PeerTable;
    struct PeerCount;
    // A place in the table: given back when destroyed; a connection hands it on to the
    // WebSocket that takes over its socket. Taking or giving one back allocates nothing.
    class PeerPlace {
    public:
        PeerPlace() = default;
        PeerPlace(PeerTable* table, PeerCount* count)
            : table_(table)
            , count_(count)
        {
        }
        PeerPlace(PeerPlace&& other) noexcept
            : table_(std::exchange(other.table_, nullptr))
            , count_(std::exchange(other.count_, nullptr))
        {
        }
        PeerPlace& operator=(PeerPlace&& other) noexcept
        {
            if (this != &other) {
                if (count_)
                    giveBack();
                table_ = std::exchange(other.table_, nullptr);
                count_ = std::exchange(other.count_, nullptr);
            }
            return *this;
        }
        ~PeerPlace()
        {
            if (count_)
                giveBack();
        }
        explicit operator bool() const { return count_ != nullptr; }
        // Gives the place back now, with the connection list's lock held (no-op when empty).
        void giveBackHoldingLock();

    private:
        void giveBack(); // when holding a place
        PeerTable* table_ = nullptr;
        PeerCount* count_ = nullptr;
    };
    // Outlives every place: they live in the lists below, or in locals of this server's calls.
    // Guarded by `connectionsLock_`, which every place giving itself back takes; so no place may
    // be destroyed while that lock is held.
    std::unique_ptr<PeerTable> peers_;
    // The configuration handed to accepted connections (server queue only).
    std::shared_ptr<NXHTTPConfig> acceptConfig_;
    // The peer of the socket being accepted, as its key in the table (server queue only).
    std::array<unsigned char, 17> acceptingPeer_ {};
    std::unique_ptr<platform::ServicePublisher> netService_;
    bool isRunning_ = false;

    template<class Held>
    struct Entry {
        std::shared_ptr<Held> held;
        PeerPlace place;
    };
    // Takes the entry holding `held` out of `list` (its order does not matter); false when none
    // does. Called with the list's lock held.
    template<class Held>
    static bool takeOut(std::vector<Entry<Held>>& list, const Held* held, Entry<Held>* taken);

    mutable std::mutex connectionsLock_;
    std::vector<Entry<NXHTTPConnection>> connections_;
    // Never held together with `connectionsLock_`.
    mutable std::mutex webSocketsLock_;
    std::vector<Entry<NXWebSocket>> webSockets_;
    // The size of webSockets_, read by the accept without that list's lock.
    std::atomic<size_t> webSocketCount_{0};

    // Their addresses are the queue-specific keys that mark the two queues.
    const char isOnServerQueueKey_ = 0;
    const char isOnConnectionQueueKey_ = 0;
};
