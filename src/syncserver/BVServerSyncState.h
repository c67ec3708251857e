// BVServerSyncState: the class state of BVServerSyncManager, shared by its source files.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class BVBrivantaSession;
class EXBroker;
class EXSyncedDevice;

// Runs `work` in one transaction of `broker`: true when it and the commit succeed; rolled back
// when the work fails.
template<typename Broker, typename Work>
bool inTransaction(Broker& broker, Work&& work)
{
    if (!broker.beginTransaction())
        return false;
    if (!work()) {
        broker.rollbackTransaction();
        return false;
    }
    return broker.commitTransaction();
}

struct BVServerSyncState {
    // A pairing begun and not yet committed: it belongs to the session that began it.
    struct Pairing {
        std::weak_ptr<BVBrivantaSession> session;
        int64_t deviceId = 0;
        QString name;
        int64_t type = 1;
        bool reconnect = false;
        int64_t code = 0;
        int wrongTries = 0;
        int64_t deadline = 0; // monotonic milliseconds
    };

    // Wrong pairing codes counted against one address, or against all addresses together.
    struct Penalty {
        int wrongCodes = 0;
        int lockouts = 0;
        int64_t lockedUntil = 0; // monotonic milliseconds
        int64_t lastWrong = 0;
    };

    static BVServerSyncState& instance();

    // The manager's own broker for device records, made on first need while a database is open.
    std::shared_ptr<EXBroker> serverBroker();
    void setSyncInProgress(bool flag);
    // Releases the run's broker (its replay runs then) and clears the run; hides the sheet.
    void endRun();
    void endPairing();
    bool pairingExpired() const;
    // Whether pairing from `address` is locked out now (its own lock-out or everyone's).
    bool pairingLockedOut(const QString& address) const;
    void countWrongPairingCode(const QString& address);
    // Ends the session the device signed on in, unless it is `keep`.
    void endSignedOnSessions(int64_t deviceId, const BVBrivantaSession* keep);

    // Guards everything below but the in-progress flag.
    std::recursive_mutex mutex;
    std::shared_ptr<EXBroker> deviceBroker;
    std::shared_ptr<EXBroker> ownBroker;
    std::shared_ptr<EXBroker> syncingBroker;
    std::shared_ptr<EXSyncedDevice> runDevice;
    std::weak_ptr<BVBrivantaSession> runSession;
    QDateTime syncStarted;
    double serverOffset = 0;
    std::optional<Pairing> pairing;
    double watchdogTimeout = 300;
    double pairingTimeout = 300;
    double pairingCooldown = 30;
    std::map<QString, Penalty> addressPenalties;
    Penalty totalPenalty;
    // The session each device signed on in last; an older one ends when a newer signs on.
    std::map<int64_t, std::weak_ptr<BVBrivantaSession>> signedOnSessions;

    std::mutex progressMutex;
    bool syncInProgress = false;
};
