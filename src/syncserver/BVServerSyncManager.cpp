// BVServerSyncManager: devices, pairing, sign-on, the run and its progress reports. The entity
// operations of a run are in BVServerSyncManagerEntities.cpp.
#include "syncserver/BVServerSyncManager.h"

#include "syncserver/BVBrivantaServerAdaptor.h"
#include "syncserver/BVBrivantaSession.h"
#include "syncserver/BVServerInsertLedger.h"
#include "syncserver/BVServerSyncObserver.h"
#include "syncserver/BVServerSyncState.h"

#include "core/Log.h"
#include "core/QtHandOff.h"
#include "model/BVBadgeManager.h"
#include "model/BVSchemaManager.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXSyncedDevice.h"
#include "values/EXCalendar.h"
#include "values/EXLocalizable.h"
#include "values/EXRandomGenerator.h"

#include <QTimeZone>

#include <cmath>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The length matters to commitBindingForClient, which multiplies a random value by 36 to choose a
// character: the text and that factor must change together.
const QString kTokenCharacters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

// Compares the two texts in time that does not depend on where they differ.
bool constantTimeEquals(const QString& a, const QString& b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    // A difference in length is counted here, because the loop reads the missing bytes of the
    // shorter text as 0. "AB" against "ABC" starts at 2 ^ 3 = 1 and so can no longer end as equal.
    unsigned difference = unsigned(left.size() ^ right.size());
    const qsizetype length = std::max(left.size(), right.size());
    // Runs over the longer text and gathers differing bits without leaving early; an exit at the
    // first mismatch would let the duration tell how much of a token was right.
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < left.size() ? uchar(left[i]) : 0;
        const unsigned char y = i < right.size() ? uchar(right[i]) : 0;
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

// Returned by reference so that setObserver() and resetForTesting() can replace it. No mutex
// guards it: other threads reach it through tasks posted to the main thread.
std::shared_ptr<BVServerSyncObserver>& observer()
{
    // Main thread only.
    static std::shared_ptr<BVServerSyncObserver> installed;
    return installed;
}

void updateBadges()
{
    if (auto badges = BVBadgeManager::instance())
        badges->updateAllBadgeValuesOnMainThread();
}

} // namespace

BVServerSyncState& BVServerSyncState::instance()
{
    static BVServerSyncState state;
    return state;
}

// Made at the first call after a device broker was set, and null until then. The mutex is
// recursive, so callers that already hold it for their whole operation can call this.
std::shared_ptr<EXBroker> BVServerSyncState::serverBroker()
{
    Lock lock(mutex);
    if (!ownBroker && deviceBroker)
        ownBroker = EXPersistenceManager::createBackgroundBroker();
    return ownBroker;
}

// The flag has a mutex of its own so that isSyncInProgress() can answer while another thread holds
// the state's mutex through a long step. Where both are held, the state's mutex is taken first;
// keep that order.
void BVServerSyncState::setSyncInProgress(bool flag)
{
    std::lock_guard<std::mutex> lock(progressMutex);
    syncInProgress = flag;
}

// Ends a run whether it was committed, cancelled or abandoned; what must be saved has to be saved
// before. The progress flag falls last, so whoever polls isSyncInProgress() sees the run as going
// on until the broker has closed and is released.
void BVServerSyncState::endRun()
{
    Lock lock(mutex);
    if (syncingBroker) {
        // Closing replays the user's changes made during the run.
        syncingBroker->close();
        syncingBroker.reset();
    }
    runDevice.reset();
    syncStarted = QDateTime();
    runSession.reset();
    serverOffset = 0;
    BVServerSyncManager::hideProgressControllerOnMainThread();
    updateBadges();
    setSyncInProgress(false);
}

// Without a pairing it returns before hiding the progress sheet, since a run may be the one
// showing it.
void BVServerSyncState::endPairing()
{
    Lock lock(mutex);
    if (!pairing)
        return;
    pairing.reset();
    BVServerSyncManager::hideProgressControllerOnMainThread();
}

namespace {

// Bounds the table of penalties, which would otherwise gain an entry for each new address that
// sends a wrong code.
constexpr size_t kMaximumPenalisedAddresses = 1024;

bool lockedNow(const BVServerSyncState::Penalty& penalty, int64_t now)
{
    return now < penalty.lockedUntil;
}

// One more wrong code: past `limit` the penalty locks out, each time twice as long.
void countWrongCode(BVServerSyncState::Penalty& penalty, int limit, double cooldown, int64_t now)
{
    // A long quiet spell forgets earlier lock-outs.
    const int64_t forget = int64_t(BVServerSyncManager::kMaximumPairingLockout * 2000.0);
    // The spell is twice the longest lock-out, in milliseconds (seconds times 2000). After it the
    // next lock-out starts again at the plain cooldown.
    if (penalty.lastWrong > 0 && now - penalty.lastWrong > forget && !lockedNow(penalty, now))
        penalty.lockouts = 0;
    penalty.lastWrong = now;
    // The code that reaches the limit is the one that locks: with a limit of 3, the first two
    // wrong codes return here and the third goes on.
    if (++penalty.wrongCodes < limit)
        return;
    // Counting starts afresh, so after the lock-out the full number of tries is needed to lock
    // again.
    penalty.wrongCodes = 0;
    double seconds = cooldown;
    // Doubles once per earlier lock-out: a cooldown of 30 s gives 30, then 60, then 120. The loop
    // stops at the maximum, so a large count of lock-outs neither runs long nor overflows, and the
    // line after it cuts any overshoot.
    for (int i = 0; i < penalty.lockouts && seconds < BVServerSyncManager::kMaximumPairingLockout;
         ++i)
        seconds *= 2;
    seconds = std::min(seconds, BVServerSyncManager::kMaximumPairingLockout);
    ++penalty.lockouts;
    penalty.lockedUntil = now + int64_t(seconds * 1000.0);
    platform::log(QStringLiteral("WARNING: Pairing locked for %1 s after too many wrong codes.")
                      .arg(qint64(seconds)));
}

} // namespace

// The caller must hold the state's mutex. The total penalty comes first because it locks out every
// address, including those that sent no wrong code; an address without an entry is not locked out
// by itself.
bool BVServerSyncState::pairingLockedOut(const QString& address) const
{
    const int64_t now = EXRESTSession::monotonicNow();
    if (lockedNow(totalPenalty, now))
        return true;
    const auto found = addressPenalties.find(address);
    return found != addressPenalties.end() && lockedNow(found->second, now);
}

// Counts the code twice, for its address and in the total, so that changing addresses does not
// escape the limit. The caller must hold the state's mutex.
void BVServerSyncState::countWrongPairingCode(const QString& address)
{
    const int64_t now = EXRESTSession::monotonicNow();
    if (addressPenalties.size() >= kMaximumPenalisedAddresses && !addressPenalties.count(address)) {
        // Forget the address whose last wrong code is oldest and which is not locked out; the
        // total count still holds what it sent.
        auto oldest = addressPenalties.end();
        // Finds the entry to drop. Locked-out addresses are passed over, as dropping one would end
        // its lock-out early.
        for (auto it = addressPenalties.begin(); it != addressPenalties.end(); ++it) {
            if (!lockedNow(it->second, now)
                && (oldest == addressPenalties.end()
                    || it->second.lastWrong < oldest->second.lastWrong))
                oldest = it;
        }
        if (oldest != addressPenalties.end())
            addressPenalties.erase(oldest);
    }
    // When the table is full of locked-out addresses nothing was dropped, and a new address gets
    // no entry: its wrong codes then count in the total alone.
    if (addressPenalties.size() < kMaximumPenalisedAddresses || addressPenalties.count(address))
        countWrongCode(addressPenalties[address], BVServerSyncManager::kMaximumPairingTries,
                       pairingCooldown, now);
    countWrongCode(totalPenalty, BVServerSyncManager::kMaximumPairingTriesInTotal,
                   pairingCooldown, now);
}

// Ends the session signed on as this device unless it is `keep`; null spares none. The caller must
// hold the state's mutex.
void BVServerSyncState::endSignedOnSessions(int64_t deviceId, const BVBrivantaSession* keep)
{
    const auto found = signedOnSessions.find(deviceId);
    if (found == signedOnSessions.end())
        return;
    auto session = found->second.lock();
    // Covers a repeated sign-on by the same session, which must not end itself. With a null
    // `keep`, an entry whose session is already gone also returns here; the next sign-on replaces
    // it.
    if (session.get() == keep)
        return;
    signedOnSessions.erase(found);
    // The local pointer locked above keeps the session alive through both calls. The device is
    // taken from it first, so the session no longer counts as signed on.
    if (session) {
        session->setClientDevice(nullptr);
        session->end();
    }
}

// No timer ends a pairing here: the deadline is compared when commitBindingForClient asks, and the
// moment of the deadline itself already counts as expired.
bool BVServerSyncState::pairingExpired() const
{
    return pairing && EXRESTSession::monotonicNow() >= pairing->deadline;
}

// ---- Devices ------------------------------------------------------------------------------

void BVServerSyncManager::setDeviceBroker(std::shared_ptr<EXBroker> broker)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    state.deviceBroker = std::move(broker);
    // The server's own broker goes with the device broker. Replacing one device broker by another
    // keeps the own broker already made.
    if (!state.deviceBroker)
        state.ownBroker.reset();
}

std::shared_ptr<EXBroker> BVServerSyncManager::deviceBroker()
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    return state.deviceBroker;
}

// An empty list can also mean that the ids could not be read, and a device that fails to load is
// left out, so a short list does not prove that the others are gone.
std::vector<std::shared_ptr<EXSyncedDevice>> BVServerSyncManager::listAllClientDevicesWithBroker(
    EXBroker& broker)
{
    std::vector<std::shared_ptr<EXSyncedDevice>> devices;
    const auto ids = EXSyncedDevice::listIdsForMode(broker, kClientDeviceMode);
    if (!ids)
        return devices;
    for (int64_t id : *ids) {
        if (auto device = EXSyncedDevice::loadSyncedDevice(broker, id))
            devices.push_back(std::move(device));
    }
    return devices;
}

bool BVServerSyncManager::deleteClientDeviceWithId(int64_t deviceId)
{
    auto broker = deviceBroker();
    if (!broker)
        return false;
    // Loaded first because deletion works on an object, not on an id; an unknown id therefore
    // gives false without opening a transaction.
    auto device = EXSyncedDevice::loadSyncedDevice(*broker, deviceId);
    if (!device)
        return false;
    return inTransaction(*broker, [&] { return broker->deleteObject(*device); });
}

// ---- Pairing ------------------------------------------------------------------------------

int64_t BVServerSyncManager::beginBindingForClientNamed(BVBrivantaSession& session,
                                                        const QString& name, int64_t deviceType,
                                                        bool reconnect)
{
    // First step of pairing: finds or creates the device, then keeps the code and a deadline in
    // the state until commitBindingForClient receives the code. A new pairing replaces one still
    // open, even another session's, whose commit then fails. Returns the device id, or 0 when
    // nothing was begun.
    platform::log(QStringLiteral("[BVBrivantaSyncManager beginBindingForClientNamed: '%1']")
                      .arg(name));
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    // No new code while locked out: a new pairing does not end a lock-out.
    if (state.pairingLockedOut(session.peerAddress())) {
        platform::log(QStringLiteral("WARNING: Pairing refused: too many wrong codes."));
        return 0;
    }
    EXRandomGenerator random;
    // Gives four digits: a random value of 0 yields 1000, 1 yields 9999, and 0.5 yields 4499.5,
    // rounded to 4500, so 5500.
    const int64_t code = int64_t(std::lround(random.randomValue() * 8999.0)) + 1000;
    // The code itself is a secret: whoever reads the log must not pair with it.
    platform::log(QStringLiteral("   Authorization code: ****"));
    // A client that sends -1 as its type is stored as type 1.
    const int64_t type = deviceType == -1 ? 1 : deviceType;
    auto broker = state.serverBroker();
    if (!broker)
        return 0;
    int64_t deviceId = EXSyncedDevice::deviceIdForName(*broker, name, kClientDeviceMode);
    // An unknown name is stored at once, as the client needs an id to commit with. No token is set
    // on it yet, and sign-on refuses a device whose token is empty.
    if (deviceId == 0) {
        EXSyncedDevice device;
        device.setName(name);
        device.setType(int32_t(type));
        device.setMode(kClientDeviceMode);
        device.setAuthorizationCode(code);
        if (!inTransaction(*broker, [&] { return broker->persistObject(device); }))
            return 0;
        deviceId = device.oid();
    } else if (!EXSyncedDevice::loadSyncedDevice(*broker, deviceId)) {
        // The known device is loaded just to make sure that it can be read; nothing in it changes
        // here.
        return 0;
    }
    // A paired device keeps its code, token and last sync until this pairing commits.
    state.pairing = BVServerSyncState::Pairing{session.weak_from_this(), deviceId, name, type,
                                               reconnect, code, 0,
                                               EXRESTSession::monotonicNow()
                                                   + int64_t(state.pairingTimeout * 1000.0)};
    showProgressControllerOnMainThreadIndeterminate(true);
    // The sheet is where the user reads the code to enter on the client; the log shows stars in
    // its place.
    updateProgressControllerOnMainThreadWithMessage(
        EXLocalizable::localize(QStringLiteral("ServerPairingMessage")),
        EXLocalizable::localize(QStringLiteral("ServerPairingDescription"))
            .arg(name, QString::number(code)));
    return deviceId;
}

// Another session's pairing is left alone, so a client can withdraw just what it began itself.
void BVServerSyncManager::cancelBinding(BVBrivantaSession& session)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    if (state.pairing && state.pairing->session.lock().get() == &session)
        state.endPairing();
}

QString BVServerSyncManager::commitBindingForClient(BVBrivantaSession& session, int64_t clientId,
                                                    int64_t authorizationCode)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    // Done before the checks below, so that a code arriving after the deadline finds no pairing,
    // even if it is the right one.
    if (state.pairingExpired())
        state.endPairing();
    // The code must come from the session that began the pairing and name the same device. The
    // null reply is the same as for a wrong code, and such a call is not counted as a wrong try.
    if (!state.pairing || state.pairing->session.lock().get() != &session
        || state.pairing->deviceId != clientId)
        return QString();
    // During a lock-out even the right code pairs nothing, so trying codes tells nothing.
    if (state.pairingLockedOut(session.peerAddress())) {
        state.endPairing();
        return QString();
    }
    if (authorizationCode != state.pairing->code) {
        // Two counts run side by side: `wrongTries` belongs to this pairing and starts at 0 with
        // the next, while the penalties outlive it. Without them, beginning a new pairing would
        // give fresh tries.
        state.countWrongPairingCode(session.peerAddress());
        if (++state.pairing->wrongTries >= kMaximumPairingTries
            || state.pairingLockedOut(session.peerAddress()))
            state.endPairing();
        return QString();
    }
    auto broker = state.serverBroker();
    // From here to the save a failure returns null but leaves the pairing open, so the client can
    // send the same code again until the deadline.
    auto device = broker ? EXSyncedDevice::loadSyncedDevice(*broker, clientId) : nullptr;
    if (!device)
        return QString();
    EXRandomGenerator random;
    QString token;
    // Sixteen characters, each chosen by its own random value: 0.5 gives index 18, the letter S.
    // The index stays within the text for values below 1.
    for (int i = 0; i < 16; ++i)
        token += kTokenCharacters.at(int(std::floor(36.0 * random.randomValue())));
    platform::log(QStringLiteral("   Trusted token: ****"));
    const BVServerSyncState::Pairing pairing = *state.pairing;
    // The code is stored beside the token because sign-on asks for both.
    device->setAuthorizationCode(pairing.code);
    device->setType(int32_t(pairing.type));
    device->setMode(kClientDeviceMode);
    if (!pairing.reconnect)
        device->setSynced(QDateTime()); // the next run is a first sync
    device->setTrustedToken(token);
    // A first sync starts from nothing remembered.
    if (!inTransaction(*broker, [&] {
            return broker->saveObject(*device)
                && (pairing.reconnect || BVServerInsertLedger::forget(*broker, device->oid()));
        }))
        return QString();
    // Reached once the token is stored; ending the pairing earlier would cost the client its retry
    // after a failed save.
    state.endPairing();
    // The address loses its whole history. The total loses just its current count and keeps its
    // lock-outs, so one successful pairing does not reset how long the next total lock-out lasts.
    state.addressPenalties.erase(session.peerAddress());
    state.totalPenalty.wrongCodes = 0;
    // The device paired anew: whoever was signed on as it is so no longer.
    state.endSignedOnSessions(clientId, nullptr);
    return token;
}

std::shared_ptr<EXSyncedDevice> BVServerSyncManager::signOnTrustedClientNamed(
    BVBrivantaSession& session, const QString& name, int64_t authorizationCode,
    const QString& trustedToken)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    // While a run is on, only its own device may sign on, for instance after a restart of the
    // client.
    if (state.runDevice && state.runDevice->name() != name)
        return nullptr;
    // negotiateProtocolVersion must have been called on this session first; otherwise the user is
    // told on the progress sheet and the client gets null.
    if (!session.isProtocolNegotiated()) {
        showProgressControllerOnMainThreadIndeterminate(true);
        updateProgressControllerOnMainThreadWithErrorMessage(
            EXLocalizable::localize(QStringLiteral("ServerSyncingErrorProtocol")),
            EXLocalizable::localize(QStringLiteral("ServerSyncingErrorClientOutdated")));
        return nullptr;
    }
    auto broker = state.serverBroker();
    if (!broker)
        return nullptr;
    const int64_t deviceId = EXSyncedDevice::deviceIdForName(*broker, name, kClientDeviceMode);
    auto device = deviceId ? EXSyncedDevice::loadSyncedDevice(*broker, deviceId) : nullptr;
    // An empty token marks a device whose pairing was never committed. It must be refused before
    // the comparison, where an empty token sent by the client would match.
    if (!device || device->trustedToken().isEmpty())
        return nullptr;
    const bool codeMatches = device->authorizationCode() == authorizationCode;
    // Computed whether or not the code matched, so that the time taken does not tell which of the
    // two was wrong.
    const bool tokenMatches = constantTimeEquals(device->trustedToken(), trustedToken);
    if (!codeMatches || !tokenMatches)
        return nullptr;
    // One session per device: the one signed on before (a cookie taken elsewhere, or the
    // device's own before it restarted) ends.
    state.endSignedOnSessions(device->oid(), &session);
    // Held weakly: the entry does not keep a session alive that its owner has dropped.
    state.signedOnSessions[device->oid()] = session.weak_from_this();
    return device;
}

// The version the client sends is not looked at; it is given the server's, and the session is
// marked so that signOnTrustedClientNamed accepts it.
int64_t BVServerSyncManager::negotiateProtocolVersion(BVBrivantaSession& session, int64_t)
{
    session.setProtocolNegotiated(true);
    return kProtocolVersion;
}

void BVServerSyncManager::resetProtocolVersion(BVBrivantaSession& session)
{
    session.setProtocolNegotiated(false);
}

// ---- The run --------------------------------------------------------------------------------

bool BVServerSyncManager::beginSyncing(BVBrivantaSession& session, const QDateTime& clientTime)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    // One run at a time for the whole server: a session that is not signed on, a run already held
    // or a raised progress flag each refuse a new one.
    if (!session.clientDevice() || state.runDevice || isSyncInProgress())
        return false;
    auto broker = state.serverBroker();
    // The device as stored now: another session of the same device may have synced since.
    auto device = broker ? EXSyncedDevice::loadSyncedDevice(*broker, session.clientDevice()->oid())
                         : nullptr;
    if (!device)
        return false;
    // The broker first: without it (this computer's own client run holds it) no run begins.
    auto syncing = EXPersistenceManager::createSyncingBroker();
    if (!syncing)
        return false;
    // The steps that can refuse the run lie above this line, so an early return leaves no
    // half-begun run behind.
    state.syncingBroker = std::move(syncing);
    state.setSyncInProgress(true);
    state.syncStarted = EXCalendar::now();
    // A device that has not synced gets a valid date far before any real change. It is set on the
    // run's own object and not saved here, so a cancelled first run remains a first run.
    if (!device->synced().isValid())
        device->setSynced(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    state.runDevice = device;
    state.runSession = session.weak_from_this();
    state.serverOffset = BVBrivantaServerAdaptor::offsetBetween(state.syncStarted, clientTime);
    showProgressControllerOnMainThreadIndeterminate(true);
    updateProgressControllerOnMainThreadWithMessage(
        EXLocalizable::localize(QStringLiteral("ServerSyncingMessage")),
        EXLocalizable::localize(QStringLiteral("ServerSyncingDescription")).arg(device->name()));
    return true;
}

bool BVServerSyncManager::sessionOwnsRun(const BVBrivantaSession& session)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    // An ended session owns nothing, even while its run is still held; the run then waits for a
    // cancel or the watchdog.
    return state.runDevice && !session.isEnded() && state.runSession.lock().get() == &session;
}

bool BVServerSyncManager::canCancelSyncing(const BVBrivantaSession& session)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    if (!state.runDevice || sessionOwnsRun(session))
        return true;
    // A client that restarted has a new session; being signed on as the same device lets it cancel
    // the run its old session left behind.
    return session.clientDevice() && session.clientDevice()->oid() == state.runDevice->oid();
}

// Does not ask who is calling: check canCancelSyncing() first. The device's sync time and the
// insert ledger stay untouched, so objects sent again in the next run can get the ids they were
// given before.
void BVServerSyncManager::cancelSyncing()
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    if (state.runDevice || state.syncingBroker)
        state.endRun();
}

bool BVServerSyncManager::commitSyncing()
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    if (!state.runDevice)
        return false;
    auto broker = state.serverBroker();
    if (!broker)
        return false;
    // The last sync time is saved before the syncing broker goes: its replay re-stamps the user's
    // changes made during the run later than this time, so the next run hands them out.
    auto device = std::static_pointer_cast<EXSyncedDevice>(state.runDevice->copy());
    // Set on a copy, so that when the save fails the run still holds the earlier sync time and can
    // be committed again or cancelled.
    device->setSynced(EXCalendar::now());
    // The device holds every id it was given now: what was inserted for it is forgotten with
    // the same commit.
    if (!inTransaction(*broker, [&] {
            return broker->saveObject(*device)
                && BVServerInsertLedger::forget(*broker, device->oid());
        }))
        return false;
    state.endRun();
    return true;
}

bool BVServerSyncManager::canClearRepository(const BVBrivantaSession& session)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    // Needs a signed-on session and, during a run, the one that owns it, so that no other client
    // empties the data under a running sync.
    return session.clientDevice() && (!state.runDevice || sessionOwnsRun(session));
}

bool BVServerSyncManager::clearRepository(BVBrivantaSession& session)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    if (!canClearRepository(session))
        return false;
    // Inside its own run the session clears through the run's broker, otherwise through the
    // server's.
    auto broker = sessionOwnsRun(session) ? state.syncingBroker : state.serverBroker();
    // One transaction: a wipe that fails half-way leaves the data as it was.
    if (!broker || !inTransaction(*broker, [&] {
            // Device 0 forgets the inserts of every device, since the ids remembered belong to
            // objects that this transaction removes.
            return BVSchemaManager::clearRepositoryDataWithBroker(*broker, false)
                && BVServerInsertLedger::forget(*broker, 0);
        }))
        return false;
    updateBadges();
    // The tool on screen shows the emptied repository (after the caches' clearing, posted
    // before this).
    platform::postToMainThread([] {
        if (const auto& watcher = observer())
            watcher->repositoryCleared();
    });
    return true;
}

// Meant to be called repeatedly; each call compares the silence of the run's session with the
// timeout and returns true if it ended the run.
bool BVServerSyncManager::cancelAbandonedSyncing()
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    if (!state.runDevice)
        return false;
    const auto session = state.runSession.lock();
    // A session that no longer exists counts as endlessly silent, so its run ends at the next
    // check whatever the timeout is.
    const int64_t silence = session ? EXRESTSession::monotonicNow() - session->lastActivity()
                                    : INT64_MAX;
    // The timeout is in seconds, the silence in milliseconds: with 300 s, a silence of 299999 lets
    // the run go on and 300000 ends it.
    if (silence < int64_t(state.watchdogTimeout * 1000.0))
        return false;
    platform::log(QStringLiteral("WARNING: Sync run of '%1' cancelled: its client is silent.")
                      .arg(state.runDevice->name()));
    state.endRun();
    return true;
}

void BVServerSyncManager::setSyncingWatchdogTimeout(double seconds)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    state.watchdogTimeout = seconds;
}

double BVServerSyncManager::syncingWatchdogTimeout()
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    return state.watchdogTimeout;
}

// Applies to pairings begun afterwards; an open one keeps the deadline computed when it began.
void BVServerSyncManager::setPairingTimeout(double seconds)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    state.pairingTimeout = seconds;
}

// Applies from the next lock-out on; one already running keeps its end.
void BVServerSyncManager::setPairingCooldown(double seconds)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    state.pairingCooldown = seconds;
}

bool BVServerSyncManager::isPairingLockedOut(const QString& peerAddress)
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    return state.pairingLockedOut(peerAddress);
}

bool BVServerSyncManager::isSyncInProgress()
{
    auto& state = BVServerSyncState::instance();
    std::lock_guard<std::mutex> lock(state.progressMutex);
    return state.syncInProgress;
}

// Null when no run is on. During a run this is the run's own object, not a copy, so changes made
// to it are seen by the run.
std::shared_ptr<EXSyncedDevice> BVServerSyncManager::clientDevice()
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    return state.runDevice;
}

QDateTime BVServerSyncManager::syncStarted()
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    return state.syncStarted;
}

double BVServerSyncManager::serverOffset()
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    return state.serverOffset;
}

// Null outside a run. A caller that keeps the pointer keeps the object alive, but endRun() closes
// the broker all the same, so fetch it anew for each operation.
std::shared_ptr<EXBroker> BVServerSyncManager::syncingBroker()
{
    auto& state = BVServerSyncState::instance();
    Lock lock(state.mutex);
    return state.syncingBroker;
}

// Clears the state directly instead of through endRun(), which would also post progress and badge
// updates. Call it on the main thread, because it drops the observer.
void BVServerSyncManager::resetForTesting()
{
    auto& state = BVServerSyncState::instance();
    {
        Lock lock(state.mutex);
        // Closed before the pointer is dropped, as in endRun(), because others may still share the
        // broker.
        if (state.syncingBroker)
            state.syncingBroker->close();
        state.syncingBroker.reset();
        state.runDevice.reset();
        state.runSession.reset();
        state.syncStarted = QDateTime();
        state.serverOffset = 0;
        state.pairing.reset();
        state.ownBroker.reset();
        state.deviceBroker.reset();
        state.watchdogTimeout = 300;
        state.pairingTimeout = 300;
        state.pairingCooldown = 30;
        state.addressPenalties.clear();
        state.totalPenalty = {};
        state.signedOnSessions.clear();
    }
    state.setSyncInProgress(false);
    observer().reset();
}

// ---- Progress sheet -------------------------------------------------------------------------

void BVServerSyncManager::setObserver(std::shared_ptr<BVServerSyncObserver> watcher)
{
    observer() = std::move(watcher);
}

// Posting lets callers report while they hold the state's mutex, without waiting for the screen.
// The observer is looked up when the task runs, so one removed in the meantime is not called.
void BVServerSyncManager::showProgressControllerOnMainThreadIndeterminate(bool indeterminate)
{
    platform::postToMainThread([indeterminate] {
        if (const auto& watcher = observer())
            watcher->showProgress(indeterminate);
    });
}

void BVServerSyncManager::hideProgressControllerOnMainThread()
{
    platform::postToMainThread([] {
        if (const auto& watcher = observer())
            watcher->hideProgress();
    });
}

namespace {

void updateProgress(const QString& message, const QString& description, bool error)
{
    // Copies of a QString share their data, so each text is detached before it passes to the main
    // thread; the task then owns what it shows after the caller has returned.
    platform::postToMainThread([message = platform::unsharedCopy(message),
                  description = platform::unsharedCopy(description), error] {
        if (const auto& watcher = observer())
            watcher->updateProgress(message, description, error);
    });
}

} // namespace

void BVServerSyncManager::updateProgressControllerOnMainThreadWithMessage(
    const QString& message, const QString& description)
{
    updateProgress(message, description, false);
}

void BVServerSyncManager::updateProgressControllerOnMainThreadWithErrorMessage(
    const QString& message, const QString& description)
{
    updateProgress(message, description, true);
}
