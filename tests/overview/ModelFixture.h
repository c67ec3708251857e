// A small task world for the model tests: three dated tasks (section 0, by due date) and two
// undated ones (section 1, by position), a tool that shows them through a recording view, and
// the rule that puts a trashed task nowhere, a dated one in section 0 and the rest in 1.
#pragma once

#include "ObjectManagerFixture.h"
#include "RecordingOverview.h"
#include "TestTasksModel.h"

class ModelTest : public ObjectManagerTest {
public:
    using ObjectManagerTest::addTask;
    using ObjectManagerTest::db;
    using ObjectManagerTest::toDosId;
    using ObjectManagerTest::waitingForId;

protected:
    void SetUp() override
    {
        ObjectManagerTest::SetUp();
        d1 = addTask("d1", 2, 0, day);
        d2 = addTask("d2", 2, 0, day.addDays(1));
        d3 = addTask("d3", 2, 0, day.addDays(2));
        n1 = addTask("n1");
        n2 = addTask("n2");
        model = std::make_shared<TestTasksModel>(
            [this] {
                auto due = std::make_shared<BVTaskList>(ids({d1, d2, d3}));
                due->setSortOrder(BVTaskList::DueDate);
                auto next = std::make_shared<BVTaskList>(ids(nextTasks));
                next->setTitle(QStringLiteral("Next"));
                return std::vector<std::shared_ptr<BVTaskList>> {due, next};
            },
            [](const BVTask& task) -> int64_t {
                if (task.status() == 6)
                    return -1;
                return task.due().isValid() ? 0 : 1;
            });
        nextTasks = {n1, n2};
        navigation = std::make_shared<TestTasksModel>(
            [this] {
                return std::vector<std::shared_ptr<BVTaskList>> {
                    std::make_shared<BVTaskList>(ids({n1}))};
            },
            [](const BVTask&) -> int64_t { return 0; });
        controller = std::make_shared<TestController>([this] { return navigation; },
                                                      [this] { return model; });
        view.setController(controller);
        controller->overviewDidLoad();
        controller->overviewWillAppear();
        view.takeCalls();
    }

public:
    static std::vector<int64_t> ids(const std::vector<std::shared_ptr<BVTask>>& tasks)
    {
        std::vector<int64_t> result;
        for (const auto& task : tasks)
            result.push_back(task->oid());
        return result;
    }
    // The ids of a section, 0 for the placeholder.
    std::vector<int64_t> section(int64_t index) const
    {
        const BVTaskList* list = model->taskListForSection(index);
        return list ? list->taskIds() : std::vector<int64_t>();
    }
    void save(const std::shared_ptr<BVTask>& task)
    {
        ASSERT_TRUE(BVObjectManager::saveTask(*task));
    }

    const QDateTime day = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    std::shared_ptr<BVTask> d1, d2, d3, n1, n2;
    std::vector<std::shared_ptr<BVTask>> nextTasks;
    std::shared_ptr<TestTasksModel> model, navigation;
    std::shared_ptr<TestController> controller;
    RecordingOverview view;
};
