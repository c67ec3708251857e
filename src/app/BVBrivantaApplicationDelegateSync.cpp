// What sync runs do to the application: the storage engine's request for a run, each object a
// run's syncing broker stored, changed or deleted (handed over on the main thread), the Sync
// item while a run lasts, and a quit that waits for the run's end.
#include "app/BVBrivantaApplicationDelegate.h"

#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVOverviewModel.h"
#include "overview/BVAction.h"
#include "overview/BVToolManager.h"
#include "core/Log.h"
#include "storage/EXSyncedObject.h"
#include "toolkit/BVMacAnimatedImageView.h"

namespace {

enum class Change { Insert, Update, Delete };

constexpr int64_t kChecklistStatus = 9;

} // namespace

// One body for the three callbacks: they differ in the log line, the checklist menu's operation
// and the models' operation.
static void syncedObjectChanged(BVBrivantaApplicationDelegate& shell,
                                const std::shared_ptr<EXSyncedObject>& object, Change change)
{
    if (!object)
        return;
    static const char* const words[] = {"insert", "update", "delete"};
    platform::log(QStringLiteral("DEBUG: Syncing broker did %1 object %2")
                      .arg(QLatin1String(words[int(change)]))
                      .arg(object->oid()));
    if (dynamic_cast<const BVCategory*>(object.get())) {
        BVObjectManager::clearCategoryCaches();
    } else if (const auto* project = dynamic_cast<const BVProject*>(object.get())) {
        BVObjectManager::clearProjectCaches();
        if (project->status() == kChecklistStatus) {
            if (change == Change::Insert)
                shell.cacheMenuItemForInsertedChecklist(*project);
            else if (change == Change::Update)
                shell.cacheMenuItemForUpdatedChecklist(*project);
            else
                shell.cacheMenuItemForDeletedChecklist(*project);
        }
    } else if (dynamic_cast<const BVTask*>(object.get())) {
        BVObjectManager::clearTaskCaches();
    }

    // Tools not on screen reload when they next appear.
    auto* controller
        = dynamic_cast<BVBrivantaOverviewController*>(shell.activeOverviewController());
    if (!controller)
        return;
    std::vector<BVOverviewModel*> models;
    if (controller->hasNavigation() && controller->navigationModel())
        models.push_back(controller->navigationModel().get());
    if (controller->overviewModel())
        models.push_back(controller->overviewModel().get());
    for (BVOverviewModel* model : models) {
        if (change == Change::Insert)
            model->didInsertObject(*object);
        else if (change == Change::Update)
            model->didUpdateObject(*object);
        else
            model->didDeleteObject(*object);
    }
    emit shell.screenChanged();
}

void BVBrivantaApplicationDelegate::syncingBrokerDidInsertObject(
    const std::shared_ptr<EXSyncedObject>& object)
{
    syncedObjectChanged(*this, object, Change::Insert);
}

void BVBrivantaApplicationDelegate::syncingBrokerDidUpdateObject(
    const std::shared_ptr<EXSyncedObject>& object)
{
    syncedObjectChanged(*this, object, Change::Update);
}

void BVBrivantaApplicationDelegate::syncingBrokerDidDeleteObject(
    const std::shared_ptr<EXSyncedObject>& object)
{
    syncedObjectChanged(*this, object, Change::Delete);
}

void BVBrivantaApplicationDelegate::persistenceDidInitiateSyncing()
{
    // Whatever reaches here while quitting would outlast the quit.
    if (terminating_)
        return;
    platform::log(QStringLiteral("INFO: Persistence did initiate syncing..."));
    if (seams_.startBackgroundSync)
        seams_.startBackgroundSync();
}

// The run's worker calls these three: each only queues its work for the main thread, on this
// object, so nothing is done once the delegate is gone, and start, the broker's object events
// and end arrive in the order the worker sent them.
void BVBrivantaApplicationDelegate::syncingDidStartOnMainThread(bool withProgress)
{
    QMetaObject::invokeMethod(
        this, [this, withProgress] { syncingDidStart(withProgress); }, Qt::QueuedConnection);
}

void BVBrivantaApplicationDelegate::syncingDidFinishOnMainThread(bool success)
{
    QMetaObject::invokeMethod(
        this, [this, success] { syncingDidFinish(success); }, Qt::QueuedConnection);
}

void BVBrivantaApplicationDelegate::syncingDidNotStart()
{
    QMetaObject::invokeMethod(this, [this] { quitIfSyncEnded(); }, Qt::QueuedConnection);
}

BVMacAnimatedImageView* BVBrivantaApplicationDelegate::syncItemView() const
{
    const auto action = BVToolManager::globalActionWithIdentifier(QStringLiteral("Sync"));
    return action ? qobject_cast<BVMacAnimatedImageView*>(action->customView()) : nullptr;
}

void BVBrivantaApplicationDelegate::syncingDidStart(bool)
{
    if (BVMacAnimatedImageView* view = syncItemView()) {
        if (seams_.syncingAnimationIcons)
            view->setAnimationImages(seams_.syncingAnimationIcons());
        view->startAnimating();
    }
    setNeedsToolbarValidation();
}

void BVBrivantaApplicationDelegate::syncingDidFinish(bool success)
{
    if (BVMacAnimatedImageView* view = syncItemView()) {
        view->stopAnimating();
        // Stopped, the item shows the first image of its list until the next run starts.
        const auto& icons
            = success ? seams_.syncingAnimationIcons : seams_.syncingErrorAnimationIcons;
        if (icons)
            view->setAnimationImages(icons());
    }
    setNeedsToolbarValidation();
    quitIfSyncEnded();
}

void BVBrivantaApplicationDelegate::quitIfSyncEnded()
{
    if (!terminating_ || !terminateAfterSynchronization_)
        return;
    // Another run or look-up still under way reports its own end.
    if (seams_.syncPending && seams_.syncPending())
        return;
    quitNow(exitCode_);
}
