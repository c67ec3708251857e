// BVArchiveTasksOverviewModel: the Archive: completed, cancelled or trashed tasks (by the view
// type 0, 1 or 2), optionally of one project.
#pragma once

#include "overview/BVStatusTasksOverviewModel.h"

#include <cstdint>

class BVArchiveTasksOverviewModel : public BVStatusTasksOverviewModel {
public:
    enum ViewType : int32_t { Completed = 0, Cancelled = 1, Trash = 2 };

    BVTaskList* archiveTasks() const { return statusTasks(); }
    int32_t viewType() const { return viewType_; }
    // 0 to 2; anything else is ignored.
    void setViewType(int32_t viewType)
    {
        if (viewType >= Completed && viewType <= Trash)
            viewType_ = viewType;
    }

protected:
    int64_t listStatus() const override { return 4 + viewType_; }
    QString titleKey() const override { return QStringLiteral("Archive"); }

private:
    int32_t viewType_ = Completed;
};
