// What a sync run's writes do to the screen: the storage engine hands each object the syncing
// broker stored, changed or deleted to the application on the main thread.
#include "app/BVBrivantaApplicationDelegate.h"

#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVOverviewModel.h"
#include "platform/Log.h"
#include "storage/EXSyncedObject.h"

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
