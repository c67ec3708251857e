// NXHTTPRequest: the class-wide services: default time-out, bandwidth throttling, session cookies,
// default user agent, MIME types, default cache, activity counter, shared queue, request thread.
#include "httpclient/NXHTTPRequest.h"

#include "httpclient/NXCookieStorage.h"
#include "values/NXEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTimer>

#include <deque>
#include <numeric>
#include <sys/utsname.h>

namespace {

using Clock = NXHTTPRequest::BandwidthClock;

// Atomic, so any thread may read or change it without a lock.
std::atomic<double> defaultTimeOut{10.0};

// Bandwidth measurement and throttling, behind one plain lock that nothing re-enters.
struct Bandwidth {
    std::mutex lock;
    uint64_t maximumPerSecond = 0;
    uint64_t usedInPeriod = 0;
    uint64_t averagePerSecond = 0;
    // The end of the running period, not its start; empty until the first measurement.
    std::optional<Clock::time_point> measurementDate;
    std::optional<Clock::time_point> wakeUpTime;
    // The byte counts of the last periods, oldest first.
    std::deque<uint64_t> tracker;
    // When set, replaces the steady time source for every throttling decision. It is called with
    // the lock held, so it must not call back into the bandwidth functions.
    std::function<Clock::time_point()> clock;

    Clock::time_point now() const { return clock ? clock() : Clock::now(); }
};

// Allocated once and never deleted, so threads still running at process exit can go on using the
// lock. The other state accessors below follow the same pattern.
Bandwidth& bandwidth()
{
    static Bandwidth* state = new Bandwidth;
    return *state;
}

constexpr size_t TrackedPeriods = 5;

// Closes the measurement period; the lock is held.
void recordBandwidthUsage(Bandwidth& state)
{
    const Clock::time_point now = state.now();
    // An idle period wipes the history, so the average drops to zero at once instead of fading out
    // over several periods.
    if (state.usedInPeriod == 0) {
        state.tracker.clear();
    } else {
        // One entry drops per whole second that passed without a measurement.
        double interval = state.measurementDate
                              ? std::chrono::duration<double>(*state.measurementDate - now).count()
                              : 0.0;
        while (!state.tracker.empty() && (interval < 0 || state.tracker.size() > TrackedPeriods)) {
            state.tracker.pop_front();
            interval += 1;
        }
    }
    // Appending before the division guarantees at least one entry, so the average never divides by
    // zero. Entries of 100, 200 and 301 bytes give 601 / 3 = 200, rounded down.
    state.tracker.push_back(state.usedInPeriod);
    state.measurementDate = now + std::chrono::seconds(1);
    state.usedInPeriod = 0;
    const uint64_t sum = std::accumulate(state.tracker.begin(), state.tracker.end(), uint64_t(0));
    state.averagePerSecond = sum / state.tracker.size();
}

struct SessionCookies {
    // Recursive because sessionCookies() calls setSessionCookies() while already holding it.
    std::recursive_mutex lock;
    // Unset means no list was ever created, which differs from an empty list.
    std::optional<QList<NXHTTPCookie>> cookies;
};

SessionCookies& sessionCookieState()
{
    static SessionCookies* state = new SessionCookies;
    return *state;
}

struct UserAgent {
    std::mutex lock;
    // A separate flag is needed because a null value is a legitimate result and must not trigger
    // another build.
    bool built = false;
    QString value;
};

UserAgent& userAgentState()
{
    static UserAgent* state = new UserAgent;
    return *state;
}

// The running-request counter of the activity indicator.
struct Activity {
    std::recursive_mutex lock;
    int64_t runningRequests = 0;
    bool updateIndicator = true;
};

Activity& activity()
{
    static Activity* state = new Activity;
    return *state;
}

std::mutex defaultCacheLock;
std::shared_ptr<NXCacheDelegate> defaultCacheValue;

// The kernel release as "major.minor.patch"; null when it cannot be read.
QString systemVersion()
{
    struct utsname names;
    if (uname(&names) != 0)
        return QString();
    // Only the leading numbers count, and a missing third one becomes 0: "6.8.0-45-generic" gives
    // "6.8.0", and "6.8-rc1" gives "6.8.0" too.
    static const QRegularExpression version(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = version.match(QString::fromLatin1(names.release));
    if (!match.hasMatch())
        return QString();
    const QString third = match.captured(3);
    return QStringLiteral("%1.%2.%3")
        .arg(match.captured(1).toUInt())
        .arg(match.captured(2).toUInt())
        .arg(third.isEmpty() ? 0u : third.toUInt());
}

// Returns null if the product name is empty or the kernel release can't be read, so a partly
// filled string is never produced. Each UTF-8 byte of the name becomes one Latin-1 character, so a
// two-byte letter takes up two characters here.
QString buildUserAgent()
{
    const QString name = QStringLiteral(BRIVANTA_PRODUCT_NAME);
    if (name.isEmpty())
        return QString();
    const QString version = NXHTTPRequest::userAgentVersion(QStringLiteral(BRIVANTA_VERSION),
                                                            QStringLiteral(BRIVANTA_BUILD_VERSION));
    const QString system = systemVersion();
    if (system.isNull())
        return QString();
    // The name's UTF-8 bytes stand in the header as they are.
    return QStringLiteral("%1 %2 (%3; %4 %5; %6)")
        .arg(QString::fromLatin1(name.toUtf8()), version, QStringLiteral("X11"),
             QStringLiteral("Linux"), system, NXEnvironment::userLocaleIdentifier());
}

} // namespace

// ---- Time-out ----

double NXHTTPRequest::defaultTimeOutSeconds()
{
    return defaultTimeOut.load();
}

void NXHTTPRequest::setDefaultTimeOutSeconds(double seconds)
{
    defaultTimeOut.store(seconds);
}

// ---- Bandwidth ----

bool NXHTTPRequest::isBandwidthThrottled()
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    return state.maximumPerSecond > 0;
}

uint64_t NXHTTPRequest::maxBandwidthPerSecond()
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    return state.maximumPerSecond;
}

void NXHTTPRequest::setMaxBandwidthPerSecond(uint64_t bytes)
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    // Zero switches throttling off. A wake-up time already computed from the old limit stays until
    // the next calculation replaces it.
    state.maximumPerSecond = bytes;
}

void NXHTTPRequest::incrementBandwidthUsedInLastSecond(uint64_t bytes)
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    state.usedInPeriod += bytes;
}

uint64_t NXHTTPRequest::averageBandwidthUsedPerSecond()
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    return state.averagePerSecond;
}

void NXHTTPRequest::measureBandwidthUsage()
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    // Closing the period also resets the used count and sets the measurement date. The overrun
    // test below therefore can't fire on a call that closed a period, and the date it dereferences
    // is always set.
    if (!state.measurementDate || *state.measurementDate <= state.now())
        recordBandwidthUsage(state);
    const uint64_t limit = state.maximumPerSecond;
    if (limit > 0 && state.usedInPeriod > limit) {
        // The overrun of a period is paid for with waiting after it.
        const double extra = double(state.usedInPeriod - limit) / double(limit);
        // With a limit of 1000 and 1500 bytes used, the excess is 0.5 of a second's budget, so
        // reading may resume half a second after the period ends.
        state.wakeUpTime = *state.measurementDate
                           + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(extra));
    }
}

uint64_t NXHTTPRequest::maxUploadReadLength()
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    const uint64_t limit = state.maximumPerSecond;
    const uint64_t used = state.usedInPeriod;
    // A chunk is normally a quarter of the limit, cut to what remains. With a limit of 1000, 600
    // used allows 250, 900 used allows 100, and 1200 used allows 0. A limit of zero also yields 0
    // here, not an unlimited amount.
    uint64_t allowance = limit / 4;
    if (limit > 0 && used + limit / 4 > limit)
        allowance = limit > used ? limit - used : 0;
    // With nothing left to send, or the period over or never started, the wake-up time moves to
    // the period's end. It becomes empty if no measurement has been made.
    if (allowance == 0 || !state.measurementDate || *state.measurementDate <= state.now())
        state.wakeUpTime = state.measurementDate;
    return allowance;
}

qsizetype NXHTTPRequest::throttledReadLength(qsizetype size)
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    const uint64_t limit = state.maximumPerSecond;
    const uint64_t used = state.usedInPeriod;
    if (limit == 0)
        return size;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge value.
    if (used > limit)
        return 1;
    // A quarter of the remaining budget, capped by the caller's size and never below one byte.
    // With a limit of 1000 and 200 used, a request for 4096 gives 200; with 999 used, the quarter
    // rounds to 0 and is raised to 1.
    return std::max<qsizetype>(1, qsizetype(std::min<uint64_t>(uint64_t(size),
                                                                (limit - used) / 4)));
}

// Three answers: true when unthrottled or the wake-up time has come, false while waiting, and
// nullopt when a limit is set but no wake-up time exists yet.
std::optional<bool> NXHTTPRequest::throttledStreamMayRead()
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    if (state.maximumPerSecond == 0)
        return true;
    if (!state.wakeUpTime)
        return std::nullopt;
    return *state.wakeUpTime <= state.now();
}

std::optional<NXHTTPRequest::BandwidthClock::time_point> NXHTTPRequest::throttleWakeUpTime()
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    return state.wakeUpTime;
}

std::optional<NXHTTPRequest::BandwidthClock::time_point> NXHTTPRequest::bandwidthMeasurementDate()
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    return state.measurementDate;
}

void NXHTTPRequest::setBandwidthClockForTesting(std::function<BandwidthClock::time_point()> clock)
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    state.clock = std::move(clock);
}

void NXHTTPRequest::resetBandwidthForTesting()
{
    Bandwidth& state = bandwidth();
    std::lock_guard guard(state.lock);
    // Counters, dates and the limit go back to their starting values, but an injected clock stays
    // in place.
    state.maximumPerSecond = 0;
    state.usedInPeriod = 0;
    state.averagePerSecond = 0;
    state.measurementDate.reset();
    state.wakeUpTime.reset();
    state.tracker.clear();
}

// ---- Session cookies ----

QList<NXHTTPCookie> NXHTTPRequest::sessionCookies()
{
    SessionCookies& state = sessionCookieState();
    std::lock_guard guard(state.lock);
    if (!state.cookies)
        setSessionCookies({});
    // Returns a copy made under the lock, so callers can iterate it while other threads add
    // cookies.
    return *state.cookies;
}

void NXHTTPRequest::setSessionCookies(const QList<NXHTTPCookie>& cookies)
{
    SessionCookies& state = sessionCookieState();
    std::lock_guard guard(state.lock);
    // Cookies of the old list are also deleted from the shared storage, including those that
    // appear again in the new list. The new ones are only held here, not written to the storage.
    if (state.cookies) {
        for (const NXHTTPCookie& cookie : *state.cookies)
            NXCookieStorage::sharedStorage().deleteCookie(cookie);
    }
    state.cookies = cookies;
}

void NXHTTPRequest::addSessionCookie(const NXHTTPCookie& cookie)
{
    SessionCookies& state = sessionCookieState();
    std::lock_guard guard(state.lock);
    if (!state.cookies)
        state.cookies = QList<NXHTTPCookie>();
    for (qsizetype i = 0; i < state.cookies->size(); ++i) {
        const NXHTTPCookie& held = state.cookies->at(i);
        // Domain, path and name together identify a cookie. A match is removed and the new one
        // appended, so a replaced cookie moves to the end of the list.
        if (held.domain() == cookie.domain() && held.path() == cookie.path()
            && held.name() == cookie.name()) {
            state.cookies->removeAt(i);
            // The reference to the held cookie is invalid after the removal, so the loop must stop
            // here.
            break;
        }
    }
    state.cookies->append(cookie);
}

// ---- User agent ----

QString NXHTTPRequest::defaultUserAgentString()
{
    UserAgent& state = userAgentState();
    std::lock_guard guard(state.lock);
    // Built on first use and then remembered, even when the result is null. A value set beforehand
    // through the setter prevents the build, and a null set there also sticks.
    if (!state.built) {
        state.value = buildUserAgent();
        state.built = true;
    }
    return state.value;
}

void NXHTTPRequest::setDefaultUserAgentString(const QString& userAgent)
{
    UserAgent& state = userAgentState();
    std::lock_guard guard(state.lock);
    state.value = userAgent;
    state.built = true;
}

// "2.1" and "2107" give "2.1 rv:2107". Equal values are written once, and if one is empty the
// other is used alone.
QString NXHTTPRequest::userAgentVersion(const QString& shortVersion, const QString& buildVersion)
{
    if (!shortVersion.isEmpty() && !buildVersion.isEmpty() && shortVersion != buildVersion)
        return QStringLiteral("%1 rv:%2").arg(shortVersion, buildVersion);
    return shortVersion.isEmpty() ? buildVersion : shortVersion;
}

// ---- MIME types, default cache ----

QString NXHTTPRequest::mimeTypeForFileAtPath(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QString();
    // Matches on the file name only and doesn't read the contents, so a file without a known
    // extension gets the generic binary type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

std::shared_ptr<NXCacheDelegate> NXHTTPRequest::defaultCache()
{
    std::lock_guard guard(defaultCacheLock);
    // The shared pointer is copied under the lock, so a cache in use stays alive if another thread
    // replaces the default.
    return defaultCacheValue;
}

void NXHTTPRequest::setDefaultCache(const std::shared_ptr<NXCacheDelegate>& cache)
{
    std::lock_guard guard(defaultCacheLock);
    defaultCacheValue = cache;
}

// ---- Queue, activity, request thread ----

std::shared_ptr<NXOperationQueue> NXHTTPRequest::sharedQueue()
{
    // A static initialiser runs exactly once even with competing threads, so the limit of four is
    // set before any caller sees the queue.
    static const std::shared_ptr<NXOperationQueue> queue = [] {
        std::shared_ptr<NXOperationQueue> made = NXOperationQueue::create();
        made->setMaxConcurrentOperationCount(4);
        return made;
    }();
    return queue;
}

bool NXHTTPRequest::isNetworkInUse()
{
    Activity& state = activity();
    std::lock_guard guard(state.lock);
    return state.runningRequests > 0;
}

void NXHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool update)
{
    Activity& state = activity();
    std::lock_guard guard(state.lock);
    state.updateIndicator = update;
}

void NXHTTPRequest::hideNetworkActivityIndicatorAfterDelay()
{
    // Using the application object as context runs the callback in that object's thread, and drops
    // it if the application is destroyed first.
    QTimer::singleShot(500, QCoreApplication::instance(),
                       [] { hideNetworkActivityIndicatorIfNeeeded(); });
}

void NXHTTPRequest::hideNetworkActivityIndicatorIfNeeeded()
{
    Activity& state = activity();
    std::lock_guard guard(state.lock);
    // The count is checked again after the delay, so a request counted in the meantime keeps the
    // indicator visible. The lock is held through the hide call, so the count can't change between
    // check and hide.
    if (state.runningRequests == 0)
        hideNetworkActivityIndicator();
}

// The argument is ignored: every request shares one thread, so work that blocks it holds up all
// the others.
NXRequestThread& NXHTTPRequest::threadForRequest(const NXHTTPRequest*)
{
    return NXRequestThread::sharedThread();
}
