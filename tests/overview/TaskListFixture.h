// A task-list controller over a test model, shown through the recording view, with the badge,
// image and application fakes installed and row cells made on demand.
#pragma once

#include "ObjectManagerFixture.h"
#include "RecordingCells.h"
#include "RecordingDetail.h"
#include "RecordingImageManager.h"
#include "RecordingOverview.h"
#include "TestTasksModel.h"

#include "overview/BVBaseTasksOverviewController.h"

#include "platform/DesktopServices.h"

#include "EventLoop.h"
#include "LogCapture.h"

#include <deque>

class TaskListController : public BVBaseTasksOverviewController {
public:
    using Make = std::function<std::shared_ptr<BVOverviewModel>()>;
    explicit TaskListController(Make make) : make_(std::move(make)) {}
    std::shared_ptr<BVOverviewModel> createOverviewModel() override { return make_(); }

private:
    Make make_;
};

class TaskListTest : public ObjectManagerTest {
protected:
    void SetUp() override
    {
        ObjectManagerTest::SetUp();
        images = RecordingImageManager::install();
        badges = RecordingBadgeManager::install();
    }
    void TearDown() override
    {
        view.setController(nullptr);
        controller.reset();
        model.reset();
        BVBaseTasksOverviewController::setSyncHooks({});
        platform::setUrlOpenerForTesting(nullptr);
        BVBadgeManager::setInstance(nullptr);
        BVImageManager::setInstance(nullptr);
        ObjectManagerTest::TearDown();
    }

    // Shows one section of the tasks (in that order, sorted by `order` when a task changes),
    // placing changed tasks by `rule` (by default: every status but the Trash in section 0).
    void showList(const std::vector<std::shared_ptr<BVTask>>& tasks,
                  int32_t order = BVTaskList::ProjectSequence,
                  TestTasksModel::Rule rule = nullptr, const QString& title = QString())
    {
        std::vector<int64_t> ids;
        for (const auto& task : tasks)
            ids.push_back(task->oid());
        showSections({ids}, order, rule ? rule : [](const BVTask& task) -> int64_t {
            return task.status() == BVTask::StatusTrash ? -1 : 0;
        }, {title});
    }
    void showSections(const std::vector<std::vector<int64_t>>& sections, int32_t order,
                      TestTasksModel::Rule rule, const QStringList& titles = {})
    {
        model = std::make_shared<TestTasksModel>(
            [sections, order, titles] {
                std::vector<std::shared_ptr<BVTaskList>> lists;
                for (size_t i = 0; i < sections.size(); ++i) {
                    auto list = std::make_shared<BVTaskList>(sections[i]);
                    list->setSortOrder(order);
                    list->setTitle(titles.value(qsizetype(i)));
                    lists.push_back(list);
                }
                return lists;
            },
            std::move(rule));
        controller = std::make_shared<TaskListController>([this] { return model; });
        controller->setStatusUpdateDelay(0.01);
        view.setController(controller);
        controller->overviewDidLoad();
        controller->overviewWillAppear();
        view.takeCalls();
    }

    // The row's cell, made on first use.
    RecordingTaskCell& cell(const BVIndexPath& path)
    {
        if (auto* existing = dynamic_cast<RecordingTaskCell*>(view.cells.value(path)))
            return *existing;
        cells.emplace_back(path);
        view.cells.insert(path, &cells.back());
        return cells.back();
    }
    // Opens the inline-insert row at the path and commits it with the typed name.
    void insertRow(const BVIndexPath& path, const QString& name)
    {
        auto* shown = dynamic_cast<BVBaseTasksOverviewController*>(view.controller());
        ASSERT_NE(shown, nullptr);
        shown->overviewInsertPlaceholderRowAtIndexPath(path);
        cell(path).typedName = name;
        shown->overviewCommitEditingStyle(BVEditingStyleInsert, path);
    }
    std::shared_ptr<BVTask> stored(const std::shared_ptr<BVTask>& task)
    {
        return BVObjectManager::taskWithId(task->oid());
    }
    std::vector<int64_t> section(int64_t index) const
    {
        const BVTaskList* list = model->taskListForSection(index);
        return list ? list->taskIds() : std::vector<int64_t>();
    }
    // Names of the stored next tasks of a project, in their manual order.
    QStringList namesInOrder(int64_t projectId)
    {
        QStringList names;
        const BVTaskList list = BVObjectManager::nextTasksWithProjectId(projectId);
        for (int64_t id : list.taskIds())
            names.append(BVObjectManager::taskWithId(id)->name());
        return names;
    }
    bool refuseWrites(const char* when)
    {
        return db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse %1 ON bv_task "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                           .arg(QLatin1String(when)));
    }
    bool allowWrites() { return db.exec(QStringLiteral("DROP TRIGGER refuse")); }
    // Runs the event loop until a timer of `seconds` fired.
    static void waitFor(double seconds)
    {
        bool fired = false;
        QTimer::singleShot(int(seconds * 1000), [&fired] { fired = true; });
        ASSERT_TRUE(runEventLoopUntil([&fired] { return fired; }));
    }

    std::shared_ptr<RecordingImageManager> images;
    std::shared_ptr<RecordingBadgeManager> badges;
    std::shared_ptr<TestTasksModel> model;
    std::shared_ptr<TaskListController> controller;
    std::deque<RecordingTaskCell> cells;
    RecordingOverview view;
};
