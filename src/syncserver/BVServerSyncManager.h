// BVServerSyncManager: the server side of sync over the local network: paired client devices,
// pairing by a four-digit code and a trusted token, sign-on, one sync run at a time on the
// storage engine's syncing broker, the clearing of the repository, the progress it reports to
// the application's observer, and the entity operations of a run for categories, projects and
// tasks.
#pragma once

#include "storage/EXResultSet.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class BVBrivantaSession;
class BVCategory;
class BVProject;
class BVServerSyncObserver;
class BVTask;
class EXBroker;
class EXSyncedDevice;

// Class state only. Protocol operations run on the sync service's one connection queue, one at a
// time; they also take a lock of their own, so tests and the shell may call from other threads.
// Device records used there go through a broker on a connection of the manager's own, never the
// device broker, which shares the main thread's connection.
class BVServerSyncManager {
public:
    using IdList = std::vector<int64_t>;
    static constexpr int64_t kProtocolVersion = 3;
    static constexpr int32_t kClientDeviceMode = 1;
    // Wrong codes a pending pairing allows before it ends; also the wrong codes one address may
    // send, across any number of pairings, before it is locked out of pairing.
    static constexpr int kMaximumPairingTries = 5;
    // Wrong codes from all addresses together before pairing is locked out for everyone.
    static constexpr int kMaximumPairingTriesInTotal = 10;
    // The longest lock-out; each lock-out doubles the one before, from the cool-down (30 s
    // unless set) up to this.
    static constexpr double kMaximumPairingLockout = 3600;

    BVServerSyncManager() = delete;

    // ---- Devices -----------------------------------------------------------------------------
    // Kept process-wide (strongly); null releases it and the manager's own broker (database
    // closed). Main thread.
    static void setDeviceBroker(std::shared_ptr<EXBroker> broker);
    static std::shared_ptr<EXBroker> deviceBroker();
    // The paired client devices (mode 1) in id order, through the caller's broker; empty on
    // failure.
    static std::vector<std::shared_ptr<EXSyncedDevice>> listAllClientDevicesWithBroker(
        EXBroker& broker);
    // Deletes the device through the device broker; true only when committed. Main thread.
    static bool deleteClientDeviceWithId(int64_t deviceId);

    // ---- Pairing, sign-on, negotiation -------------------------------------------------------
    // Starts a pairing owned by `session`: draws a code from 1000 to 9999 and shows it with the
    // name on the main window. A new name gets a device record (no token yet); a known device
    // keeps its code, token and last sync, and stays signed on, until the pairing commits.
    // `deviceType` -1 means 1. Answers the device id, 0 on failure and while the session's
    // address (or every address) is locked out for wrong codes.
    static int64_t beginBindingForClientNamed(BVBrivantaSession& session, const QString& name,
                                              int64_t deviceType, bool reconnect);
    // Ends the session's own pending pairing and hides its sheet.
    static void cancelBinding(BVBrivantaSession& session);
    // Completes the session's pending pairing when the device and code match, within its time
    // and tries: answers the new trusted token (16 of A-Z and 0-9), a null string otherwise.
    // Sessions signed on as that device before end. A wrong code counts against the session's
    // address and against all; during a lock-out no code, not even the right one, pairs.
    static QString commitBindingForClient(BVBrivantaSession& session, int64_t clientId,
                                          int64_t authorizationCode);
    // The paired device of that name when code and token match and the session negotiated;
    // null otherwise (the sheet then shows the protocol error when it did not negotiate).
    // During a run only the run's own device can sign on. A sign-on ends the device's sessions
    // signed on before.
    static std::shared_ptr<EXSyncedDevice> signOnTrustedClientNamed(BVBrivantaSession& session,
                                                                    const QString& name,
                                                                    int64_t authorizationCode,
                                                                    const QString& trustedToken);
    // Marks the session negotiated; always answers 3.
    static int64_t negotiateProtocolVersion(BVBrivantaSession& session, int64_t clientVersion);
    static void resetProtocolVersion(BVBrivantaSession& session);

    // ---- The run -----------------------------------------------------------------------------
    // Begins a run for the session's signed-on device: false when it has none, a run is going
    // on, or the syncing broker cannot be had (then no run state at all). `clientTime` (the
    // client's clock; invalid for none) sets the run's clock offset.
    static bool beginSyncing(BVBrivantaSession& session, const QDateTime& clientTime);
    // Whether the session may cancel the run: the run's own session, or one signed on as its
    // device. No run: true, nothing to do.
    static bool canCancelSyncing(const BVBrivantaSession& session);
    // Ends the run, keeping what it committed, and replays the user's changes made meanwhile.
    static void cancelSyncing();
    // Saves the device's last sync time, then ends the run: true on success. False without a
    // run; a failed save keeps the run (until a cancel or the watchdog).
    static bool commitSyncing();
    // Whether `session` began the run going on.
    static bool sessionOwnsRun(const BVBrivantaSession& session);
    // Whether the session may clear the repository: signed on, and no run of another session.
    static bool canClearRepository(const BVBrivantaSession& session);
    // Deletes all tasks, projects and categories and creates the required objects again (no
    // default categories), on a broker of the server's own connection.
    static bool clearRepository(BVBrivantaSession& session);
    // Ends a run whose session sent nothing for the watchdog time; true when it did.
    static bool cancelAbandonedSyncing();
    // Seconds a run may stay silent (300 unless set), and a pending pairing may wait (300).
    static void setSyncingWatchdogTimeout(double seconds);
    static double syncingWatchdogTimeout();
    static void setPairingTimeout(double seconds);
    // The first lock-out after too many wrong codes (30 s unless set).
    static void setPairingCooldown(double seconds);
    // Whether pairing from `peerAddress` is locked out now.
    static bool isPairingLockedOut(const QString& peerAddress);

    static bool isSyncInProgress();
    // The run's device and start; null and invalid when no run.
    static std::shared_ptr<EXSyncedDevice> clientDevice();
    static QDateTime syncStarted();
    // Server clock minus client clock in seconds, for the run's dates; 0 without a run.
    static double serverOffset();
    // The run's broker; null without a run. For the entity operations and tests.
    static std::shared_ptr<EXBroker> syncingBroker();

    // ---- Entity operations of the run (on the syncing broker) ---------------------------------
    // Categories.
    static IdList syncClientInsertedCategories(
        const std::vector<std::shared_ptr<BVCategory>>& categories);
    static bool syncClientSequenceForCategoryIds(const EXResultSet& rows);
    static IdList listServerInsertedCategoryIds();
    // Null (nullopt) when an id cannot be handed out; `previousIds` keeps what came before.
    static std::optional<std::vector<std::shared_ptr<BVCategory>>>
    syncServerInsertedCategoriesWithIds(const IdList& ids, IdList& previousIds);
    static bool syncClientDeletedCategoriesWithIds(const IdList& ids);
    static IdList listServerDeletedCategoryIds();
    static IdList listServerUpdatedCategoryIds();
    static bool syncClientUpdatedCategories(
        const std::vector<std::shared_ptr<BVCategory>>& categories);
    static std::vector<std::shared_ptr<BVCategory>> syncServerUpdatedCategoriesWithIds(
        const IdList& ids);
    static std::optional<EXResultSet> syncNormalizedServerCategorySequence();
    // Projects.
    static IdList syncClientInsertedProjects(const std::vector<std::shared_ptr<BVProject>>& items);
    static bool syncClientSequenceForProjectIds(const EXResultSet& rows);
    static IdList listServerInsertedProjectIds();
    static std::optional<std::vector<std::shared_ptr<BVProject>>>
    syncServerInsertedProjectsWithIds(const IdList& ids, IdList& previousIds);
    static bool syncClientDeletedProjectsWithIds(const IdList& ids);
    static IdList listServerDeletedProjectIds();
    static IdList listServerUpdatedProjectIds();
    static bool syncClientUpdatedProjects(const std::vector<std::shared_ptr<BVProject>>& items);
    static std::vector<std::shared_ptr<BVProject>> syncServerUpdatedProjectsWithIds(
        const IdList& ids);
    static std::optional<EXResultSet> syncNormalizedServerProjectSequence();
    // Tasks.
    static IdList syncClientInsertedTasks(const std::vector<std::shared_ptr<BVTask>>& items);
    static bool syncClientSequenceForTaskIds(const EXResultSet& rows);
    static IdList listServerInsertedTaskIds();
    static std::optional<std::vector<std::shared_ptr<BVTask>>> syncServerInsertedTasksWithIds(
        const IdList& ids, IdList& previousIds);
    static bool syncClientDeletedTasksWithIds(const IdList& ids);
    static IdList listServerDeletedTaskIds();
    static IdList listServerUpdatedTaskIds();
    static bool syncClientUpdatedTasks(const std::vector<std::shared_ptr<BVTask>>& items);
    static std::vector<std::shared_ptr<BVTask>> syncServerUpdatedTasksWithIds(const IdList& ids);
    static std::optional<EXResultSet> syncNormalizedServerTaskSequenceForProjectWithId(
        int64_t projectId);

    // ---- Progress sheet (posted to the main thread, never waited for) --------------------------
    // The application's watcher of pairings and runs, kept strongly; null (the default) shows
    // nothing. Main thread.
    static void setObserver(std::shared_ptr<BVServerSyncObserver> observer);
    static void showProgressControllerOnMainThreadIndeterminate(bool indeterminate);
    static void hideProgressControllerOnMainThread();
    static void updateProgressControllerOnMainThreadWithMessage(const QString& message,
                                                                const QString& description);
    static void updateProgressControllerOnMainThreadWithErrorMessage(
        const QString& message, const QString& description);

    // Ends any run and pairing and forgets every state and broker (tests only).
    static void resetForTesting();
};
