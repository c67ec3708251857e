// BVBrivantaServerAdaptor: the sync server's REST adaptor: it shifts every date by the run's
// clock offset, so a client sends and receives times on its own clock while this computer stores
// them on its own.
#pragma once

#include "rest/EXRESTAdaptor.h"

class BVBrivantaServerAdaptor : public EXRESTAdaptor {
public:
    // Clock differences below this many seconds are request travel time, not a clock set
    // differently: they count as 0, so that stored dates keep their value run after run.
    static constexpr double kClockTolerance = 2.0;

    // Server clock minus client clock in seconds, from the server's time `now` and the client's
    // `clientTime` (invalid: 0). Under the tolerance it is 0; above, whole seconds, so that the
    // travel time of one run's request does not move dates that another run sent.
    static double offsetBetween(const QDateTime& now, const QDateTime& clientTime);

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
