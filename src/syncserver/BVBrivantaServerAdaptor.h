// BVBrivantaServerAdaptor: the sync server's REST adaptor: it shifts every date by the run's
// clock offset, so a client sends and receives times on its own clock while this computer stores
// them on its own.
#pragma once

#include "rest/EXRESTAdaptor.h"

class BVBrivantaServerAdaptor : public EXRESTAdaptor {
public:
    // Server clock minus client clock, in seconds; 0 passes dates unchanged.
    double serverOffset() const { return serverOffset_; }
    void setServerOffset(double seconds) { serverOffset_ = seconds; }
    // The offset from the client's current time (an invalid time gives 0).
    void calculateServerOffsetFromClientTime(const QDateTime& clientTime);
    // To the client's clock, and back to the server's; a missing date stays missing.
    QDateTime adjustDateForClient(const QDateTime& date) const;
    QDateTime adjustDateForServer(const QDateTime& date) const;

protected:
    QDateTime dateForPeer(const QDateTime& date) const override;
    QDateTime dateFromPeer(const QDateTime& date) const override;

private:
    double serverOffset_ = 0;
};
