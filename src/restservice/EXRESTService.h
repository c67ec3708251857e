// EXRESTService: a REST service: an HTTP listener, named domains and cookie sessions. Each request
// that reaches one of its connections is bound to a session found or created by its cookie and
// dispatched by method path ("domain.method") to a domain, whose XML reply becomes the body.
#pragma once

#include "restservice/EXRESTServiceResponse.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class EXRESTRequest;
class EXRESTResponse;
class EXRESTServer;

namespace platform {
class TimerSource;
}
class EXRESTServiceDomain;
class EXRESTSession;

class EXRESTService {
public:
    // Sessions idle this long are dropped when new ones are made, unless pinned.
    static constexpr int64_t kSessionIdleLimitMs = 30 * 60 * 1000;
    // The most sessions kept; the longest idle one that is not pinned makes room.
    static constexpr int kMaximumSessions = 1000;
    // Sessions that have not authenticated are kept apart, so that a flood of them never pushes
    // out the others: at most this many from one address (its own longest idle makes room),
    // and this many in all (the longest idle of the address holding the most makes room).
    static constexpr int kMaximumUnauthenticatedSessionsPerAddress = 16;
    static constexpr int kMaximumUnauthenticatedSessions = 256;
    // POST bodies above this size are refused (413) and their connection closed.
    static constexpr qsizetype kMaximumBodySize = 32 * 1024 * 1024;
    // The same for requests of sessions that have not authenticated: none of their methods
    // takes a body of any size.
    static constexpr qsizetype kMaximumUnauthenticatedBodySize = 64 * 1024;
    // Body bytes held by all requests of the service at once; past it a request is refused
    // with 503 and its body is not kept.
    static constexpr qsizetype kMaximumBodyBytesInFlight = 96 * 1024 * 1024;
    // Seconds between two runs of periodicMaintenance() while listening.
    static constexpr double kMaintenanceInterval = 15;

    // `type` and `name` are the announced service type and name (an empty name lets the system
    // use the computer's name); `path` is kept but not used.
    EXRESTService(const QString& type, const QString& name, const QString& path = QString());
    virtual ~EXRESTService();
    EXRESTService(const EXRESTService&) = delete;
    EXRESTService& operator=(const EXRESTService&) = delete;

    const QString& type() const { return type_; }
    const QString& name() const { return name_; }
    const QString& path() const { return path_; }
    // The id of the latest start; 0 before the first.
    int64_t serviceId() const { return serviceId_; }

    // Registers a domain under its path, replacing one of the same path.
    void addDomain(std::shared_ptr<EXRESTServiceDomain> domain);
    std::shared_ptr<EXRESTServiceDomain> domainByPath(const QString& path) const;

    // Starts a new HTTP listener that connections find under `serviceId` (the service manager
    // registers it): port 0 lets the system choose; `loopbackOnly` listens on the loopback
    // interface only and announces nothing (tests). False, logged, when it cannot listen.
    bool startListeningWithId(int64_t serviceId, uint16_t port, bool loopbackOnly = false);
    // Stops and releases the listener (its connections close); the service can start again.
    void stop();
    bool isListening() const;
    // The port listened on; 0 when not listening.
    uint16_t listeningPort() const;

    // ---- Sessions and dispatch (called on the listener's connection queue) -----------------
    // The session whose cookie value is the one of "JSESSIONID" in a Cookie header value (pairs
    // separated by ";") and which was opened from `peerAddress`; null when none matches or the
    // session has ended.
    std::shared_ptr<EXRESTSession> sessionForCookie(const QString& cookieHeader,
                                                    const QString& peerAddress = QString());
    // A new session from `peerAddress` with a cookie of 32 hexadecimal digits from the system's
    // random source; room is made under the limits above.
    std::shared_ptr<EXRESTSession> createSession(const QString& peerAddress = QString());
    int countSessions() const;
    // Whether a session has proved who it is (its requests may then carry large bodies and it
    // does not count against the unauthenticated limits). The base knows no authentication.
    virtual bool sessionIsAuthenticated(const EXRESTSession&) const { return false; }

    // The in-flight body budget: reserves `bytes` for a request body; false (nothing reserved)
    // when it would pass kMaximumBodyBytesInFlight. Any thread.
    bool reserveBodyBytes(qsizetype bytes);
    void releaseBodyBytes(qsizetype bytes);
    qsizetype bodyBytesInFlight() const { return bodyBytesInFlight_.load(); }
    // The domain's reply for the request's method path, or null.
    std::unique_ptr<EXRESTResponse> processRequest(const EXRESTRequest& request,
                                                   EXRESTSession& session);
    // One HTTP request of a connection: binds `linkedSession` on the connection's first request
    // (by `cookieHeader`, nullopt when the request had none), dispatches `uri` with the POST
    // `body` and answers the reply with "Set-Cookie" where due. Never null.
    // `peerAddress` is the address the request came from. A linked session that has ended is
    // replaced as if the connection had none.
    std::shared_ptr<EXRESTServiceResponse> responseForRequest(
        const QString& method, const QString& uri, const std::optional<QString>& cookieHeader,
        const QByteArray& body, std::shared_ptr<EXRESTSession>& linkedSession,
        const QString& peerAddress = QString());

protected:
    // The session object for a new session; the base makes an EXRESTSession.
    virtual std::shared_ptr<EXRESTSession> createSessionWithId(int64_t sessionId,
                                                               const QString& cookie);
    // Whether a session must be kept however long idle (a service's running work).
    virtual bool sessionIsPinned(const EXRESTSession&) const { return false; }
    // Runs every kMaintenanceInterval seconds on the connection queue while listening, between
    // requests; the base drops stale sessions.
    virtual void periodicMaintenance();

private:
    void dropStaleSessions();
    void dropSession(int64_t sessionId);
    void makeRoomForUnauthenticated(const QString& peerAddress);
    void stopListener();

    const QString type_;
    const QString name_;
    const QString path_;
    int64_t serviceId_ = 0;
    int64_t maxSessionId_ = 0;
    std::map<QString, std::shared_ptr<EXRESTServiceDomain>> domains_;
    // Guards the session maps: the connection queue and test or shell threads may both read.
    mutable std::recursive_mutex sessionsMutex_;
    std::map<int64_t, std::shared_ptr<EXRESTSession>> sessions_;
    QHash<QString, std::shared_ptr<EXRESTSession>> sessionsByCookieValue_;
    mutable std::recursive_mutex listenerMutex_;
    std::shared_ptr<EXRESTServer> httpServer_;
    std::shared_ptr<platform::TimerSource> maintenanceTimer_;
    std::atomic<qsizetype> bodyBytesInFlight_ {0};
    // Lets a timer firing late see that the service is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
