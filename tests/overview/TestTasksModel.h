// A task model for tests: its sections come from a fill function and a changed task's section
// from a rule, so that a test states both beside its fixture.
#pragma once

#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVTasksOverviewModel.h"

#include "model/BVTask.h"
#include "model/BVTaskList.h"

#include <functional>
#include <utility>

class TestTasksModel : public BVTasksOverviewModel {
public:
    using Fill = std::function<std::vector<std::shared_ptr<BVTaskList>>()>;
    using Rule = std::function<int64_t(const BVTask&)>;

    TestTasksModel(Fill fill, Rule rule) : fill_(std::move(fill)), rule_(std::move(rule)) {}

    int64_t targetSectionForTask(const BVTask& task) override { return rule_(task); }
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override
    {
        auto task = BVTasksOverviewModel::createTaskForIndexPath(path);
        if (task && newTaskDefaults)
            newTaskDefaults(*task, path);
        return task;
    }
    QDateTime defaultDueForIndexPath(const BVIndexPath& path) override
    {
        return defaultDue ? defaultDue(path) : QDateTime();
    }
    using BVTasksOverviewModel::setReverseInsertionDirection;

    // The fill fails when it answers no list at all.
    bool fails = false;
    // What a tool gives a new task, and the due date of a row; none when unset.
    std::function<void(BVTask&, const BVIndexPath&)> newTaskDefaults;
    std::function<QDateTime(const BVIndexPath&)> defaultDue;

protected:
    bool reloadTaskLists() override
    {
        if (fails)
            return false;
        removeAllObjectLists();
        for (auto& list : fill_())
            addObjectList(std::move(list));
        return true;
    }

private:
    Fill fill_;
    Rule rule_;
};

// A controller whose models are made by the given functions.
class TestController : public BVBrivantaOverviewController {
public:
    using Make = std::function<std::shared_ptr<BVOverviewModel>()>;
    TestController(Make navigation, Make overview)
        : navigation_(std::move(navigation)), overview_(std::move(overview))
    {
    }
    std::shared_ptr<BVOverviewModel> createNavigationModel() override
    {
        return navigation_ ? navigation_() : nullptr;
    }
    std::shared_ptr<BVOverviewModel> createOverviewModel() override
    {
        return overview_ ? overview_() : nullptr;
    }

private:
    Make navigation_, overview_;
};
