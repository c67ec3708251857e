// BVOverviewModelDelegate: how an overview model reports a refill and the row events that its
// change operations make (the tool's controller turns them into view calls).
#pragma once

#include "values/BVIndexPath.h"

#include <QList>

class BVOverviewModel;

class BVOverviewModelDelegate {
public:
    virtual ~BVOverviewModelDelegate() = default;

    // Just before the model rebuilds its sections on a refresh that keeps the row being typed
    // in: the open row's typed values must reach its task now.
    virtual void willReloadDataForModel(BVOverviewModel&) {}
    virtual void didReloadDataForModel(BVOverviewModel& model) = 0;
    virtual bool isEmptyViewIndicatorVisibleForModel(BVOverviewModel& model) = 0;
    virtual void didToggleEmptyViewIndicatorForModel(BVOverviewModel& model) = 0;
    virtual void didInsertRowsAtIndexPaths(BVOverviewModel& model, const QList<BVIndexPath>& paths,
                                           bool animated) = 0;
    virtual void didDeleteRowsAtIndexPaths(BVOverviewModel& model, const QList<BVIndexPath>& paths,
                                           bool animated) = 0;
    virtual void didReloadRowsAtIndexPaths(BVOverviewModel& model, const QList<BVIndexPath>& paths,
                                           bool animated) = 0;
    virtual void didMoveRowAtIndexPath(BVOverviewModel& model, const BVIndexPath& from,
                                       const BVIndexPath& to, bool animated) = 0;
};
