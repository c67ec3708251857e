// BVBrivantaOverviewController: models to view calls.
#include "overview/BVBrivantaOverviewController.h"

#include "overview/BVOverview.h"
#include "overview/BVOverviewModel.h"
#include "overview/BVOverviewTaskCell.h"
#include "overview/BVTasksOverviewModel.h"

#include "model/BVObjectList.h"
#include "model/BVTask.h"

namespace {

// Connects a view with a navigation pane and an overview pane to one model for each, and passes
// the models' changes on to that view. overviewDidLoad creates the models and registers this
// object as their delegate, overviewWillAppear fills them, and the title and count getters read
// them, answering with an empty string or 0 while a model or section is missing. Changes come back
// through the delegate methods, which compare the model's address with navigationModel_ to choose
// the pane.
int64_t rowsIn(const std::shared_ptr<BVOverviewModel>& model, int64_t section)
{
    const BVObjectList* list = model ? model->objectListForSection(section) : nullptr;
    return list ? list->count() : 0;
}

} // namespace

BVBrivantaOverviewController::~BVBrivantaOverviewController()
{
    // The models are shared pointers and may outlive this controller, so a delegate still pointing
    // here would be left dangling. A delegate that has meanwhile been set to another object is
    // left alone.
    for (const auto& model : {navigationModel_, overviewModel_})
        if (model && model->delegate() == this)
            model->setDelegate(nullptr);
}

void BVBrivantaOverviewController::overviewDidLoad()
{
    BVOverviewController::overviewDidLoad();
    navigationModel_ = createNavigationModel();
    // Registering comes before overviewWillAppear reloads the models, so the first fill is already
    // reported to this object.
    if (navigationModel_)
        navigationModel_->setDelegate(this);
    overviewModel_ = createOverviewModel();
    if (overviewModel_)
        overviewModel_->setDelegate(this);
}

void BVBrivantaOverviewController::overviewWillAppear()
{
    BVOverviewController::overviewWillAppear();
    if (navigationModel_)
        navigationModel_->reloadData();
    if (overviewModel_)
        overviewModel_->reloadData();
}

QString BVBrivantaOverviewController::navigationTitle()
{
    return navigationModel_ ? navigationModel_->title() : QString();
}

QString BVBrivantaOverviewController::overviewTitle()
{
    return overviewModel_ ? overviewModel_->title() : QString();
}

int64_t BVBrivantaOverviewController::numberOfSectionsInNavigation()
{
    return navigationModel_ ? navigationModel_->countSections() : 0;
}

int64_t BVBrivantaOverviewController::numberOfRowsInNavigationSection(int64_t section)
{
    return rowsIn(navigationModel_, section);
}

int64_t BVBrivantaOverviewController::numberOfSectionsInOverview()
{
    return overviewModel_ ? overviewModel_->countSections() : 0;
}

int64_t BVBrivantaOverviewController::numberOfRowsInOverviewSection(int64_t section)
{
    return rowsIn(overviewModel_, section);
}

void BVBrivantaOverviewController::willReloadDataForModel(BVOverviewModel& model)
{
    // The row being typed in keeps its text: its cell writes it into the unsaved task, which
    // the refreshed model hands back to the same row.
    auto* tasksModel = dynamic_cast<BVTasksOverviewModel*>(&model);
    if (!tasksModel || !overview())
        return;
    // Id 0 belongs to the task that is not stored yet. Without a path for it no new row is open,
    // and there is no text to keep.
    const auto path = tasksModel->indexPathForObjectWithId(0);
    if (!path)
        return;
    // The path fits the rows as they are before the reload, so the cell has to be fetched now. The
    // cast gives null both for a missing cell and for one of another type.
    auto* cell
        = dynamic_cast<BVOverviewTaskCell*>(overview()->overviewCellForRowAtIndexPath(*path));
    const auto task = cell ? tasksModel->taskAtIndexPath(*path) : nullptr;
    if (task)
        cell->inlineEditTask(*task);
}

void BVBrivantaOverviewController::didReloadDataForModel(BVOverviewModel& model)
{
    if (!overview())
        return;
    // The overview pane is redrawn after each reload of its model, the navigation pane only while
    // autoReloadNavigation_ is set.
    if (!isNavigation(model))
        overview()->reloadOverviewData();
    else if (autoReloadNavigation_)
        overview()->reloadNavigationData();
}

void BVBrivantaOverviewController::didInsertRowsAtIndexPaths(BVOverviewModel& model,
                                                             const QList<BVIndexPath>& paths,
                                                             bool animated)
{
    // Both forms of the call are handed over and forwardRows picks one, so the three row events
    // differ only in their calls and their animation code.
    forwardRows(model, &BVOverview::insertNavigationRowsAtIndexPaths,
                &BVOverview::insertOverviewRowsAtIndexPaths, paths,
                animated ? BVRowAnimationInsert : BVRowAnimationNone);
}

void BVBrivantaOverviewController::didDeleteRowsAtIndexPaths(BVOverviewModel& model,
                                                             const QList<BVIndexPath>& paths,
                                                             bool animated)
{
    forwardRows(model, &BVOverview::deleteNavigationRowsAtIndexPaths,
                &BVOverview::deleteOverviewRowsAtIndexPaths, paths,
                animated ? BVRowAnimationFade : BVRowAnimationNone);
}

void BVBrivantaOverviewController::didReloadRowsAtIndexPaths(BVOverviewModel& model,
                                                             const QList<BVIndexPath>& paths,
                                                             bool animated)
{
    forwardRows(model, &BVOverview::reloadNavigationRowsAtIndexPaths,
                &BVOverview::reloadOverviewRowsAtIndexPaths, paths,
                animated ? BVRowAnimationReload : BVRowAnimationNone);
}

void BVBrivantaOverviewController::forwardRows(BVOverviewModel& model, RowCall navigationCall,
                                               RowCall overviewCall,
                                               const QList<BVIndexPath>& paths, int32_t animation)
{
    // The parentheses around the ->* expression are required, because a function call binds
    // tighter than ->*.
    if (overview())
        (overview()->*(isNavigation(model) ? navigationCall : overviewCall))(paths, animation);
}

void BVBrivantaOverviewController::didMoveRowAtIndexPath(BVOverviewModel& model,
                                                         const BVIndexPath& from,
                                                         const BVIndexPath& to, bool)
{
    if (!overview())
        return;
    // A move takes two single paths instead of a list, so it does not fit RowCall and chooses the
    // pane itself. The animated flag is ignored.
    if (isNavigation(model))
        overview()->moveNavigationRow(from, to);
    else
        overview()->moveOverviewRow(from, to);
}
