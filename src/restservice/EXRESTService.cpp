// EXRESTService: domains, cookie sessions and the dispatch of one request.
#include "restservice/EXRESTService.h"

#include "core/Log.h"
#include "rest/EXRESTRequest.h"
#include "rest/EXRESTResponse.h"
#include "restservice/EXRESTServer.h"
#include "restservice/EXRESTServiceDomain.h"
#include "restservice/EXRESTSession.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// Used both to find the pair in a request and to build a new session's cookie, so the two stay in
// step.
const QString kCookieName = QStringLiteral("JSESSIONID");

// The value of the JSESSIONID pair in a Cookie header value; null when there is none.
QString sessionCookieValue(const QString& header)
{
    const QStringList pairs = header.split(QLatin1Char(';'));
    for (const QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        // Trimming matters because pairs are usually separated by "; ": "a=1; JSESSIONID=ab12"
        // yields " JSESSIONID=ab12" as its second piece. Pieces without "=" or with nothing before
        // it are passed over, and the first match wins.
        if (equals > 0 && pair.left(equals).trimmed() == kCookieName)
            return pair.mid(equals + 1).trimmed();
    }
    return QString();
}

QString randomCookieValue()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString value;
    // Each word is padded with zeros to 8 digits, so 0x1f gives "0000001f" and four words make 32
    // digits.
    for (quint32 word : words)
        value += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return value;
}

} // namespace

EXRESTService::EXRESTService(const QString& type, const QString& name, const QString& path)
    : type_(type), name_(name), path_(path)
{
}

EXRESTService::~EXRESTService()
{
    // Reset before the listener stops, so that a late timer which checks it already finds the
    // service gone.
    alive_.reset();
    stop();
}

void EXRESTService::periodicMaintenance()
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex_);
    dropStaleSessions();
}

void EXRESTService::addDomain(std::shared_ptr<EXRESTServiceDomain> domain)
{
    // std::move is only a cast here; the pointer is emptied inside the assignment, after
    // domain->path() has supplied the key.
    if (domain)
        domains_[domain->path()] = std::move(domain);
}

std::shared_ptr<EXRESTServiceDomain> EXRESTService::domainByPath(const QString& path) const
{
    const auto found = domains_.find(path);
    return found == domains_.end() ? nullptr : found->second;
}

std::shared_ptr<EXRESTSession> EXRESTService::createSessionWithId(int64_t sessionId,
                                                                  const QString& cookie)
{
    return std::make_shared<EXRESTSession>(sessionId, cookie);
}

std::shared_ptr<EXRESTSession> EXRESTService::sessionForCookie(const QString& cookieHeader,
                                                               const QString& peerAddress)
{
    const QString value = sessionCookieValue(cookieHeader);
    if (value.isEmpty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex_);
    auto session = sessionsByCookieValue_.value(value);
    // A cookie taken to another address opens nothing there.
    if (!session || session->isEnded() || session->peerAddress() != peerAddress)
        return nullptr;
    return session;
}

std::shared_ptr<EXRESTSession> EXRESTService::createSession(const QString& peerAddress)
{
    // Held to the end, so that making room, choosing an unused cookie value and entering both maps
    // are one step for other threads. The helpers below take no lock themselves and rely on the
    // caller holding this one.
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex_);
    dropStaleSessions();
    makeRoomForUnauthenticated(peerAddress);
    QString value = randomCookieValue();
    // A repeated value would replace the other session's entry in the cookie map.
    while (sessionsByCookieValue_.contains(value))
        value = randomCookieValue();
    const int64_t sessionId = ++maxSessionId_;
    // The session gets the whole "JSESSIONID=value" text, while the map is keyed by the value
    // alone, as sessionCookieValue returns it.
    auto session = createSessionWithId(sessionId, kCookieName + QLatin1Char('=') + value);
    if (!session)
        return nullptr;
    session->setPeerAddress(peerAddress);
    sessions_[sessionId] = session;
    sessionsByCookieValue_.insert(value, session);
    return session;
}

int EXRESTService::countSessions() const
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex_);
    return int(sessions_.size());
}

bool EXRESTService::reserveBodyBytes(qsizetype bytes)
{
    qsizetype held = bodyBytesInFlight_.load();
    do {
        // Subtracting first avoids overflow in held + bytes. With 90 MiB held, 10 MiB exceeds the
        // remaining 6 and is refused. When another thread changes the counter, the exchange fails
        // and reloads held, and the test runs again.
        if (bytes < 0 || bytes > kMaximumBodyBytesInFlight - held)
            return false;
    } while (!bodyBytesInFlight_.compare_exchange_weak(held, held + bytes));
    return true;
}

void EXRESTService::releaseBodyBytes(qsizetype bytes)
{
    // Nothing checks the amount: the caller must give back exactly what a successful
    // reserveBodyBytes took, once.
    bodyBytesInFlight_ -= bytes;
}

void EXRESTService::dropSession(int64_t sessionId)
{
    const auto found = sessions_.find(sessionId);
    if (found == sessions_.end())
        return;
    const auto existing = sessionsByCookieValue_.constFind(found->second->cookieValue());
    // The cookie entry is removed only if it still points to this session. It goes first because
    // the lookup needs the session that the last erase releases.
    if (existing != sessionsByCookieValue_.constEnd() && existing.value() == found->second)
        sessionsByCookieValue_.erase(existing);
    sessions_.erase(found);
}

void EXRESTService::dropStaleSessions()
{
    // Drops ended sessions and those idle past the limit, then the longest idle ones until one
    // more fits; a connection still holding a dropped session keeps it until it closes.
    const int64_t now = EXRESTSession::monotonicNow();
    std::vector<std::pair<int64_t, int64_t>> idleOrder; // (last activity, id), unpinned only
    // Ids are collected first because dropSession erases from sessions_, which would invalidate
    // the iterator of the running loop.
    std::vector<int64_t> gone;
    for (const auto& [sessionId, session] : sessions_) {
        // Tested before pinning, so an ended session goes even if it is pinned.
        if (session->isEnded()) {
            gone.push_back(sessionId);
            continue;
        }
        if (sessionIsPinned(*session))
            continue;
        if (now - session->lastActivity() >= kSessionIdleLimitMs)
            gone.push_back(sessionId);
        else
            idleOrder.emplace_back(session->lastActivity(), sessionId);
    }
    for (const int64_t sessionId : gone)
        dropSession(sessionId);
    if (sessions_.size() < size_t(kMaximumSessions))
        return;
    // Pairs sort by last activity, then by id. With 1000 sessions left, one is dropped and 999
    // remain, leaving room for the new one. Pinned sessions are not in the list, so they can keep
    // the count at the limit or above.
    std::sort(idleOrder.begin(), idleOrder.end());
    for (const auto& [activity, sessionId] : idleOrder) {
        if (sessions_.size() < size_t(kMaximumSessions))
            break;
        dropSession(sessionId);
    }
}

void EXRESTService::makeRoomForUnauthenticated(const QString& peerAddress)
{
    // Per address: the unauthenticated sessions in idle order (oldest first).
    std::map<QString, std::vector<std::pair<int64_t, int64_t>>> byAddress;
    size_t total = 0;
    for (const auto& [sessionId, session] : sessions_) {
        if (sessionIsAuthenticated(*session) || sessionIsPinned(*session))
            continue;
        byAddress[session->peerAddress()].emplace_back(session->lastActivity(), sessionId);
        ++total;
    }
    for (auto& [address, list] : byAddress)
        std::sort(list.begin(), list.end());
    // Creates an empty list for an address without such sessions. The reference stays valid, since
    // the std::map entry is not removed.
    auto& own = byAddress[peerAddress];
    // At 16 the oldest is dropped, leaving 15, so the session about to be made brings the address
    // back to 16.
    while (own.size() >= size_t(kMaximumUnauthenticatedSessionsPerAddress)) {
        dropSession(own.front().second);
        own.erase(own.begin());
        --total;
    }
    while (total >= size_t(kMaximumUnauthenticatedSessions)) {
        // Chosen anew on each pass, since a drop can change which address holds the most. On a tie
        // max_element takes the first in address order.
        auto largest = std::max_element(byAddress.begin(), byAddress.end(),
                                        [](const auto& a, const auto& b) {
                                            return a.second.size() < b.second.size();
                                        });
        if (largest == byAddress.end() || largest->second.empty())
            break;
        dropSession(largest->second.front().second);
        largest->second.erase(largest->second.begin());
        --total;
    }
}

std::unique_ptr<EXRESTResponse> EXRESTService::processRequest(const EXRESTRequest& request,
                                                              EXRESTSession& session)
{
    platform::log(QStringLiteral("[EXRESTService processRequest:]"));
    const QString methodPath = request.methodPath();
    // Splits at the last dot, so "a.b.c" calls method "c" of domain "a.b". Without a dot the whole
    // path is the method, and the domain is looked up under an empty path.
    const qsizetype dot = methodPath.lastIndexOf(QLatin1Char('.'));
    const QString method = dot < 0 ? methodPath : methodPath.mid(dot + 1);
    const QString domainPath = dot < 0 ? QString() : methodPath.left(dot);
    const auto domain = domainByPath(domainPath);
    return domain ? domain->processMethod(method, request, session) : nullptr;
}

std::shared_ptr<EXRESTServiceResponse> EXRESTService::responseForRequest(
    const QString& method, const QString& uri, const std::optional<QString>& cookieHeader,
    const QByteArray& body, std::shared_ptr<EXRESTSession>& linkedSession,
    const QString& peerAddress)
{
    // A session ended meanwhile (its device signed on anew) serves this connection no longer.
    if (linkedSession && linkedSession->isEnded())
        linkedSession.reset();
    // Whether this request found its session by the cookie it carried.
    bool boundByCookie = false;
    // The cookie is read only while the connection has no linked session. Later requests reuse the
    // linked one and leave boundByCookie false, so their replies carry Set-Cookie.
    if (!linkedSession) {
        if (cookieHeader)
            linkedSession = sessionForCookie(*cookieHeader, peerAddress);
        boundByCookie = bool(linkedSession);
        if (!linkedSession)
            linkedSession = createSession(peerAddress);
    }
    std::unique_ptr<EXRESTResponse> restResponse;
    // createSession can answer null when an overridden createSessionWithId does; the reply then
    // has an empty body and no cookie.
    if (linkedSession) {
        linkedSession->touch();
        EXRESTRequest request = EXRESTRequest::fromPath(uri);
        if (method == QLatin1String("POST") && !body.isEmpty())
            request.appendData(body);
        restResponse = processRequest(request, *linkedSession);
        // Touched again after the work, so that idle time counts from the end of a long request
        // and not from its start.
        linkedSession->touch();
    }
    // A null result, as for an unknown domain, becomes an empty body, so the caller still gets a
    // response object.
    auto response = std::make_shared<EXRESTServiceResponse>(restResponse ? restResponse->data()
                                                                         : QByteArray());
    // A request that brought its session's cookie needs it not again; every other reply names
    // the session, so that a client whose cookie was unknown learns the new one.
    if (linkedSession && !boundByCookie)
        response->addHttpHeader(QStringLiteral("Set-Cookie"), linkedSession->cookie());
    return response;
}
