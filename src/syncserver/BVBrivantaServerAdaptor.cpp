// BVBrivantaServerAdaptor: dates shifted by the clock offset on their way to and from a client.
#include "syncserver/BVBrivantaServerAdaptor.h"
#include "values/EXCalendar.h"

#include <cmath>

namespace {

// Moves dates between the client's clock and the server's by a signed number of seconds; an
// invalid date or an offset of 0 passes through as it is. The offset is measured once from the
// client's time and kept in serverOffset_. Outgoing dates are shifted by its negative and incoming
// ones by its positive value, so the two shifts cancel out.
QDateTime shifted(const QDateTime& date, double seconds)
{
    if (!date.isValid() || seconds == 0)
        return date;
    return date.addMSecs(std::llround(seconds * 1000.0));
}

} // namespace

double BVBrivantaServerAdaptor::offsetBetween(const QDateTime& now, const QDateTime& clientTime)
{
    if (!clientTime.isValid() || !now.isValid())
        return 0;
    const double seconds
        = double(now.toMSecsSinceEpoch() - clientTime.toMSecsSinceEpoch()) / 1000.0;
    if (std::fabs(seconds) < kClockTolerance)
        return 0;
    // A server at 100.0 s and a client at 97.4 s differ by 2.6, giving 3; at 98.1 the difference
    // of 1.9 gives 0.
    return std::round(seconds);
}

void BVBrivantaServerAdaptor::calculateServerOffsetFromClientTime(const QDateTime& clientTime)
{
    serverOffset_ = offsetBetween(EXCalendar::now(), clientTime);
}

QDateTime BVBrivantaServerAdaptor::adjustDateForClient(const QDateTime& date) const
{
    return shifted(date, -serverOffset_);
}

QDateTime BVBrivantaServerAdaptor::adjustDateForServer(const QDateTime& date) const
{
    return shifted(date, serverOffset_);
}

QDateTime BVBrivantaServerAdaptor::dateForPeer(const QDateTime& date) const
{
    return EXRESTAdaptor::dateForPeer(adjustDateForClient(date));
}

QDateTime BVBrivantaServerAdaptor::dateFromPeer(const QDateTime& date) const
{
    return adjustDateForServer(EXRESTAdaptor::dateFromPeer(date));
}
