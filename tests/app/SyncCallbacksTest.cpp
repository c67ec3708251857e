// What a sync run's writes do to the screen: the object's caches are cleared and only the tool on
// screen places it; a synced checklist keeps its menu item in step.
#include "ApplicationFixture.h"

#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVProjectList.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVOverviewModel.h"
#include "storage/EXBroker.h"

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
