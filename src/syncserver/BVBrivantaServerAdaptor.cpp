// BVBrivantaServerAdaptor: dates shifted by the clock offset on their way to and from a client.
#include "syncserver/BVBrivantaServerAdaptor.h"
#include "values/EXCalendar.h"

#include <cmath>

namespace {

QDateTime shifted(const QDateTime& date, double seconds)
{
    if (!date.isValid() || seconds == 0)
        return date;
    return date.addMSecs(std::llround(seconds * 1000.0));
}

} // namespace

void BVBrivantaServerAdaptor::calculateServerOffsetFromClientTime(const QDateTime& clientTime)
{
    serverOffset_ = clientTime.isValid()
        ? double(EXCalendar::now().toMSecsSinceEpoch()
                 - clientTime.toMSecsSinceEpoch())
            / 1000.0
        : 0.0;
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
