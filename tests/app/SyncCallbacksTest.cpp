// What sync runs do to the application: a run's writes clear the object's caches and reach only
// the tool on screen, and a synced checklist keeps its menu item in step; a run's start, writes
// and end come from its worker in order and animate the Sync item; the storage engine's request
// for a run reaches the main thread; a quit waiting for a final sync ends however the sync ends.
#include "ApplicationFixture.h"
#include "EventLoop.h"
#include "FakeServiceDiscovery.h"
#include "LogCapture.h"

#include "app/BVMacGlobalSyncAction.h"
#include "core/Log.h"
#include "model/BVObjectManager.h"
#include "model/BVPreferences.h"
#include "model/BVProject.h"
#include "model/BVProjectList.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVOverviewModel.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXSyncedDevice.h"
#include "syncclient/BVClientSyncBackgroundHandler.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncclient/EXProgressHandler.h"
#include "toolkit/BVMacAnimatedImageView.h"

#include <QThread>

#include <thread>

namespace {

using T = BVBrivantaTools;

BVOverviewModel* overviewModelOf(const QString& tool)
{
    auto* controller = dynamic_cast<BVBrivantaOverviewController*>(
        BVToolManager::toolWithIdentifier(tool)->overviewController().get());
    return controller ? controller->overviewModel().get() : nullptr;
}

// A project stored the way a sync run stores it: straight through a broker, past the object
// manager and its caches.
std::shared_ptr<BVProject> storeBehindTheCaches(const QString& name, int64_t status)
{
    auto project = std::make_shared<BVProject>();
    project->setName(name);
    project->setType(1);
    project->setStatus(status);
    auto broker = BVSchemaManager::schemaBroker();
    EXPECT_TRUE(broker->beginTransaction());
    EXPECT_TRUE(project->makePersistentAfterProjectWithId(*broker, 0));
    EXPECT_TRUE(broker->commitTransaction());
    return project;
}

// The identity of an image's bitmap: equal for the same shared image.
qint64 keyOf(const platform::Image& image)
{
    return image.isNull() ? 0 : image.representations().first().cacheKey();
}

// The main toolbar's Sync item, watched: each time the application asks the Sync action for its
// frames or its error image, a line goes into the log, in order with the application's lines.
class RecordingToolbar {
public:
    explicit RecordingToolbar(BVBrivantaApplicationDelegate& delegate)
    {
        const auto sync = delegate.syncAction();
        view = sync ? sync->syncView() : nullptr;
        auto& seams = delegate.seams();
        seams.syncingAnimationIcons = [frames = seams.syncingAnimationIcons] {
            platform::log(QStringLiteral("toolbar: frames"));
            return frames();
        };
        seams.syncingErrorAnimationIcons = [error = seams.syncingErrorAnimationIcons] {
            platform::log(QStringLiteral("toolbar: error image"));
            return error();
        };
    }

    BVMacAnimatedImageView* view = nullptr;
};

QStringList linesOf(const LogCapture& log, const QStringList& prefixes)
{
    QStringList picked;
    for (const QString& line : log.lines())
        for (const QString& prefix : prefixes)
            if (line.startsWith(prefix))
                picked << line;
    return picked;
}

std::shared_ptr<BVTask> taskNamed(const QString& name)
{
    auto task = std::make_shared<BVTask>();
    task->setName(name);
    task->setStatus(BVTask::StatusActionable);
    return task;
}

// What a progress sheet hears of a run.
class RecordingProgress : public EXProgressHandler {
public:
    void progressDidStop(bool success) override { stops.append(success); }
    QList<bool> stops;
};

} // namespace

TEST_F(ApplicationFixture, ASyncedTaskReachesOnlyTheToolOnScreen)
{
    ASSERT_TRUE(awake());
    delegate->switchToTool(T::prioritiesIdentifier());
    delegate->switchToTool(T::todayIdentifier());
    auto task = BVObjectManager::newTask();
    task->setName(QStringLiteral("From the phone"));
    ASSERT_TRUE(BVObjectManager::addTask(*task));

    delegate->syncingBrokerDidInsertObject(task);
    EXPECT_TRUE(overviewModelOf(T::todayIdentifier())->indexPathForObjectWithId(task->oid()));
    EXPECT_FALSE(overviewModelOf(T::prioritiesIdentifier())->indexPathForObjectWithId(task->oid()))
        << "a tool not on screen reloads when it next appears";
    delegate->syncingBrokerDidDeleteObject(task);
    EXPECT_FALSE(overviewModelOf(T::todayIdentifier())->indexPathForObjectWithId(task->oid()));
}

TEST_F(ApplicationFixture, ASyncedProjectClearsTheProjectCachesAndJoinsTheProjectsPane)
{
    ASSERT_TRUE(awake());
    delegate->switchToTool(T::projectsIdentifier());
    auto* controller
        = dynamic_cast<BVBrivantaOverviewController*>(delegate->activeOverviewController());
    ASSERT_TRUE(controller && controller->navigationModel());
    const int64_t before = BVObjectManager::projectsAndNextTasks().count();

    const auto garden = storeBehindTheCaches(QStringLiteral("Garden"), 1);
    delegate->syncingBrokerDidInsertObject(garden);
    EXPECT_EQ(BVObjectManager::projectsAndNextTasks().count(), before + 1);
    EXPECT_TRUE(controller->navigationModel()->indexPathForObjectWithId(garden->oid()));

    // A synced checklist gets its menu item, and loses it when it is deleted.
    const auto packing = storeBehindTheCaches(QStringLiteral("Packing"), 9);
    delegate->syncingBrokerDidInsertObject(packing);
    EXPECT_TRUE(delegate->checklistMenuItems().contains(packing->oid()));
    EXPECT_FALSE(controller->navigationModel()->indexPathForObjectWithId(packing->oid()));
    delegate->syncingBrokerDidDeleteObject(packing);
    EXPECT_FALSE(delegate->checklistMenuItems().contains(packing->oid()));
}

TEST_F(ApplicationFixture, ARunsStartWritesAndEndArriveInOrderWhileTheMainThreadIsBusy)
{
    ASSERT_TRUE(awake());
    delegate->switchToTool(T::todayIdentifier());
    RecordingToolbar toolbar(*delegate);
    LogCapture log;
    auto first = taskNamed(QStringLiteral("From the phone"));
    auto second = taskNamed(QStringLiteral("And another"));
    // The worker does the whole run while the main thread waits for it.
    std::thread worker([&] {
        delegate->syncingDidStartOnMainThread(false);
        auto broker = EXPersistenceManager::createSyncingBroker();
        ASSERT_TRUE(broker);
        ASSERT_TRUE(broker->beginTransaction());
        ASSERT_TRUE(first->makePersistentAfterTaskWithId(*broker, 0));
        ASSERT_TRUE(second->makePersistentAfterTaskWithId(*broker, 0));
        ASSERT_TRUE(broker->commitTransaction());
        delegate->syncingDidFinishOnMainThread(false);
    });
    worker.join();
    EXPECT_TRUE(linesOf(log, {"toolbar:", "DEBUG: Syncing broker"}).isEmpty())
        << "nothing runs on the worker";

    const QStringList expected{
        QStringLiteral("toolbar: frames"),
        QStringLiteral("DEBUG: Syncing broker did insert object %1").arg(first->oid()),
        QStringLiteral("DEBUG: Syncing broker did insert object %1").arg(second->oid()),
        QStringLiteral("toolbar: error image"),
    };
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return linesOf(log, {"toolbar:", "DEBUG: Syncing broker"}).size() >= 4; }));
    EXPECT_EQ(linesOf(log, {"toolbar:", "DEBUG: Syncing broker"}), expected);
    auto* controller
        = dynamic_cast<BVBrivantaOverviewController*>(delegate->activeOverviewController());
    EXPECT_TRUE(controller->overviewModel()->indexPathForObjectWithId(second->oid()));
}

TEST_F(ApplicationFixture, TheSyncItemPlaysWhileARunLastsAndKeepsTheErrorImageAfterAFailedOne)
{
    ASSERT_TRUE(awake());
    RecordingToolbar toolbar(*delegate);
    ASSERT_TRUE(toolbar.view);
    BVMacAnimatedImageView& item = *toolbar.view;
    const qint64 still = keyOf(BVMacGlobalSyncAction::syncingAnimationIcons().first());
    const qint64 error = keyOf(BVMacGlobalSyncAction::syncingErrorAnimationIcons().first());
    ASSERT_NE(still, error);
    EXPECT_EQ(keyOf(item.contents()), still);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool animating;
        qint64 shown; // while stopped
    };
    const Step steps[] = {
        {"a run starts", [&] { delegate->syncingDidStartOnMainThread(true); }, true, 0},
        {"it fails", [&] { delegate->syncingDidFinishOnMainThread(false); }, false, error},
        {"time passes", [] { runEventLoopFor(100); }, false, error},
        {"the next run starts", [&] { delegate->syncingDidStartOnMainThread(false); }, true, 0},
        {"it succeeds", [&] { delegate->syncingDidFinishOnMainThread(true); }, false, still},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::thread worker(step.act);
        worker.join();
        runEventLoopUntil([] { return false; }, 50);
        EXPECT_EQ(item.isAnimating(), step.animating);
        if (step.animating) {
            // It goes through its frames.
            QSet<qint64> seen;
            EXPECT_TRUE(runEventLoopUntil([&] {
                seen.insert(keyOf(item.contents()));
                return seen.size() >= 3;
            }));
        } else {
            EXPECT_EQ(keyOf(item.contents()), step.shown);
        }
    }
}

TEST_F(ApplicationFixture, AnImmediateSyncRequestFromAWorkerStartsTheRunOnTheMainThread)
{
    ASSERT_TRUE(awake());
    QList<bool> starts; // whether each start ran on the main thread
    delegate->seams().startBackgroundSync
        = [&] { starts.append(QThread::currentThread() == qApp->thread()); };
    LogCapture log;
    std::thread worker([] { EXPersistenceManager::scheduleImmediateSynchronization(); });
    worker.join();
    EXPECT_TRUE(starts.isEmpty()) << "the worker did not wait for the start";
    ASSERT_TRUE(runEventLoopUntil([&] { return !starts.isEmpty(); }));
    EXPECT_EQ(starts, QList<bool>{true});
    EXPECT_EQ(log.count(QStringLiteral("INFO: Persistence did initiate syncing...")), 1);
}

// How the final sync before quitting ends, each in a process of its own.
struct FinalSyncEnd {
    const char* name;
    int32_t deviceType;
    // Whether the final sync asks the background handler for a run.
    bool startsRun;
    // The user presses Cancel in the progress sheet while the quit waits.
    bool cancels;
};

class QuitAfterFinalSync : public ApplicationFixture,
                           public ::testing::WithParamInterface<FinalSyncEnd> { };

TEST_P(QuitAfterFinalSync, EndsTheQuit)
{
    const FinalSyncEnd& c = GetParam();
    ASSERT_TRUE(awake());
    delegate->switchToTool(T::todayIdentifier());
    FakeServiceDiscovery::Installed discovery;
    // The desktop keeps the look-up waiting for a while, then it fails.
    discovery.network->answers.insert(QStringLiteral("Desk"), {300, true, {}});
    qputenv("BRIVANTA_CLOUD_URL", "http://cloud.example");
    BVClientSyncManager::setDeviceBroker(BVSchemaManager::schemaBroker());
    BVPreferences::setAutoSyncing(true);
    auto device = BVClientSyncManager::createServerDevice(c.deviceType);
    ASSERT_TRUE(BVClientSyncManager::updateServerDevice(device, "token", "Desk"));
    auto progress = std::make_shared<RecordingProgress>();
    int finalSyncs = 0;
    delegate->seams().startFinalSync = [&](BVBaseTasksOverviewController*) {
        ++finalSyncs;
        if (c.startsRun)
            BVClientSyncManager::backgroundHandler().startSyncingWithProgressHandler(progress);
        return true;
    };

    LogCapture log;
    delegate->terminate(0);
    ASSERT_TRUE(delegate->terminateAfterSynchronization());
    EXPECT_FALSE(log.contains("DEBUG: Application will terminate"));
    if (c.cancels)
        BVClientSyncManager::backgroundHandler().cancelSyncing();
    // A second quit while the first waits starts nothing.
    delegate->terminate(0);
    EXPECT_EQ(finalSyncs, 1);
    EXPECT_TRUE(runEventLoopUntil(
        [&] { return log.contains("DEBUG: Application will terminate"); }, 10000));
    EXPECT_FALSE(delegate->terminateAfterSynchronization());
    EXPECT_FALSE(BVClientSyncManager::backgroundHandler().hasUnreportedRun());
    if (c.startsRun) {
        EXPECT_EQ(progress->stops, QList<bool>{false}) << "the sheet hears the end";
    }
    started = false;
}

INSTANTIATE_TEST_SUITE_P(
    SyncCallbacks, QuitAfterFinalSync,
    ::testing::Values(
        FinalSyncEnd{"DesktopNotFound", BVClientSyncManager::kPeerDeviceType, true, false},
        FinalSyncEnd{"LookUpCancelled", BVClientSyncManager::kPeerDeviceType, true, true},
        FinalSyncEnd{"CloudLocationRefused", BVClientSyncManager::kCloudDeviceType, true, false},
        FinalSyncEnd{"NothingStarted", BVClientSyncManager::kPeerDeviceType, false, false}),
    [](const ::testing::TestParamInfo<FinalSyncEnd>& info) {
        return std::string(info.param.name);
    });
