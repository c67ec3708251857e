// BVBrivantaService: the sync service this computer offers paired devices on the local network:
// type "_brivanta._tcp", announced under the computer's name, one "sync" domain, and sessions
// that remember negotiation and sign-on.
#pragma once

#include "restservice/EXRESTService.h"

class BVBrivantaService : public EXRESTService {
public:
    BVBrivantaService();

    // Signed on as a paired device.
    bool sessionIsAuthenticated(const EXRESTSession& session) const override;

protected:
    std::shared_ptr<EXRESTSession> createSessionWithId(int64_t sessionId,
                                                       const QString& cookie) override;
    // The session of the run going on is kept however long it stays silent (the run's watchdog
    // ends it instead).
    bool sessionIsPinned(const EXRESTSession& session) const override;
    // Also ends a run whose client went silent.
    void periodicMaintenance() override;
};
