// One small world of tasks for the list tools: due yesterday, today, inside and beyond the
// show-due window; next tasks first and later in an active project and in one not active;
// flagged ones; one task of each status from Scratchboard to Trash; assigned and unassigned
// tasks; two projects. A tool is shown through the recording view, and the section each task
// lands in is read by name.
#pragma once

#include "PinnedNow.h"
#include "TaskListFixture.h"

#include "model/BVPreferences.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include "values/EXChoiceList.h"

#include <QMap>

class ToolsTest : public TaskListTest {
public:
    void SetUp() override
    {
        TaskListTest::SetUp();
        BVPreferences::setShowDue(1); // a window of three days
        active = addProject("Active");
        idle = addProject("Idle");
        idle->setStatus(0);
        ASSERT_TRUE(BVObjectManager::saveProject(*idle));
        const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar());
        add("yesterday", 2, active, today.addDays(-1));
        add("today", 3, active, today);
        add("soon", 2, active, today.addDays(2));
        add("later", 2, active, today.addDays(10));
        add("first", 2, active);
        add("second", 2, active);
        add("flagged", 2, active)->setFlagged(true);
        add("flaggedLater", 2, active, today.addDays(10))->setFlagged(true);
        add("idleFirst", 2, idle);
        add("scratch", -1, active);
        add("inbox", 0, active);
        add("inboxIdle", 0, idle);
        add("someday", 1, idle);
        add("completed", 4, active);
        add("cancelled", 5, idle);
        add("trash", 6, active);
        add("bob", 2, idle)->setAssignedToName("Bob");
        add("ann", 4, active)->setAssignedToName("Ann");
        for (auto& [name, task] : tasks.toStdMap()) {
            if (task->flagged() || !task->assignedToName().isEmpty()) {
                ASSERT_TRUE(BVObjectManager::saveTask(*task)) << qPrintable(name);
            }
        }
        // Priorities: "today" is Critical, "soon" Trivial, the rest Medium.
        setPriority("today", 0);
        setPriority("soon", 4);
    }
    void TearDown() override
    {
        tool.reset();
        TaskListTest::TearDown();
    }

    std::shared_ptr<BVTask> add(const QString& name, int64_t status,
                                const std::shared_ptr<BVProject>& project,
                                const QDateTime& due = QDateTime())
    {
        // Made one after another, as a person makes them: their stamps keep that order.
        PinnedNow::tick();
        auto task = addTask(name, status, project->oid(), due);
        tasks.insert(name, task);
        return task;
    }
    void setPriority(const QString& name, int64_t priority)
    {
        tasks[name]->setPriority(priority);
        ASSERT_TRUE(BVObjectManager::saveTask(*tasks[name]));
    }
    std::shared_ptr<BVTask> storedTask(const QString& name) { return stored(tasks[name]); }

    // Shows the tool's controller through the recording view, as a switch to it does.
    template<typename Controller>
    std::shared_ptr<Controller> show(std::function<void(Controller&)> before = nullptr)
    {
        auto shown = std::make_shared<Controller>();
        if (before)
            before(*shown);
        shown->setStatusUpdateDelay(0.01);
        tool = shown;
        view.setController(shown);
        shown->overviewDidLoad();
        shown->overviewWillAppear();
        shown->overviewDidAppear();
        return shown;
    }
    BVTasksOverviewModel& toolModel() { return *tool->tasksModel(); }
    // Picks the project (0: every project) in the tool's filter menu, the one of the Inbox and
    // Someday or, with `allProjects`, the Archive's.
    void selectFilterProject(int64_t projectId, bool allProjects = false)
    {
        const auto list = allProjects ? BVObjectManager::allProjectsFilterChoiceList()
                                      : BVObjectManager::projectFilterChoiceSet();
        std::optional<BVIndexPath> path;
        if (projectId == 0)
            path = BVIndexPath(0, 0);
        for (const QVariant& value : {QVariant(QString::number(projectId)),
                                      QVariant::fromValue<qint64>(projectId)})
            if (!path)
                path = list->indexPathForItemWithValue(value);
        ASSERT_TRUE(path) << projectId;
        tool->overviewDidSelectFilterItemAtIndexPath(*path);
    }

    // "name=section" for every task of the world the tool shows, in name order.
    QStringList placed()
    {
        QStringList result;
        for (auto it = tasks.cbegin(); it != tasks.cend(); ++it)
            if (auto path = toolModel().indexPathForObjectWithId(it.value()->oid()))
                result.append(QStringLiteral("%1=%2").arg(it.key()).arg(path->section()));
        return result;
    }
    // The same when each task, one at a time, is announced as changed into a freshly loaded
    // tool: where the tool places a changed task.
    QStringList placedWhenChanged()
    {
        QStringList result;
        for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
            toolModel().reloadData();
            const auto task = stored(it.value());
            toolModel().didUpdateObject(*task);
            if (auto path = toolModel().indexPathForObjectWithId(task->oid()))
                result.append(QStringLiteral("%1=%2").arg(it.key()).arg(path->section()));
        }
        return result;
    }

    std::shared_ptr<BVProject> active, idle;
    QMap<QString, std::shared_ptr<BVTask>> tasks;
    std::shared_ptr<BVBaseTasksOverviewController> tool;
};
