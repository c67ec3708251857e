// BVInTrayTasksOverviewModel: the Inbox: collected tasks (status 0), optionally of one project;
// new rows are entered at the top.
#pragma once

#include "overview/BVStatusTasksOverviewModel.h"

class BVInTrayTasksOverviewModel : public BVStatusTasksOverviewModel {
public:
    BVInTrayTasksOverviewModel() { setReverseInsertionDirection(true); }
    BVTaskList* inTrayTasks() const { return statusTasks(); }

protected:
    int64_t listStatus() const override { return 0; }
    QString titleKey() const override { return QStringLiteral("Inbox"); }
};
