// BVClientSyncManager: the client side of sync: the record of the server this computer syncs
// with, the process-wide flags and error status of client runs, and the run itself: negotiate,
// sign on, begin, merge categories, projects and tasks with the server, and commit.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class BVClient;
class BVClientSyncBackgroundHandler;
class BVCloudClient;
class BVCloudDevice;
class BVError;
class EXBroker;
class EXProgressHandler;
class EXSyncedDevice;

// Class operations only. A run executes on one worker thread against its own syncing broker;
// the flags are written under their locks and read without them from any thread.
class BVClientSyncManager {
public:
    using IdList = std::vector<int64_t>;

    // Why the last run failed.
    enum ErrorStatus : int64_t {
        StatusNone = 0,
        StatusPersistence = 1,
        StatusConnection = 2,
        StatusClientOutdated = 3,
        StatusServerOutdated = 4,
        StatusSignOn = 5,
        StatusInProgress = 6,
        StatusDeviceNameNotSet = 7,
        StatusDeviceMissing = 8,
        StatusCategories = 9,
        StatusProjects = 10,
        StatusTasks = 11,
    };
    // The server device's record: mode 2; types 3 (another desktop) and 6 (the cloud).
    static constexpr int32_t kServerDeviceMode = 2;
    static constexpr int32_t kPeerDeviceType = 3;
    static constexpr int32_t kCloudDeviceType = 6;
    // Objects or ids per server call and per local transaction.
    static constexpr size_t kBatchSize = 100;

    // What one entity merge works with; `progress` is advanced in place, `handler` may be null.
    struct MergeArguments {
        BVClient* client = nullptr;
        EXBroker* syncingBroker = nullptr;
        int32_t syncingMode = 0;
        bool useOptimizedSyncing = false;
        int64_t serverInsertedCount = -1;
        int64_t serverUpdatedCount = -1;
        int64_t serverDeletedCount = -1;
        QDateTime lastSynced;
        QDateTime syncStarted;
        bool primaryDevice = false;
        float* progress = nullptr;
        EXProgressHandler* progressHandler = nullptr;
    };

    // Kept process-wide (strongly); null releases it.
    static void setDeviceBroker(std::shared_ptr<EXBroker> broker);
    static std::shared_ptr<EXBroker> deviceBroker();

    // ---- The server device (each also without a broker: the device broker's) -----------------
    // The first record of mode 2; null when none or on failure.
    static std::shared_ptr<EXSyncedDevice> loadServerDevice(EXBroker& broker);
    static std::shared_ptr<EXSyncedDevice> loadServerDevice();
    // A new record of mode 2 and the type, stored in its own transaction; null on failure.
    static std::shared_ptr<EXSyncedDevice> createServerDevice(EXBroker& broker, int32_t type);
    static std::shared_ptr<EXSyncedDevice> createServerDevice(int32_t type);
    // Saves in its own transaction; false for null or on failure (rolled back).
    static bool saveServerDevice(EXBroker& broker, const std::shared_ptr<EXSyncedDevice>& device);
    static bool saveServerDevice(const std::shared_ptr<EXSyncedDevice>& device);
    static bool updateServerDevice(EXBroker& broker, const std::shared_ptr<EXSyncedDevice>& device,
                                   const QString& trustedToken, const QString& deviceName);
    static bool updateServerDevice(const std::shared_ptr<EXSyncedDevice>& device,
                                   const QString& trustedToken, const QString& deviceName);
    static bool updateServerDevice(EXBroker& broker, const std::shared_ptr<EXSyncedDevice>& device,
                                   int32_t syncingMode);
    static bool
    updateServerDevice(const std::shared_ptr<EXSyncedDevice>& device, int32_t syncingMode);
    static bool updateServerDevice(EXBroker& broker, const std::shared_ptr<EXSyncedDevice>& device,
                                   int32_t syncingMode, const QDateTime& synced);
    static bool updateServerDevice(const std::shared_ptr<EXSyncedDevice>& device,
                                   int32_t syncingMode, const QDateTime& synced);
    // In one transaction: every synced device and deletion record goes, and every category,
    // project and task loses its master id.
    static bool deleteSyncedDevicesAndResetMasterIds(EXBroker& broker);
    static bool deleteSyncedDevicesAndResetMasterIds();
    // A server device with a type, a name and syncing mode 0 exists.
    static bool syncingConfigured(EXBroker& broker);
    static bool syncingConfigured();
    // The preference autoSyncing and syncingConfigured.
    static bool autoSyncingEnabledAndConfigured(EXBroker& broker);
    static bool autoSyncingEnabledAndConfigured();

    // ---- Flags and status ------------------------------------------------------------------
    static int64_t errorStatus();
    static void setErrorStatus(int64_t status);
    static bool syncInProgress();
    static void setSyncInProgress(bool flag);
    static bool syncCancelled();
    static void setSyncCancelled(bool flag);
    static void userDidCancelSyncing();

    // Appends ids[start...] to bulk, at most kBatchSize of them.
    static void fillBulkArray(IdList& bulk, const IdList& ids, size_t start);
    // A new syncing broker; null while another exists.
    static std::shared_ptr<EXBroker> createSyncingBroker();

    // The one handler through which every run starts, made on first use and kept for the
    // process's lifetime. Main thread.
    static BVClientSyncBackgroundHandler& backgroundHandler();

    // ---- Cloud account (the set-up wizard and the preferences) --------------------------------
    // Each is one blocking call on the client (never on the main thread during a run's work);
    // a null client fails.
    // A client over a new secure connection to the cloud service; the device is not used. Null
    // when the service's location is refused.
    static std::shared_ptr<BVCloudClient>
    createCloudClientForServerDevice(const std::shared_ptr<EXSyncedDevice>& device);
    // The account's token, which the client then holds; null when the login is refused.
    static QString
    verifyUserLogin(BVCloudClient* client, const QString& login, const QString& password);
    // A new account's token; null on failure, with *error (when given) saying why.
    static QString createUserLogin(BVCloudClient* client, const QString& login,
                                   const QString& password, const QString& confirmPassword,
                                   const QString& email, BVError* error);
    // Whether the service accepts the token; on success the client holds it and learns the login.
    static bool verifyTrustedToken(BVCloudClient* client, const QString& token);
    // The login the client learned from a token check; null before one.
    static QString getUserLoginForCloudClient(const BVCloudClient* client);
    // The account's devices; none on failure.
    static std::optional<std::vector<BVCloudDevice>>
    listSyncedDevicesForCloudClient(BVCloudClient* client);
    // Makes the device of that service id the account's primary one.
    static bool setSyncedDeviceToPrimary(BVCloudClient* client, int64_t deviceId);
    // Removes the device of that service id from the account.
    static bool deleteSyncedDevice(BVCloudClient* client, int64_t deviceId);

    // ---- Server calls ------------------------------------------------------------------------
    // *primaryDevice (when not null) is whether this device is the account's primary one; `error`
    // stays untouched for a peer.
    static bool beginSyncingWithClient(BVClient& client, bool* primaryDevice, BVError* error);
    static void cancelSyncingWithClient(BVClient& client);
    static bool commitSyncingWithClient(BVClient& client);

    // ---- The run -----------------------------------------------------------------------------
    // The three merges of a run, in this order; true when every phase the mode asks for ran.
    static bool syncCategoriesWithClient(const MergeArguments& arguments);
    static bool syncProjectsWithClient(const MergeArguments& arguments);
    static bool syncTasksWithClient(const MergeArguments& arguments);
    // The run proper on `broker` (the run's syncing broker).
    static bool
    doSyncRepositoryWithClient(BVClient* client, EXBroker& broker, EXProgressHandler* handler);
    // The whole run, blocking (worker thread): refused while another runs; with its own syncing
    // broker (status 6 when another exists); then the handler's progressDidStop, auto-sync and
    // badges.
    static bool syncRepositoryWithClient(BVClient* client, EXProgressHandler* handler);

    // Flags, status and device broker back to their start (tests only).
    static void resetForTesting();
};
