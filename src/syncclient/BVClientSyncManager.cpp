// BVClientSyncManager: the server-device record, the flags and status of client runs, and the
// run from negotiation to commit.
#include "syncclient/BVClientSyncManager.h"

#include "syncclient/BVBrivantaClient.h"
#include "syncclient/BVClientSyncBackgroundHandler.h"
#include "syncclient/BVCloudClient.h"
#include "syncclient/EXProgressHandler.h"
#include "syncclient/EXRESTConnection.h"

#include "core/Log.h"
#include "model/BVBadgeManager.h"
#include "model/BVCategory.h"
#include "model/BVPreferences.h"
#include "model/BVProject.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXSyncedDevice.h"
#include "values/BVError.h"
#include "values/EXApplication.h"
#include "values/EXCalendar.h"
#include "values/EXDevice.h"
#include "values/EXLocalizable.h"

#include <QElapsedTimer>
#include <QTimeZone>

#include <atomic>
#include <mutex>

namespace {

// State shared by every thread that touches syncing. The flags and the status are atomic, so
// reading them takes no lock. progressLock exists for the start of a run, which has to test and
// set syncInProgress as one step, and brokerMutex guards the pointer itself, since one thread may
// replace it while another copies it.
struct State {
    std::mutex brokerMutex;
    std::shared_ptr<EXBroker> deviceBroker;
    std::atomic<int64_t> errorStatus {0};
    std::mutex progressLock;
    std::atomic<bool> syncInProgress {false};
    std::mutex cancelLock;
    std::atomic<bool> syncCancelled {false};
};

// A local static is built on first use, and C++ makes that first use thread-safe, so callers need
// no set-up order between threads or translation units.
State& state()
{
    static State instance;
    return instance;
}

// Runs `work` in its own transaction; false (rolled back) when it or the commit fails.
template<typename Work>
bool inTransaction(EXBroker& broker, Work&& work)
{
    // When no transaction could be opened there is nothing to roll back, so this exit comes before
    // the rollback path.
    if (!broker.beginTransaction())
        return false;
    // The commit is tried only after the work succeeded. A failed commit takes the same path as
    // failed work, so no transaction stays open on the broker for the next caller to trip over.
    if (!work() || !broker.commitTransaction()) {
        broker.rollbackTransaction();
        return false;
    }
    return true;
}

// The title and message are localization keys, translated here, so callers pass the key and not
// display text. A run without a progress display has a null handler, and then nothing is looked
// up.
void reportProgress(EXProgressHandler* handler, float progress, const char* title,
                    const char* message)
{
    if (handler)
        handler->progressDidChange(progress, EXLocalizable::localize(QLatin1String(title)),
                                   EXLocalizable::localize(QLatin1String(message)));
}

} // namespace

// Replacing the broker does not pull it away from a thread already using it: such a thread holds
// its own shared pointer, and the old broker lives until the last of these is gone.
void BVClientSyncManager::setDeviceBroker(std::shared_ptr<EXBroker> broker)
{
    std::lock_guard<std::mutex> lock(state().brokerMutex);
    state().deviceBroker = std::move(broker);
}

// Returns a copy made under the lock, which keeps the broker alive for the caller's whole
// operation. The overloads without a broker argument all go through here and give false or null
// when none is set.
std::shared_ptr<EXBroker> BVClientSyncManager::deviceBroker()
{
    std::lock_guard<std::mutex> lock(state().brokerMutex);
    return state().deviceBroker;
}

// ---- The server device ----

std::shared_ptr<EXSyncedDevice> BVClientSyncManager::loadServerDevice(EXBroker& broker)
{
    // A failed listing and an empty one both end as null, so callers cannot tell a read error from
    // a device that was never set up. If several records carry the server mode, the first listed
    // one is used.
    const auto ids = EXSyncedDevice::listIdsForMode(broker, kServerDeviceMode);
    return ids && !ids->empty() ? EXSyncedDevice::loadSyncedDevice(broker, ids->front()) : nullptr;
}

std::shared_ptr<EXSyncedDevice> BVClientSyncManager::loadServerDevice()
{
    const auto broker = deviceBroker();
    return broker ? loadServerDevice(*broker) : nullptr;
}

// The new record is handed out only once its transaction is committed; on failure the caller gets
// null and the object is dropped.
std::shared_ptr<EXSyncedDevice>
BVClientSyncManager::createServerDevice(EXBroker& broker, int32_t type)
{
    auto device = std::make_shared<EXSyncedDevice>();
    device->setMode(kServerDeviceMode);
    device->setType(type);
    return inTransaction(broker, [&] { return broker.persistObject(*device); }) ? device : nullptr;
}

std::shared_ptr<EXSyncedDevice> BVClientSyncManager::createServerDevice(int32_t type)
{
    const auto broker = deviceBroker();
    return broker ? createServerDevice(*broker, type) : nullptr;
}

// A null device fails before any transaction is opened, so callers may pass on the result of
// loadServerDevice unchecked.
bool BVClientSyncManager::saveServerDevice(EXBroker& broker,
                                           const std::shared_ptr<EXSyncedDevice>& device)
{
    return device && inTransaction(broker, [&] { return broker.saveObject(*device); });
}

bool BVClientSyncManager::saveServerDevice(const std::shared_ptr<EXSyncedDevice>& device)
{
    const auto broker = deviceBroker();
    return broker && saveServerDevice(*broker, device);
}

// The setters change the caller's object before the save. After a false return that object holds
// the new name and token while the database still has the old ones, so reload it before relying on
// it.
bool BVClientSyncManager::updateServerDevice(EXBroker& broker,
                                             const std::shared_ptr<EXSyncedDevice>& device,
                                             const QString& trustedToken, const QString& deviceName)
{
    if (!device)
        return false;
    device->setName(deviceName);
    device->setTrustedToken(trustedToken);
    return saveServerDevice(broker, device);
}

bool BVClientSyncManager::updateServerDevice(const std::shared_ptr<EXSyncedDevice>& device,
                                             const QString& trustedToken, const QString& deviceName)
{
    const auto broker = deviceBroker();
    return broker && updateServerDevice(*broker, device, trustedToken, deviceName);
}

bool BVClientSyncManager::updateServerDevice(EXBroker& broker,
                                             const std::shared_ptr<EXSyncedDevice>& device,
                                             int32_t syncingMode)
{
    if (!device)
        return false;
    device->setSyncingMode(syncingMode);
    return saveServerDevice(broker, device);
}

bool BVClientSyncManager::updateServerDevice(const std::shared_ptr<EXSyncedDevice>& device,
                                             int32_t syncingMode)
{
    const auto broker = deviceBroker();
    return broker && updateServerDevice(*broker, device, syncingMode);
}

// Mode and time are saved in one transaction, so the database never pairs a new mode with an old
// time. A run ends with this call, passing mode 0.
bool BVClientSyncManager::updateServerDevice(EXBroker& broker,
                                             const std::shared_ptr<EXSyncedDevice>& device,
                                             int32_t syncingMode, const QDateTime& synced)
{
    if (!device)
        return false;
    device->setSyncingMode(syncingMode);
    device->setSynced(synced);
    return saveServerDevice(broker, device);
}

bool BVClientSyncManager::updateServerDevice(const std::shared_ptr<EXSyncedDevice>& device,
                                             int32_t syncingMode, const QDateTime& synced)
{
    const auto broker = deviceBroker();
    return broker && updateServerDevice(*broker, device, syncingMode, synced);
}

// All five steps share one transaction, and the first that fails stops the rest and rolls back
// what was done. Device records, deletion records and master ids therefore go together or stay
// together.
bool BVClientSyncManager::deleteSyncedDevicesAndResetMasterIds(EXBroker& broker)
{
    return inTransaction(broker, [&] {
        return EXSyncedDevice::deleteAllWithBroker(broker)
            && EXDeletedSyncedObject::deleteAllWithBroker(broker)
            && BVCategory::categoryDescriptor().resetAllMasterIdsWithBroker(broker)
            && BVProject::projectDescriptor().resetAllMasterIdsWithBroker(broker)
            && BVTask::taskDescriptor().resetAllMasterIdsWithBroker(broker);
    });
}

bool BVClientSyncManager::deleteSyncedDevicesAndResetMasterIds()
{
    const auto broker = deviceBroker();
    return broker && deleteSyncedDevicesAndResetMasterIds(*broker);
}

// Mode 0 is what a completed run stores, so a device still waiting for its first download (1),
// upload (2) or the user's choice (3) does not count as configured. A named device of type 6 in
// mode 1 gives false here, and true once a run has committed and set mode 0.
bool BVClientSyncManager::syncingConfigured(EXBroker& broker)
{
    const auto device = loadServerDevice(broker);
    return device && device->type() != 0 && !device->name().isEmpty() && device->syncingMode() == 0;
}

bool BVClientSyncManager::syncingConfigured()
{
    const auto broker = deviceBroker();
    return broker && syncingConfigured(*broker);
}

// The preference is tested first, so with auto-sync off the database is not read.
bool BVClientSyncManager::autoSyncingEnabledAndConfigured(EXBroker& broker)
{
    return BVPreferences::autoSyncing() && syncingConfigured(broker);
}

bool BVClientSyncManager::autoSyncingEnabledAndConfigured()
{
    const auto broker = deviceBroker();
    return broker && autoSyncingEnabledAndConfigured(*broker);
}

// ---- Flags and status ----

int64_t BVClientSyncManager::errorStatus()
{
    return state().errorStatus.load();
}

void BVClientSyncManager::setErrorStatus(int64_t status)
{
    state().errorStatus.store(status);
}

bool BVClientSyncManager::syncInProgress()
{
    return state().syncInProgress.load();
}

// Although the flag is atomic, the store takes the lock that a starting run holds over its
// test-and-set, so it cannot fall between those two steps.
void BVClientSyncManager::setSyncInProgress(bool flag)
{
    std::lock_guard<std::mutex> lock(state().progressLock);
    state().syncInProgress.store(flag);
}

bool BVClientSyncManager::syncCancelled()
{
    return state().syncCancelled.load();
}

void BVClientSyncManager::setSyncCancelled(bool flag)
{
    std::lock_guard<std::mutex> lock(state().cancelLock);
    state().syncCancelled.store(flag);
}

// This only raises a flag and returns at once; the run reads it before each merge phase. Once the
// last phase has succeeded the run does not look at it again and goes on to commit.
void BVClientSyncManager::userDidCancelSyncing()
{
    setSyncCancelled(true);
}

// Appends to `bulk` without clearing it, so the caller empties it between batches. The last batch
// may be short: were kBatchSize 100, then 250 ids with start 200 would add the final 50. A start
// at or past the end adds nothing.
void BVClientSyncManager::fillBulkArray(IdList& bulk, const IdList& ids, size_t start)
{
    for (size_t i = start; i < ids.size() && i < start + kBatchSize; ++i)
        bulk.push_back(ids[i]);
}

// Null means the run may not go ahead. A caller that gets a broker closes it when done, as
// syncRepositoryWithClient does.
std::shared_ptr<EXBroker> BVClientSyncManager::createSyncingBroker()
{
    return EXPersistenceManager::createSyncingBroker();
}

// Puts the flags, the status and the device broker back to their initial values. The background
// handler is not replaced and lives on across tests.
void BVClientSyncManager::resetForTesting()
{
    setDeviceBroker(nullptr);
    setErrorStatus(0);
    setSyncInProgress(false);
    setSyncCancelled(false);
}

// The first call builds the handler together with its service broker, so it belongs on the main
// thread, where that broker's answers arrive.
BVClientSyncBackgroundHandler& BVClientSyncManager::backgroundHandler()
{
    // Kept until the process ends, never destroyed: at exit the event loop and the service
    // discovery it answers through are already gone.
    static BVClientSyncBackgroundHandler* const handler
        = std::make_unique<BVClientSyncBackgroundHandler>().release();
    return *handler;
}

// ---- Cloud account ----

std::shared_ptr<BVCloudClient>
BVClientSyncManager::createCloudClientForServerDevice(const std::shared_ptr<EXSyncedDevice>&)
{
    // The device is not consulted, so a null one does no harm here. The result can be null, when
    // the service's location is refused, and callers have to test for it.
    return BVCloudClient::createForService();
}

QString BVClientSyncManager::verifyUserLogin(BVCloudClient* client, const QString& login,
                                             const QString& password)
{
    return client ? client->bvUsersAuthenticate(login, password) : QString();
}

// Without a client `error` is left untouched, so a caller should initialise it before reading a
// code from it.
QString BVClientSyncManager::createUserLogin(BVCloudClient* client, const QString& login,
                                             const QString& password,
                                             const QString& confirmPassword, const QString& email,
                                             BVError* error)
{
    if (!client)
        return QString();
    return client->bvUsersCreateUser(login, password, confirmPassword, email, error);
}

bool BVClientSyncManager::verifyTrustedToken(BVCloudClient* client, const QString& token)
{
    return client && client->bvUsersCheckToken(token);
}

QString BVClientSyncManager::getUserLoginForCloudClient(const BVCloudClient* client)
{
    return client ? client->login() : QString();
}

// No value means there was no client to ask, which is different from an account with an empty
// device list.
std::optional<std::vector<BVCloudDevice>>
BVClientSyncManager::listSyncedDevicesForCloudClient(BVCloudClient* client)
{
    if (!client)
        return std::nullopt;
    return client->bvDevicesList();
}

bool BVClientSyncManager::setSyncedDeviceToPrimary(BVCloudClient* client, int64_t deviceId)
{
    return client && client->bvDevicesUpdate(deviceId, true);
}

bool BVClientSyncManager::deleteSyncedDevice(BVCloudClient* client, int64_t deviceId)
{
    return client && client->bvDevicesDestroy(deviceId);
}

// ---- Server calls ----

bool BVClientSyncManager::beginSyncingWithClient(BVClient& client, bool* primaryDevice,
                                                 BVError* error)
{
    // Only the cloud call can fill `error`. For any other client it keeps what the caller put
    // there, so it needs a neutral starting code.
    if (auto* cloud = dynamic_cast<BVCloudClient*>(&client))
        return cloud->beginSyncingIsPrimaryDevice(primaryDevice, error);
    return client.beginSyncingIsPrimaryDevice(primaryDevice);
}

void BVClientSyncManager::cancelSyncingWithClient(BVClient& client)
{
    client.cancelSyncing();
}

bool BVClientSyncManager::commitSyncingWithClient(BVClient& client)
{
    if (client.commitSyncing())
        return true;
    platform::log(QStringLiteral("ERROR: Commit syncing returned error from server"));
    return false;
}

// ---- The run ----

bool BVClientSyncManager::syncRepositoryWithClient(BVClient* client, EXProgressHandler* handler)
{
    {
        // Test and set in one step: a second start while a run executes is refused.
        std::lock_guard<std::mutex> lock(state().progressLock);
        // The refused caller's handler hears an end without ever hearing a start. The error status
        // is left alone because it belongs to the run in progress.
        if (state().syncInProgress.load()) {
            platform::log(QStringLiteral("ERROR: A synchronisation is already in progress"));
            if (handler)
                handler->progressDidStop(false);
            return false;
        }
        state().syncInProgress.store(true);
    }
    bool result = false;
    bool autoSync = false;
    if (auto broker = createSyncingBroker()) {
        result = doSyncRepositoryWithClient(client, *broker, handler);
        // Read after the run, so it sees the mode the run has just stored: a first download that
        // succeeds turns mode 1 into 0 and so enables auto-sync below. It has to come before the
        // close because it reads through this broker.
        autoSync = autoSyncingEnabledAndConfigured(*broker);
        broker->close();
    } else {
        // This computer serves a peer's run, or another run holds the syncing broker: nothing
        // may be touched.
        setErrorStatus(StatusInProgress);
        platform::log(QStringLiteral("ERROR: Could not begin syncing on server"));
    }
    // Lowered after the broker is closed, so the next run does not find it still held, and before
    // the handler hears the end, so a handler that checks syncInProgress sees this run as over.
    setSyncInProgress(false);
    if (handler)
        handler->progressDidStop(result);
    // Depends on the configuration and not on `result`: a failed run of a configured device still
    // leaves the scheduler going, and the next period tries again.
    if (autoSync) {
        EXPersistenceManager::setAutoSynchronizeRepository(true);
        if (EXPersistenceManager::autoSyncingSchedulerPaused())
            EXPersistenceManager::resumeAutoSyncingSchedulerOnMainThread();
        if (!EXPersistenceManager::periodicAutoSyncingStarted())
            EXPersistenceManager::startPeriodicAutoSyncingOnMainThread();
    }
    // Done after failed runs too, since a download clears the local data before it contacts the
    // server for the merge and may fail later.
    if (EXApplication::sharedApplication().running()) {
        if (const auto badges = BVBadgeManager::instance())
            badges->updateAllBadgeValuesOnMainThread();
    }
    return result;
}

// The body of a run, in a fixed order: protocol check, sign-on, preparation by mode, begin, three
// merges, commit, and last the local record. It returns early at the first failure. The caller
// closes the broker, lowers the flag and tells the handler the end, so the early returns need none
// of that.
bool BVClientSyncManager::doSyncRepositoryWithClient(BVClient* client, EXBroker& broker,
                                                     EXProgressHandler* handler)
{
    if (!client)
        return false;
    // Cleared inside the run, after it has claimed syncInProgress, so a cancel meant for an
    // earlier run does not stop this one.
    setSyncCancelled(false);
    setErrorStatus(StatusNone);
    platform::logf("INFO: Using default request timeout of %ds",
                   int(EXRESTConnection::defaultRequestTimeout()));
    if (handler)
        handler->progressDidStart();

    // Read again through the syncing broker and not taken from whoever chose the client, because
    // the same object is saved through this broker at the end.
    const auto device = loadServerDevice(broker);
    if (!device)
        return false;
    // Mode 0 merges changes since the last run, 1 downloads after clearing this side, 2 uploads
    // after clearing the server, and 3 means the user has yet to choose.
    const int32_t mode = device->syncingMode();
    // No earlier run: every local change counts.
    const QDateTime lastSynced = device->synced().isValid()
        ? device->synced()
        : QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime syncStarted = EXCalendar::now();

    // The two casts select the steps that differ by server. A client of neither kind skips both
    // version checks and then fails at sign-on, because `signedOn` stays false.
    auto* peer = dynamic_cast<BVBrivantaClient*>(client);
    auto* cloud = dynamic_cast<BVCloudClient*>(client);
    if (cloud) {
        const QString version = cloud->bvReflectionProtocolInfo();
        if (version != QStringLiteral("1.0")) {
            // Going on would merge with a service whose replies this client may misread.
            platform::log(QStringLiteral("ERROR: Client protocol version is outdated."));
            setErrorStatus(StatusClientOutdated);
            return false;
        }
        platform::log(QStringLiteral("INFO: Using cloud protocol version %1").arg(version));
    }
    // The versions must be equal; the comparison with 4 only decides which side is called
    // outdated. An answer of 3 blames the server, and a mismatch of 4 or more blames this client.
    // That bound is a literal and does not move with kProtocolVersion.
    if (peer) {
        const int64_t version = peer->negotiateProtocolVersion(BVBrivantaClient::kProtocolVersion);
        if (version != BVBrivantaClient::kProtocolVersion) {
            if (version < 4) {
                setErrorStatus(StatusServerOutdated);
                platform::log(QStringLiteral("ERROR: Server protocol version is outdated."));
            } else {
                setErrorStatus(StatusClientOutdated);
                platform::log(QStringLiteral("ERROR: Client protocol version is outdated."));
            }
            return false;
        }
        platform::logf("INFO: Using server protocol version %d", int(version));
    }

    platform::log(QStringLiteral("INFO: Authorizing on server..."));
    // The running total, a fraction of 1. It is 0.05 here and 0.10 after the server has begun, and
    // the merges then receive its address so that they can carry on from there.
    float progress = 0.05f;
    reportProgress(handler, progress, "SyncingAuthorizing", "SyncingAuthorizingDescription");
    const QString deviceName = EXDevice::deviceName();
    bool signedOn = false;
    if (peer)
        signedOn = peer->signOnTrustedClientNamed(deviceName, device->authorizationCode(),
                                                  device->trustedToken())
            != 0;
    else if (cloud)
        // This computer signs on as a desktop (type 3).
        signedOn = cloud->signOnTrustedClientNamed(deviceName, device->trustedToken(), 3);
    if (!signedOn) {
        platform::log(QStringLiteral("ERROR: Could not sign on to cloud"));
        setErrorStatus(StatusSignOn);
        return false;
    }

    platform::log(QStringLiteral("INFO: Deciding on syncing mode..."));
    // A merge of changes relies on the cloud already knowing this device by name. Modes 1 and 2
    // start one side afresh and skip the check, and a peer is not asked.
    if (mode == 0 && cloud && !cloud->bvDevicesShow(deviceName)) {
        platform::log(QStringLiteral("ERROR: Cannot use default syncing mode; device with name "
                                     "'%1' does not exist on server")
                          .arg(deviceName));
        setErrorStatus(StatusDeviceMissing);
        return false;
    }
    if (mode == 1) {
        platform::log(QStringLiteral("INFO: Download - clearing local repository..."));
        const bool cleared = BVSchemaManager::clearRepositoryDataWithBroker(broker, false);
        platform::log(QStringLiteral("INFO: Download - clearing cloud sychronizations..."));
        // If the local clearing failed, the cloud's synchronization records are not touched. A
        // peer has no such step.
        if (!cleared || (cloud && !cloud->clearSyncing())) {
            setErrorStatus(StatusInProgress);
            return false;
        }
    } else if (mode == 2) {
        platform::log(QStringLiteral("INFO: Upload - clearing cloud repository..."));
        if (!client->clearRepository()) {
            setErrorStatus(StatusInProgress);
            return false;
        }
    } else if (mode == 3) {
        // Committing now would mark every local object as synced without sending it; the user
        // has yet to choose between download and upload.
        platform::log(QStringLiteral(
            "ERROR: Syncing more EXSyncedDeviceSyncingModePrompt before beginning syncing"));
        return false;
    }

    platform::log(QStringLiteral("INFO: Beginning syncing..."));
    QElapsedTimer timer;
    timer.start();
    bool primaryDevice = false;
    // A refusal is first taken for a session that an interrupted run of this device left open.
    // That session is cancelled and the begin is tried once more, so a second refusal is treated
    // as real.
    if (!beginSyncingWithClient(*client, &primaryDevice, nullptr)) {
        platform::log(QStringLiteral(
            "INFO: Assuming hanging sync from this device - trying to cancel and restart"));
        cancelSyncingWithClient(*client);
        BVError error(0);
        if (!beginSyncingWithClient(*client, &primaryDevice, &error)) {
            cancelSyncingWithClient(*client);
            platform::log(QStringLiteral("ERROR: Could not begin syncing on server"));
            // Starting from 0 matters for a peer, which fills in no code: its refusal then reads
            // as StatusInProgress. Only a cloud answer with code 6 becomes StatusDeviceNameNotSet.
            setErrorStatus(error.code() == 6 ? StatusDeviceNameNotSet : StatusInProgress);
            return false;
        }
    }
    if (primaryDevice)
        platform::log(QStringLiteral("INFO: Syncing from primary device"));
    progress += 0.05f;

    MergeArguments arguments;
    arguments.client = client;
    arguments.syncingBroker = &broker;
    arguments.syncingMode = mode;
    // The cloud says how much changed since this device's last run; a peer does not.
    int64_t counts[3][3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    if (cloud) {
        // Rows are categories, projects and tasks; columns are inserted, updated and deleted. Both
        // orders must match `kinds` and the phases below: counts[1][2], the deleted projects,
        // becomes serverDeletedCount in the second phase.
        const int64_t read[3][3] = {{cloud->categoriesInsertedSinceLastSynchronization(),
                                     cloud->categoriesUpdatedSinceLastSynchronization(),
                                     cloud->categoriesDeletedSinceLastSynchronization()},
                                    {cloud->projectsInsertedSinceLastSynchronization(),
                                     cloud->projectsUpdatedSinceLastSynchronization(),
                                     cloud->projectsDeletedSinceLastSynchronization()},
                                    {cloud->tasksInsertedSinceLastSynchronization(),
                                     cloud->tasksUpdatedSinceLastSynchronization(),
                                     cloud->tasksDeletedSinceLastSynchronization()}};
        const char* kinds[3] = {"categories", "projects", "tasks"};
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 3; ++c)
                counts[k][c] = read[k][c];
            platform::logf("INFO: Cloud optimization info for %s: %d inserted, %d updated, %d "
                           "deleted.",
                           kinds[k], int(counts[k][0]), int(counts[k][1]), int(counts[k][2]));
        }
    }
    // Goes with the counts: they are real for a cloud client, while for a peer they stay at -1,
    // meaning unknown.
    arguments.useOptimizedSyncing = cloud != nullptr;
    arguments.lastSynced = lastSynced;
    arguments.syncStarted = syncStarted;
    arguments.primaryDevice = primaryDevice;
    // Points at a local variable, as `syncingBroker` points at the caller's broker, so a merge
    // must not keep the arguments beyond its own call.
    arguments.progress = &progress;
    arguments.progressHandler = handler;
    // The status is the general one for the phase, used when its merge fails without naming a
    // cause itself.
    struct Phase {
        bool (*merge)(const MergeArguments&);
        ErrorStatus status;
    };
    const Phase phases[] = {{&syncCategoriesWithClient, StatusCategories},
                            {&syncProjectsWithClient, StatusProjects},
                            {&syncTasksWithClient, StatusTasks}};
    for (const Phase& phase : phases) {
        // The server has a session open from here on, so leaving means cancelling it there;
        // otherwise the next begin would meet it as a hanging one. A cancel sets no error status,
        // as it is no failure to explain.
        if (syncCancelled()) {
            cancelSyncingWithClient(*client);
            return false;
        }
        // Reset for each phase, so that after a failed merge a status other than StatusNone can
        // only have been set since the phase began.
        setErrorStatus(StatusNone);
        // The index comes from the element's address, which works because the loop variable is a
        // reference into the array. With a copy the subtraction would be meaningless.
        const int k = int(&phase - phases);
        arguments.serverInsertedCount = counts[k][0];
        arguments.serverUpdatedCount = counts[k][1];
        arguments.serverDeletedCount = counts[k][2];
        if (!phase.merge(arguments)) {
            cancelSyncingWithClient(*client);
            // A more exact status set during the merge is kept; the phase's own status only fills
            // the gap.
            if (errorStatus() == StatusNone)
                setErrorStatus(phase.status);
            return false;
        }
    }

    // Assigned and not added, so the display reaches 0.99 whatever the merges added up to. The
    // full 1.0 waits until the commit and the local record are both done.
    progress = 0.99f;
    reportProgress(handler, progress, "SyncingComplete", "SyncingCompleteDescription");
    platform::log(QStringLiteral("INFO: Committing synchronization"));
    // The server commits first. If it refuses, the local record keeps its old mode and time, so
    // the next run covers the same changes again. Storing mode 0 turns a one-time download or
    // upload into ordinary merging from the next run on.
    if (!commitSyncingWithClient(*client)
        || !updateServerDevice(broker, device, 0, EXCalendar::now()))
        return false;
    const qint64 elapsed = timer.elapsed();
    platform::logf("INFO: Syncing completed successfully in %d.%d seconds", int(elapsed / 1000),
                   int(elapsed % 1000));
    progress = 1.0f;
    reportProgress(handler, progress, "SyncingComplete", "SyncingCompleteDescription");
    return true;
}
