// BVBrivantaService: the sync service with its domain and sessions.
#include "syncserver/BVBrivantaService.h"

#include "syncserver/BVBrivantaSession.h"
#include "syncserver/BVBrivantaSyncServiceDomain.h"
#include "syncserver/BVServerSyncManager.h"

// Sets up the service with its single sync domain and decides how the sessions it creates are
// treated. Authentication rests on the device stored in the session, pinning on whether the
// session owns the current run. Both answers are false for a session of another class, since the
// cast then yields null.
BVBrivantaService::BVBrivantaService()
    : EXRESTService(QStringLiteral("_brivanta._tcp"), QString())
{
    addDomain(std::make_shared<BVBrivantaSyncServiceDomain>());
}

std::shared_ptr<EXRESTSession> BVBrivantaService::createSessionWithId(int64_t sessionId,
                                                                      const QString& cookie)
{
    // A new session has not negotiated the protocol version.
    return std::make_shared<BVBrivantaSession>(sessionId, cookie);
}

bool BVBrivantaService::sessionIsAuthenticated(const EXRESTSession& session) const
{
    const auto* brivantaSession = dynamic_cast<const BVBrivantaSession*>(&session);
    // An ended session may still hold its device, so the end is checked as well.
    return brivantaSession && !session.isEnded() && brivantaSession->clientDevice();
}

bool BVBrivantaService::sessionIsPinned(const EXRESTSession& session) const
{
    const auto* brivantaSession = dynamic_cast<const BVBrivantaSession*>(&session);
    return brivantaSession && BVServerSyncManager::sessionOwnsRun(*brivantaSession);
}

void BVBrivantaService::periodicMaintenance()
{
    EXRESTService::periodicMaintenance();
    // Ends silent runs even when no request arrives; processMethod makes the same call before it
    // handles one.
    BVServerSyncManager::cancelAbandonedSyncing();
}
