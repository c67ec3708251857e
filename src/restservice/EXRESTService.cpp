// EXRESTService: domains, cookie sessions and the dispatch of one request.
#include "restservice/EXRESTService.h"

#include "platform/Log.h"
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

const QString kCookieName = QStringLiteral("JSESSIONID");

// The value of the JSESSIONID pair in a Cookie header value; null when there is none.
QString sessionCookieValue(const QString& header)
{
    const QStringList pairs = header.split(QLatin1Char(';'));
    for (const QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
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

std::shared_ptr<EXRESTSession> EXRESTService::sessionForCookie(const QString& cookieHeader)
{
    const QString value = sessionCookieValue(cookieHeader);
    if (value.isEmpty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex_);
    return sessionsByCookieValue_.value(value);
}

std::shared_ptr<EXRESTSession> EXRESTService::createSession()
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex_);
    dropStaleSessions();
    QString value = randomCookieValue();
    while (sessionsByCookieValue_.contains(value))
        value = randomCookieValue();
    const int64_t sessionId = ++maxSessionId_;
    auto session = createSessionWithId(sessionId, kCookieName + QLatin1Char('=') + value);
    if (!session)
        return nullptr;
    sessions_[sessionId] = session;
    sessionsByCookieValue_.insert(value, session);
    return session;
}

int EXRESTService::countSessions() const
{
    std::lock_guard<std::recursive_mutex> lock(sessionsMutex_);
    return int(sessions_.size());
}

void EXRESTService::dropStaleSessions()
{
    // Drops sessions idle past the limit, then the longest idle ones until one more fits; a
    // connection still holding a dropped session keeps it until it closes.
    const int64_t now = EXRESTSession::monotonicNow();
    std::vector<std::pair<int64_t, int64_t>> idleOrder; // (last activity, id), unpinned only
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        const EXRESTSession& session = *it->second;
        if (sessionIsPinned(session)) {
            ++it;
            continue;
        }
        if (now - session.lastActivity() >= kSessionIdleLimitMs) {
            sessionsByCookieValue_.remove(session.cookieValue());
            it = sessions_.erase(it);
            continue;
        }
        idleOrder.emplace_back(session.lastActivity(), it->first);
        ++it;
    }
    if (sessions_.size() < size_t(kMaximumSessions))
        return;
    std::sort(idleOrder.begin(), idleOrder.end());
    for (const auto& [activity, sessionId] : idleOrder) {
        if (sessions_.size() < size_t(kMaximumSessions))
            break;
        const auto found = sessions_.find(sessionId);
        sessionsByCookieValue_.remove(found->second->cookieValue());
        sessions_.erase(found);
    }
}

std::unique_ptr<EXRESTResponse> EXRESTService::processRequest(const EXRESTRequest& request,
                                                              EXRESTSession& session)
{
    platform::log(QStringLiteral("[EXRESTService processRequest:]"));
    const QString methodPath = request.methodPath();
    const qsizetype dot = methodPath.lastIndexOf(QLatin1Char('.'));
    const QString method = dot < 0 ? methodPath : methodPath.mid(dot + 1);
    const QString domainPath = dot < 0 ? QString() : methodPath.left(dot);
    const auto domain = domainByPath(domainPath);
    return domain ? domain->processMethod(method, request, session) : nullptr;
}

std::shared_ptr<EXRESTServiceResponse> EXRESTService::responseForRequest(
    const QString& method, const QString& uri, const std::optional<QString>& cookieHeader,
    const QByteArray& body, std::shared_ptr<EXRESTSession>& linkedSession)
{
    // Whether this request found its session by the cookie it carried.
    bool boundByCookie = false;
    if (!linkedSession) {
        if (cookieHeader)
            linkedSession = sessionForCookie(*cookieHeader);
        boundByCookie = bool(linkedSession);
        if (!linkedSession)
            linkedSession = createSession();
    }
    std::unique_ptr<EXRESTResponse> restResponse;
    if (linkedSession) {
        linkedSession->touch();
        EXRESTRequest request = EXRESTRequest::fromPath(uri);
        if (method == QLatin1String("POST") && !body.isEmpty())
            request.appendData(body);
        restResponse = processRequest(request, *linkedSession);
        linkedSession->touch();
    }
    auto response = std::make_shared<EXRESTServiceResponse>(restResponse ? restResponse->data()
                                                                         : QByteArray());
    // A request that brought its session's cookie needs it not again; every other reply names
    // the session, so that a client whose cookie was unknown learns the new one.
    if (linkedSession && !boundByCookie)
        response->addHttpHeader(QStringLiteral("Set-Cookie"), linkedSession->cookie());
    return response;
}
