// EXRESTSession: identity and last activity of one REST session.
#include "restservice/EXRESTSession.h"

#include <chrono>

// Holds a session's identity and its time of last activity, which starts at creation and moves on
// with touch. Times come from the steady clock plus an offset shared by all sessions.
EXRESTSession::EXRESTSession(int64_t sessionId, const QString& cookie)
    : sessionId_(sessionId), cookie_(cookie), lastActivity_(monotonicNow())
{
}

QString EXRESTSession::cookieValue() const
{
    // The cut is at the first equals sign: "a=b=c" gives "b=c".
    const qsizetype equals = cookie_.indexOf(QLatin1Char('='));
    return equals < 0 ? cookie_ : cookie_.mid(equals + 1);
}

void EXRESTSession::touch()
{
    lastActivity_.store(monotonicNow());
}

namespace {

std::atomic<int64_t> clockAdvance {0};

} // namespace

int64_t EXRESTSession::monotonicNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()
        + clockAdvance.load();
}

void EXRESTSession::advanceClockForTesting(int64_t milliseconds)
{
    clockAdvance += milliseconds;
}
