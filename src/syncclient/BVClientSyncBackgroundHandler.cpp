// BVClientSyncBackgroundHandler: choosing the server of a run, the look-up of a paired desktop,
// and the run on a worker of the global thread pool.
#include "syncclient/BVClientSyncBackgroundHandler.h"

#include "syncclient/BVBrivantaClient.h"
#include "syncclient/BVClientSyncApplicationDelegate.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncclient/BVCloudClient.h"
#include "syncclient/EXProgressHandler.h"
#include "syncclient/EXRESTConnection.h"
#include "syncclient/EXRESTServiceBroker.h"

#include "core/Log.h"
#include "model/BVPreferences.h"
#include "storage/EXSyncedDevice.h"

#include <QThreadPool>

BVClientSyncBackgroundHandler::BVClientSyncBackgroundHandler()
    : serviceBroker_(std::make_unique<EXRESTServiceBroker>(QStringLiteral("_brivanta._tcp")))
{
    serviceBroker_->setDelegate(this);
}

BVClientSyncBackgroundHandler::~BVClientSyncBackgroundHandler()
{
    serviceBroker_->setDelegate(nullptr);
    waitForBackgroundTasks();
}

void BVClientSyncBackgroundHandler::setApplicationDelegate(
    BVClientSyncApplicationDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(delegateMutex_);
    applicationDelegate_ = delegate;
}

void BVClientSyncBackgroundHandler::startSyncingWithProgressHandler(
    std::shared_ptr<EXProgressHandler> handler)
{
    if (syncPending()) {
        // The periodic auto-sync, the start-up run and a second Sync press may all come while
        // one sync goes on; a second beside it would only fail or sync twice.
        platform::log(QStringLiteral("INFO: Syncing already in progress - start ignored"));
        return;
    }
    const auto device = BVClientSyncManager::loadServerDevice();
    if (!device)
        return;
    if (device->type() == BVClientSyncManager::kCloudDeviceType)
        startCloudSyncingWithProgressHandler(std::move(handler));
    else if (device->type() == BVClientSyncManager::kPeerDeviceType)
        startMacBonjourSyncingWithProgressHandler(std::move(handler));
}

void BVClientSyncBackgroundHandler::startCloudSyncingWithProgressHandler(
    std::shared_ptr<EXProgressHandler> handler)
{
    std::shared_ptr<BVClient> client = BVClientSyncManager::createCloudClientForServerDevice(
        BVClientSyncManager::loadServerDevice());
    if (!client) {
        // The service's location was refused (logged there): no server can be reached.
        BVClientSyncManager::setErrorStatus(BVClientSyncManager::StatusConnection);
        if (handler)
            handler->progressDidStop(false);
        reportNotStarted();
        return;
    }
    startSyncingBackgroundTaskWithClient(std::move(client), std::move(handler));
}

void BVClientSyncBackgroundHandler::startMacBonjourSyncingWithProgressHandler(
    std::shared_ptr<EXProgressHandler> handler)
{
    const auto device = BVClientSyncManager::loadServerDevice();
    if (!device)
        return;
    if (lookUpPending_) {
        // Restarting the look-up would leave the first handler waiting for good.
        platform::log(QStringLiteral("INFO: Syncing already in progress - start ignored"));
        return;
    }
    lookUpPending_ = true;
    bonjourProgressHandler_ = std::move(handler);
    serviceBroker_->createConnectionForLocalServiceNamed(
        device->name(), device->aliasNames().value_or(QStringList()),
        double(BVPreferences::autoSyncingTimeout()));
}

void BVClientSyncBackgroundHandler::startSyncingBackgroundTaskWithClient(
    std::shared_ptr<BVClient> client, std::shared_ptr<EXProgressHandler> handler)
{
    {
        std::lock_guard<std::mutex> lock(tasksMutex_);
        ++runningTasks_;
    }
    ++unreportedRuns_;
    QThreadPool::globalInstance()->start([this, client = std::move(client),
                                          handler = std::move(handler)] {
        runSync(client.get(), handler.get(), true);
        std::lock_guard<std::mutex> lock(tasksMutex_);
        --runningTasks_;
        tasksEnded_.notify_all();
    });
}

void BVClientSyncBackgroundHandler::operationSyncRepositoryWithClient(BVClient* client,
                                                                       EXProgressHandler* handler)
{
    runSync(client, handler, false);
}

void BVClientSyncBackgroundHandler::runSync(BVClient* client, EXProgressHandler* handler,
                                            bool counted)
{
    {
        std::lock_guard<std::mutex> lock(delegateMutex_);
        if (applicationDelegate_)
            applicationDelegate_->syncingDidStartOnMainThread(handler != nullptr);
    }
    const bool result = BVClientSyncManager::syncRepositoryWithClient(client, handler);
    std::lock_guard<std::mutex> lock(delegateMutex_);
    // Counted down first: when the application hears the end, what it asks is settled.
    if (counted)
        --unreportedRuns_;
    if (applicationDelegate_)
        applicationDelegate_->syncingDidFinishOnMainThread(result);
}

void BVClientSyncBackgroundHandler::cancelSyncing()
{
    if (lookUpPending_) {
        lookUpPending_ = false;
        serviceBroker_->stopCreatingConnectionForLocalService();
        // The run never started, so its handler hears the end here; a cancel is no failure to
        // explain.
        BVClientSyncManager::setErrorStatus(BVClientSyncManager::StatusNone);
        if (const auto handler = std::exchange(bonjourProgressHandler_, nullptr))
            handler->progressDidStop(false);
        reportNotStarted();
        return;
    }
    BVClientSyncManager::userDidCancelSyncing();
}

bool BVClientSyncBackgroundHandler::hasUnreportedRun() const
{
    return unreportedRuns_.load() > 0 || lookUpPending_;
}

bool BVClientSyncBackgroundHandler::syncPending() const
{
    return hasUnreportedRun() || BVClientSyncManager::syncInProgress();
}

void BVClientSyncBackgroundHandler::reportNotStarted()
{
    std::lock_guard<std::mutex> lock(delegateMutex_);
    if (applicationDelegate_)
        applicationDelegate_->syncingDidNotStart();
}

bool BVClientSyncBackgroundHandler::backgroundTasksRunning()
{
    std::lock_guard<std::mutex> lock(tasksMutex_);
    return runningTasks_ > 0;
}

void BVClientSyncBackgroundHandler::waitForBackgroundTasks()
{
    std::unique_lock<std::mutex> lock(tasksMutex_);
    tasksEnded_.wait(lock, [this] { return runningTasks_ == 0; });
}

void BVClientSyncBackgroundHandler::didCreateConnection(
    EXRESTServiceBroker&, std::shared_ptr<EXRESTConnection> connection)
{
    if (!lookUpPending_) {
        // A late answer to a look-up that was cancelled: the user no longer waits for it.
        platform::log(QStringLiteral(
            "WARNING: Connection to local service created with no look-up pending - closed"));
        if (connection)
            connection->close();
        return;
    }
    lookUpPending_ = false;
    auto client = std::make_shared<BVBrivantaClient>(std::move(connection));
    startSyncingBackgroundTaskWithClient(std::move(client),
                                         std::exchange(bonjourProgressHandler_, nullptr));
}

void BVClientSyncBackgroundHandler::serviceBrokerFailedCreatingConnectionForLocalService(
    EXRESTServiceBroker&)
{
    if (!lookUpPending_)
        return;
    lookUpPending_ = false;
    BVClientSyncManager::setErrorStatus(BVClientSyncManager::StatusConnection);
    if (const auto handler = std::exchange(bonjourProgressHandler_, nullptr))
        handler->progressDidStop(false);
    // No run started, so no end of a run follows: a quit waiting for this sync must hear it.
    reportNotStarted();
}
