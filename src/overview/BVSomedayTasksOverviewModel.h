// BVSomedayTasksOverviewModel: the Someday tool: tasks put off (status 1), optionally of one
// project; new rows are entered at the top.
#pragma once

#include "overview/BVStatusTasksOverviewModel.h"

class BVSomedayTasksOverviewModel : public BVStatusTasksOverviewModel {
public:
    BVSomedayTasksOverviewModel() { setReverseInsertionDirection(true); }
    BVTaskList* somedayTasks() const { return statusTasks(); }

protected:
    int64_t listStatus() const override { return 1; }
    QString titleKey() const override { return QStringLiteral("Someday"); }
};
