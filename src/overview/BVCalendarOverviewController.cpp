// BVCalendarOverviewController: month steps and drops onto days.
#include "overview/BVCalendarOverviewController.h"

#include "overview/BVAccessibleText.h"
#include "overview/BVCalendarTasksOverviewModel.h"
#include "overview/BVOverview.h"

#include "core/Log.h"
#include "model/BVIndicatorManager.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/EXChoiceList.h"

#include <algorithm>

// Drives a month calendar: it feeds the view from a month-grid model and turns rows dragged
// between days into new due dates. The month buttons and the project filter change the model and
// reload it, after which didReloadDataForModel brings the title, filter and start date of the view
// up to date. A drag runs through overviewBeginMovingRows, overviewMoveRowAtIndexPath for the rows
// and overviewCommitMovingRows, which share three optional fields. calendarTasksModel gives null
// before the view loads, so its callers check for that.
std::shared_ptr<BVOverviewModel> BVCalendarOverviewController::createOverviewModel()
{
    return std::make_shared<BVCalendarTasksOverviewModel>();
}

BVCalendarTasksOverviewModel* BVCalendarOverviewController::calendarTasksModel() const
{
    return dynamic_cast<BVCalendarTasksOverviewModel*>(overviewModel().get());
}

int64_t BVCalendarOverviewController::sectionForToday() const
{
    const BVCalendarTasksOverviewModel* model = calendarTasksModel();
    return model ? model->sectionForToday() : -1;
}

QString BVCalendarOverviewController::accessibleTextForDay(int64_t section) const
{
    const BVCalendarTasksOverviewModel* model = calendarTasksModel();
    // The missing list is what reveals a section outside the grid; dayOfSection would compute a
    // date for any number.
    if (!model || !model->taskListForSection(section))
        return QString();
    return BVAccessibleText::day(model->dayOfSection(section),
                                 BVAccessibleText::taskCount(*model, section));
}

void BVCalendarOverviewController::didReloadDataForModel(BVOverviewModel& model)
{
    BVBaseTasksOverviewController::didReloadDataForModel(model);
    BVCalendarTasksOverviewModel* calendar = calendarTasksModel();
    // Events of the navigation model arrive here too and need only the base class's handling.
    if (&model != calendar || !overview())
        return;
    overview()->setOverviewTitle(model.title());
    overview()->setOverviewFilterChoiceList(BVObjectManager::projectFilterChoiceSet());
    overview()->setOverviewFilterIconMap(BVIndicatorManager::smallIconProjectOverlayMap());
    overview()->setOverviewTitleBarStartDate(calendar->startDate());
    // This is -1 when today is not in the grid.
    overview()->setOverviewDefaultInsertionSection(calendar->sectionForToday());
}

void BVCalendarOverviewController::overviewDidSelectFilterItemAtIndexPath(const BVIndexPath& path)
{
    BVCalendarTasksOverviewModel* model = calendarTasksModel();
    // The path counts the items of this choice set, which didReloadDataForModel also gives to the
    // view; both have to use the same source.
    const auto list = BVObjectManager::projectFilterChoiceSet();
    if (!model || !list)
        return;
    // The project has to be set before the reload, which reads it to choose the tasks.
    model->setProject(projectOfFilterItem(*list, path));
    model->reloadDataDroppingPlaceholder();
}

void BVCalendarOverviewController::calendarOverviewDidSelectPreviousButton()
{
    if (BVCalendarTasksOverviewModel* model = calendarTasksModel())
        model->reloadDataForPreviousMonth();
}

void BVCalendarOverviewController::calendarOverviewDidSelectTodayButton()
{
    if (BVCalendarTasksOverviewModel* model = calendarTasksModel())
        model->reloadDataForThisMonth();
}

void BVCalendarOverviewController::calendarOverviewDidSelectNextButton()
{
    if (BVCalendarTasksOverviewModel* model = calendarTasksModel())
        model->reloadDataForNextMonth();
}

BVIndexPath BVCalendarOverviewController::overviewTargetIndexPathForMoveFromRowAtIndexPath(
    const BVIndexPath& from, const BVIndexPath& proposed)
{
    platform::log(QStringLiteral("DRAG: overviewTargetIndexPathForMoveFromRowAtIndexPath"));
    // Returning the source path leaves the row in place. A drop only sets the day, so a move
    // within one day has nothing to change.
    if (proposed.section() == from.section())
        return from;
    BVCalendarTasksOverviewModel* model = calendarTasksModel();
    if (model && model->taskAtIndexPathIsPlaceholder(from))
        return from;
    return proposed;
}

void BVCalendarOverviewController::overviewBeginMovingRows()
{
    // Empty lists, as opposed to unset ones, mark a drag as open; overviewMoveRowAtIndexPath
    // ignores rows while they are unset.
    indexPathsOfMovedRows_.emplace();
    targetIndexPathsOfMovedRows_.emplace();
    targetIndexPathForMovedRows_.reset();
}

void BVCalendarOverviewController::overviewMoveRowAtIndexPath(const BVIndexPath& from,
                                                              const BVIndexPath& to)
{
    if (!indexPathsOfMovedRows_ || !targetIndexPathsOfMovedRows_)
        return;
    // Both lists grow together, so entry i of one belongs to entry i of the other; the commit
    // relies on this.
    indexPathsOfMovedRows_->append(from.copy());
    targetIndexPathsOfMovedRows_->append(to.copy());
    // The first row that really changes place sets the day for the whole drag. With moves (3,0) to
    // (3,0) and then (4,1) to (9,0), the day is section 9.
    if (!targetIndexPathForMovedRows_ && !(from == to))
        targetIndexPathForMovedRows_ = to.copy();
}

void BVCalendarOverviewController::overviewCommitMovingRows()
{
    BVCalendarTasksOverviewModel* model = calendarTasksModel();
    // The fields are copied and cleared ahead of the early returns, so the drag is closed even
    // when nothing comes of it.
    const QList<BVIndexPath> sources = indexPathsOfMovedRows_.value_or(QList<BVIndexPath>());
    const QList<BVIndexPath> targets = targetIndexPathsOfMovedRows_.value_or(QList<BVIndexPath>());
    const std::optional<BVIndexPath> day = targetIndexPathForMovedRows_;
    indexPathsOfMovedRows_.reset();
    targetIndexPathsOfMovedRows_.reset();
    targetIndexPathForMovedRows_.reset();
    if (!model || !day)
        return;

    const QDateTime due = model->defaultDueForIndexPath(*day);
    BVTaskList* to = model->taskListForSection(day->section());
    // Checked before the loop, so that no row is taken out of its day without a day to go to.
    if (!due.isValid() || !to)
        return;
    std::vector<std::shared_ptr<BVTask>> moved;
    std::vector<int64_t> failed;
    for (qsizetype i = 0; i < sources.size() && i < targets.size(); ++i) {
        const BVIndexPath& source = sources[i];
        // A row the table left in its day was not moved.
        if (source.section() == day->section())
            continue;
        BVTaskList* from = model->taskListForSection(source.section());
        if (!from)
            continue;
        auto task = from->taskAtIndex(source.row());
        if (!task || task->oid() == 0)
            continue;
        // The row where the table put it, so that the lists and the table agree.
        const int64_t row = targets[i].section() == day->section() ? targets[i].row()
                                                                   : to->count();
        // The task was fetched before this, because after the removal the same index no longer
        // names it.
        from->removeTaskIdAtIndex(source.row());
        // The row is limited to the length of the list: row 5 in a list of 2 goes in at 2, the
        // end.
        to->insertTaskId(task->oid(), std::min(row, to->count()));
        setDueMovingReminder(*task, due);
        // A failed save does not stop the loop; the id is noted and the remaining rows are still
        // handled.
        if (!BVObjectManager::saveTask(*task))
            failed.push_back(task->oid());
        moved.push_back(task);
    }
    // The model hears of the changes only after the loop, since the collected paths index into its
    // lists. For a failed task only the id is passed on, because the object in memory already
    // carries the new due date that was not stored.
    for (const auto& task : moved) {
        if (std::find(failed.begin(), failed.end(), task->oid()) != failed.end())
            announceStoredTask(task->oid());
        else
            model->didUpdateObject(*task);
    }
    // One sheet covers the whole drag, however many tasks failed.
    if (!failed.empty())
        showInfoSheet(QStringLiteral("ErrorTaskNotSavedTitle"),
                      QStringLiteral("ErrorTaskNotSavedText"));
    updateAllBadges();
}
