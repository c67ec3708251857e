// BVOrganizeOverviewController: drops between the board's columns and the date chooser.
#include "overview/BVOrganizeOverviewController.h"

#include "overview/BVAccessibleText.h"
#include "overview/BVOrganizeTasksOverviewModel.h"
#include "overview/BVOverview.h"

#include "core/Log.h"
#include "model/BVIndicatorManager.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/EXCalendar.h"
#include "values/EXChoiceList.h"
#include "values/EXDateFactory.h"

#include <QObject>

#include <algorithm>

using Section = BVOrganizeTasksOverviewModel::Section;

// Turns drops between the board's columns into new due dates, statuses and sequences, and saves
// them. A move runs from begin through one call per row to commit, which uses up the collected
// paths. A drop into Due also leaves its task ids waiting and queues the date chooser, whose
// answer dates those tasks again. Commit and the chooser's answer both end in announce, which
// separates saved tasks from failed ones.
BVOrganizeOverviewController::BVOrganizeOverviewController()
    : dateChooser_(BVDateChooserPopover::create()), queue_(std::make_unique<QObject>())
{
    if (dateChooser_)
        dateChooser_->setDelegate(this);
}

// The chooser is destroyed after the list of waiting ids, so a callback during its destruction
// would touch a dead member if the delegate were still set.
BVOrganizeOverviewController::~BVOrganizeOverviewController()
{
    if (dateChooser_)
        dateChooser_->setDelegate(nullptr);
}

std::shared_ptr<BVOverviewModel> BVOrganizeOverviewController::createOverviewModel()
{
    return std::make_shared<BVOrganizeTasksOverviewModel>();
}

BVOrganizeTasksOverviewModel* BVOrganizeOverviewController::organizeTasksModel() const
{
    return dynamic_cast<BVOrganizeTasksOverviewModel*>(overviewModel().get());
}

QString BVOrganizeOverviewController::accessibleTextForColumn(int64_t section) const
{
    const BVOrganizeTasksOverviewModel* model = organizeTasksModel();
    const BVTaskList* list = model ? model->taskListForSection(section) : nullptr;
    // A list is found only through a model, so the model can be dereferenced here.
    return list ? BVAccessibleText::group(list->title(), BVAccessibleText::taskCount(*model, section))
                : QString();
}

void BVOrganizeOverviewController::didReloadDataForModel(BVOverviewModel& model)
{
    BVBaseTasksOverviewController::didReloadDataForModel(model);
    // A reload of a model other than the current one must not retitle the view.
    if (&model != overviewModel().get() || !overview())
        return;
    overview()->setOverviewTitle(model.title());
    overview()->setOverviewFilterChoiceList(BVObjectManager::projectFilterChoiceSet());
    overview()->setOverviewFilterIconMap(BVIndicatorManager::smallIconProjectOverlayMap());
}

void BVOrganizeOverviewController::overviewDidSelectFilterItemAtIndexPath(const BVIndexPath& path)
{
    BVOrganizeTasksOverviewModel* model = organizeTasksModel();
    const auto list = BVObjectManager::projectFilterChoiceSet();
    if (!model || !list)
        return;
    model->setProject(projectOfFilterItem(*list, path));
    model->reloadDataDroppingPlaceholder();
}

BVIndexPath BVOrganizeOverviewController::overviewTargetIndexPathForMoveFromRowAtIndexPath(
    const BVIndexPath& from, const BVIndexPath& proposed)
{
    platform::log(QStringLiteral("DRAG: overviewTargetIndexPathForMoveFromRowAtIndexPath"));
    // These columns keep no order set by hand. A drop inside one answers the row's own path, which
    // commit then skips as not moved.
    const bool unordered = from.section() == Section::Inbox || from.section() == Section::Today
        || from.section() == Section::Tomorrow;
    if (unordered && proposed.section() == from.section())
        return from;
    BVOrganizeTasksOverviewModel* model = organizeTasksModel();
    if (model && model->taskAtIndexPathIsPlaceholder(from))
        return from;
    return proposed;
}

void BVOrganizeOverviewController::overviewBeginMovingRows()
{
    // A chooser still open from an earlier drop answers for that drop only.
    if (dateChooser_ && !inlineEditedTaskIds_.empty())
        dateChooser_->hideDateChooserPopover();
    // Cleared here as well, so that the old ids go even when there is no chooser to report a
    // close.
    inlineEditedTaskIds_.clear();
    // Empty lists mark a move as running; without them, the calls for single rows and their paths
    // are ignored.
    indexPathsOfMovedRows_.emplace();
    targetIndexPathsForMovedRows_.emplace();
}

void BVOrganizeOverviewController::overviewMoveRowAtIndexPath(const BVIndexPath& from,
                                                              const BVIndexPath& to)
{
    if (!indexPathsOfMovedRows_ || !targetIndexPathsForMovedRows_)
        return;
    // Both lists grow together, so the same index pairs a source with its target.
    indexPathsOfMovedRows_->append(from.copy());
    targetIndexPathsForMovedRows_->append(to.copy());
}

void BVOrganizeOverviewController::overviewCommitMovingRows()
{
    BVOrganizeTasksOverviewModel* model = organizeTasksModel();
    const QList<BVIndexPath> sources = indexPathsOfMovedRows_.value_or(QList<BVIndexPath>());
    const QList<BVIndexPath> targets
        = targetIndexPathsForMovedRows_.value_or(QList<BVIndexPath>());
    // The move ends here even when there is no model to apply it to.
    indexPathsOfMovedRows_.reset();
    targetIndexPathsForMovedRows_.reset();
    if (!model)
        return;

    const EXCalendar calendar = EXCalendar::currentCalendar();
    bool badgesChanged = false;
    std::vector<std::shared_ptr<BVTask>> moved;
    std::vector<int64_t> failed;
    std::vector<int64_t> intoDue;
    std::optional<std::pair<int64_t, QDateTime>> chooserTask;
    // Each pair is applied to lists already changed by the pairs before it. Once row 0 of a column
    // has left, its former row 1 is read as row 0.
    for (qsizetype i = 0; i < sources.size() && i < targets.size(); ++i) {
        const BVIndexPath& source = sources[i];
        const BVIndexPath& target = targets[i];
        // A row the table put back in its place was not moved.
        if (source == target)
            continue;
        BVTaskList* from = model->taskListForSection(source.section());
        BVTaskList* to = model->taskListForSection(target.section());
        if (!from || !to)
            continue;
        if (source.section() == Section::Inbox || source.section() == Section::Today)
            badgesChanged = true;
        auto task = from->taskAtIndex(source.row());
        // The inline-insert row has id 0 and stays in its list.
        if (!task || task->oid() == 0)
            continue;
        // Removing comes first because both lists are the same one for a move inside a column. The
        // target row then counts without the moved task: in A, B, C, moving row 0 to row 2 gives
        // B, C, A.
        from->removeTaskIdAtIndex(source.row());
        to->insertTaskId(task->oid(), target.row());
        moved.push_back(task);

        // Set ahead of the switch so that the save in the target's branch includes the new status.
        if (target.section() != Section::Inbox && task->status() == BVTask::StatusInbox)
            task->setStatus(BVTask::StatusActionable);
        bool saved = false;
        switch (target.section()) {
        case Section::Inbox:
            if (task->status() != BVTask::StatusInbox)
                task->setStatus(BVTask::StatusInbox);
            saved = BVObjectManager::saveTask(*task);
            badgesChanged = true;
            break;
        case Section::Today:
        case Section::Tomorrow:
            setDueMovingReminder(*task, target.section() == Section::Today
                                            ? EXDateFactory::today(calendar)
                                            : EXDateFactory::tomorrow(calendar));
            task->setSequence(0);
            saved = BVObjectManager::saveTask(*task);
            badgesChanged = badgesChanged || target.section() == Section::Today;
            break;
        case Section::Due: {
            // The moved task takes the date of the row above it: dropped below a task due on the
            // 20th, it is due on the 20th too. At the top, below the insert row or below a task
            // without a date, it gets the day after tomorrow.
            QDateTime due = EXDateFactory::dayAfterTomorrow(calendar);
            if (target.row() > 0)
                if (auto above = to->taskAtIndex(target.row() - 1); above && above->oid() != 0)
                    due = above->due().isValid() ? above->due() : due;
            setDueMovingReminder(*task, due);
            task->setSequence(0);
            saved = BVObjectManager::saveTask(*task);
            if (saved) {
                // Each saved drop replaces the previous one here, so after several the chooser
                // opens at the last, while its answer goes to all ids in intoDue.
                chooserTask.emplace(task->oid(), due);
                intoDue.push_back(task->oid());
            }
            break;
        }
        case Section::Next: {
            // The nearest task above from the same project decides the place, and rows of other
            // projects are passed over. Below a task with sequence 4 the moved one asks for 5;
            // with none above it asks for 1.
            int64_t sequence = 0;
            for (int64_t row = target.row() - 1; row >= 0; --row) {
                auto above = to->taskAtIndex(row);
                if (above && above->oid() != 0 && above->projectRef() == task->projectRef()) {
                    sequence = above->sequence();
                    break;
                }
            }
            // The move clears the due date; the reminder of that day goes with it.
            task->setReminder(QDateTime());
            saved = BVObjectManager::moveTaskToSequence(*task, sequence + 1);
            break;
        }
        default:
            // A column without a rule of its own writes nothing, so the task must not count as
            // failed.
            saved = true;
            break;
        }
        if (!saved)
            failed.push_back(task->oid());
    }

    announce(moved, failed);
    if (chooserTask && !moved.empty()) {
        // Filled before the call is queued, because openDateChooser returns at once when no ids
        // wait. A new drag that empties the list thus cancels a pending opening.
        inlineEditedTaskIds_ = intoDue;
        // After the table has laid out the moved row.
        QMetaObject::invokeMethod(
            queue_.get(),
            [this, task = *chooserTask] { openDateChooser(task.first, task.second); },
            Qt::QueuedConnection);
    }
    if (badgesChanged || !failed.empty())
        updateAllBadges();
    platform::log(QStringLiteral("DEBUG: Organize moved %1 task(s), %2 not saved")
                      .arg(qsizetype(moved.size()))
                      .arg(qsizetype(failed.size())));
}

std::vector<int64_t> BVOrganizeOverviewController::announce(
    const std::vector<std::shared_ptr<BVTask>>& tasks, const std::vector<int64_t>& failed)
{
    std::vector<int64_t> saved;
    BVTasksOverviewModel* model = tasksModel();
    for (const auto& task : tasks) {
        if (std::find(failed.begin(), failed.end(), task->oid()) != failed.end()) {
            // The task in hand still holds the changes that were not saved, so it must not be
            // reported to the model.
            announceStoredTask(task->oid());
            continue;
        }
        if (model)
            model->didUpdateObject(*task);
        saved.push_back(task->oid());
    }
    if (!failed.empty())
        showInfoSheet(QStringLiteral("ErrorTaskNotSavedTitle"),
                      QStringLiteral("ErrorTaskNotSavedText"));
    return saved;
}

void BVOrganizeOverviewController::openDateChooser(int64_t taskId, const QDateTime& due)
{
    BVOrganizeTasksOverviewModel* model = organizeTasksModel();
    if (inlineEditedTaskIds_.empty())
        return;
    std::optional<BVOverviewAnchor> anchor;
    // The row is looked up by id, as the path of the drop may no longer fit once the model has
    // taken in the updated task.
    if (model && overview() && dateChooser_)
        if (const auto path = model->indexPathForObjectWithId(taskId))
            anchor = overview()->overviewAnchorForRowAtIndexPath(*path);
    // An anchor is found only when a chooser exists, so the calls after this branch need no check
    // of their own.
    if (!anchor || !anchor->view) {
        // Nothing on screen to open it next to: the drop's date stands.
        platform::log(QStringLiteral("DEBUG: Organize date chooser not opened, row not shown"));
        inlineEditedTaskIds_.clear();
        return;
    }
    dateChooser_->setDateValue(due);
    dateChooser_->showDateChooserPopoverRelativeToRect(anchor->rect, anchor->view);
}

void BVOrganizeOverviewController::dateChooserControllerDidChooseDate(
    BVDateChooserPopover* chooser)
{
    platform::log(QStringLiteral("DC DID-CHOOSE"));
    if (!chooser || inlineEditedTaskIds_.empty())
        return;
    const QDateTime due = chooser->dateValue();
    std::vector<std::shared_ptr<BVTask>> tasks;
    std::vector<int64_t> failed;
    std::vector<int64_t> taskIds;
    // Taking the ids out first means that a close reported during the saves has nothing to clear,
    // and a second answer for the same drop does nothing.
    taskIds.swap(inlineEditedTaskIds_);
    for (int64_t taskId : taskIds) {
        // The task as stored now: an edit made while the chooser was open stays.
        auto task = BVObjectManager::taskWithId(taskId);
        // A task no longer in the store is left out without counting as failed.
        if (!task)
            continue;
        setDueMovingReminder(*task, due);
        if (!BVObjectManager::saveTask(*task))
            failed.push_back(taskId);
        // Failed tasks are added too: announce walks this list and looks for their ids in the
        // other, so one left out would not be shown as stored.
        tasks.push_back(task);
    }
    announce(tasks, failed);
    updateAllBadges();
}

void BVOrganizeOverviewController::dateChooserControllerDidClose(BVDateChooserPopover*)
{
    platform::log(QStringLiteral("DC DID-CANCEL"));
    // The date given at the drop stays, since commit has already saved it.
    inlineEditedTaskIds_.clear();
}
