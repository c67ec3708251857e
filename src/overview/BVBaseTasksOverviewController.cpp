// BVBaseTasksOverviewController: rows, the status button, inline insert and edit, search, row
// commands and the project shown in the title bar.
#include "overview/BVBaseTasksOverviewController.h"

#include "overview/BVAccessibleText.h"

#include "overview/BVCategoryDetailController.h"
#include "overview/BVChecklistDetailController.h"
#include "overview/BVDateFormatter.h"
#include "overview/BVOverview.h"
#include "overview/BVOverviewTaskCell.h"
#include "overview/BVQuickEntryDetailController.h"
#include "overview/BVTaskDetailController.h"
#include "overview/BVTasksOverviewModel.h"

#include "core/Log.h"
#include "model/BVBadgeManager.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "model/BVTaskVocabulary.h"
#include "storage/EXBroker.h"
#include "values/BVImageManager.h"
#include "values/EXCalendar.h"
#include "values/EXChoiceList.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {

// Turns clicks, inline typing, search and commands on task rows into stored changes and passes
// them on to the model and the badges. The usual path is to fetch the task by index path, leave
// out the unsaved placeholder row (task id 0), change the task, save it through BVObjectManager
// and then announce it to the model. A failed save shows the task as stored, with a message. A
// status click saves at once but announces later through a timer per task. The detail controllers
// are created on first use and then kept.
constexpr int32_t kHeaderHeight = 28;
const QString kNotSavedTitle = QStringLiteral("ErrorTaskNotSavedTitle");
const QString kNotSavedText = QStringLiteral("ErrorTaskNotSavedText");

// Title-bar images: (identifier, file); the first four by project status.
const std::pair<const char*, const char*> kClassImages[] = {
    {"NavigationToolbarAdd", "plus"},
    {"NavigationToolbarDelete", "minus"},
    {"TaskListHeaderStatusActionable", "status-actionable"},
    {"TaskListHeaderStatusInProgress", "status-inprogress"},
    {"TaskListHeaderStatusCompleted", "status-completed"},
    {"TaskListHeaderStatusCancelled", "status-cancelled"},
    {"TaskListHeaderStatusOverdueOverlay", "status-overdue-overlay"},
};
// Index in kClassImages that belongs to project status 0. Statuses 0 to 3 give entries 2 to 5, so
// status 3 picks the cancelled image; the table's order must not change without these two
// constants.
constexpr int kFirstStatusImage = 2;
constexpr int kOverlayImage = 6;

// Loads the class images into the installed registry, once per registry.
void loadClassImages()
{
    // Remembers which registry was filled, so a newly installed one gets the images too while
    // further calls for the same one return at once. Without a registry nothing is remembered, and
    // a later call can still load.
    static BVImageManager* loadedInto = nullptr;
    BVImageManager* images = BVImageManager::instance();
    if (!images || images == loadedInto)
        return;
    loadedInto = images;
    for (const auto& [identifier, file] : kClassImages)
        images->loadImageWithName(QString::fromLatin1(file), QString::fromLatin1(identifier));
}

std::shared_ptr<BVImage> classImage(int index)
{
    // Loading here as well as in the constructor covers a registry that was installed after the
    // controller was built. The index is not checked, so callers must stay within kClassImages.
    loadClassImages();
    BVImageManager* images = BVImageManager::instance();
    return images ? images->imageWithIdentifier(QString::fromLatin1(kClassImages[index].first))
                  : nullptr;
}

// Whether `other` holds a place in the same manual order as the undated `task`.
bool sharesOrderWith(const BVTask& task, const std::shared_ptr<BVTask>& other)
{
    // The id test leaves out the placeholder row. The sequence must be above 0 because
    // addTaskAtPosition takes 0 as "append", so such a task could not mark a place.
    return other && other->oid() > 0 && !other->due().isValid() && other->partOfMainSequence()
        && other->projectRef() == task.projectRef() && other->sequence() > 0;
}

// Adds `task` at `position` of its group, moving the tasks from there one place on, in one
// transaction; position 0 appends.
bool addTaskAtPosition(BVTask& task, int64_t position)
{
    if (position <= 0)
        return BVObjectManager::addTask(task);
    auto broker = BVObjectManager::userBroker();
    if (!broker || !broker->beginTransaction())
        return false;
    // The gap is opened in the task's project, so the project has to be settled before insertGap
    // reads it.
    BVObjectManager::maintainTaskProjectAndCategory(task);
    // For position 3, the tasks at 3, 4 and 5 move to 4, 5 and 6, and the new task takes 3.
    task.setSequence(position);
    // The add nests in this transaction: the gap and the task are stored together or not at all.
    bool added = BVTask::insertGap(*broker, 1, task.projectRef(), task.status(), position)
        && BVObjectManager::addTask(task);
    if (added) {
        added = broker->commitTransaction();
    } else {
        broker->rollbackTransaction();
    }
    // The add may have given the task an id before the transaction failed. With id and sequence
    // back at 0 the task counts as unsaved again.
    if (!added) {
        task.setSequence(0);
        task.setOid(0);
    }
    // Needed after success and failure alike: tasks cached during the transaction could hold
    // sequences that differ from the stored ones.
    BVObjectManager::clearTaskCaches();
    return added;
}

// The fields a search category looks in: 0 name, notes and assignee, 1 name, 2 notes,
// 3 assignee.
bool taskMatches(const BVTask& task, const QStringList& words, int32_t category)
{
    const bool name = category == 0 || category == 1;
    const bool notes = category == 0 || category == 2;
    const bool assignee = category == 0 || category == 3;
    // One matching word is enough: "call bob" finds a task named "Call the bank". An empty word
    // list matches nothing, and neither does a category outside 0 to 3.
    for (const QString& word : words) {
        if ((name && task.name().contains(word, Qt::CaseInsensitive))
            || (notes && task.notes().contains(word, Qt::CaseInsensitive))
            || (assignee && task.assignedToName().contains(word, Qt::CaseInsensitive)))
            return true;
    }
    return false;
}

} // namespace

// timers_ is the parent of the delay timers. When it goes, they go with it, which matters because
// their callbacks use this controller.
BVBaseTasksOverviewController::BVBaseTasksOverviewController() : timers_(new QObject)
{
    loadClassImages();
}

BVBaseTasksOverviewController::~BVBaseTasksOverviewController()
{
    // The project form is shared and can outlive this controller, so it must not keep a pointer to
    // it. A delegate that someone else has set since then stays.
    if (projectDetailController_ && projectDetailController_->delegate() == this)
        projectDetailController_->setDelegate(nullptr);
}

BVTasksOverviewModel* BVBaseTasksOverviewController::tasksModel() const
{
    // Null without a model or with a model of another kind. commitDelete, commitEdit, commitInsert
    // and changeStatusOfTaskAtIndexPath use the result unchecked, so their callers here test it
    // first.
    return dynamic_cast<BVTasksOverviewModel*>(overviewModel().get());
}

std::optional<std::vector<std::shared_ptr<BVTask>>>
BVBaseTasksOverviewController::tasksForOverview(BVOverview* view, const QList<BVIndexPath>& paths)
{
    auto* controller
        = view ? dynamic_cast<BVBaseTasksOverviewController*>(view->controller()) : nullptr;
    // No value says that the view has no task controller with a model, which callers can tell
    // apart from an empty list of tasks.
    if (!controller || !controller->tasksModel())
        return std::nullopt;
    return controller->tasksModel()->tasksForIndexPaths(paths);
}

std::shared_ptr<BVImage> BVBaseTasksOverviewController::titleStatusIcon(int64_t projectStatus)
{
    // This check also protects the table lookup, since classImage takes its index unchecked.
    if (projectStatus < 0 || projectStatus > 3)
        return nullptr;
    return classImage(kFirstStatusImage + int(projectStatus));
}

std::shared_ptr<BVImage> BVBaseTasksOverviewController::titleStatusOverlay()
{
    return classImage(kOverlayImage);
}

// ---- Life cycle ----------------------------------------------------------------------------

void BVBaseTasksOverviewController::overviewDidLoad()
{
    BVBrivantaOverviewController::overviewDidLoad();
    weekdayFormatter_ = std::make_unique<BVDateFormatter>(QStringLiteral("EEEE"));
    dueDateFormatter_ = std::make_unique<BVDateFormatter>(QStringLiteral("EE, MMM d"));
    showDueDate_ = false;
    showDueWeekday_ = true;
    showNotes_ = false;
    BVOverview* view = overview();
    if (!view)
        return;
    view->setOverviewTitle(overviewTitle());
    if (BVTasksOverviewModel* model = tasksModel())
        view->setOverviewReverseInsertionDirection(model->reverseInsertionDirection());
    view->setOverviewSearchTitle(EXLocalizable::localize(QStringLiteral("FindInActiveTaskListD")));
    QStringList categories;
    // The order of these keys sets the category numbers: the index the user picks is stored as
    // searchCategory_, and taskMatches reads 0 to 3 in this same order.
    for (const char* key : {"All", "Subject", "Notes", "AssignedTo"})
        categories.append(EXLocalizable::localize(QString::fromLatin1(key)));
    view->setOverviewSearchCategories(categories);
    view->setOverviewSearchPlaceholder(EXLocalizable::localize(QStringLiteral("SearchTerm")));
    view->setOverviewSearchDoneLabel(EXLocalizable::localize(QStringLiteral("Done")));
}

void BVBaseTasksOverviewController::overviewWillAppear()
{
    // Comes before the inherited step, so that whatever that step loads already includes the
    // updated repeating tasks.
    BVObjectManager::updateRepeatingTasks();
    BVBrivantaOverviewController::overviewWillAppear();
    if (overview() && overviewModel())
        overview()->setOverviewTitle(overviewModel()->title());
}

// ---- Rows ----------------------------------------------------------------------------------

QString BVBaseTasksOverviewController::titleForHeaderInOverviewSection(int64_t section)
{
    const BVTaskList* list = tasksModel() ? tasksModel()->taskListForSection(section) : nullptr;
    // Upper case is for display only. The list keeps its title as it is, and models may compare
    // that title with task values, as the Assigned model does with the assignee's name.
    return list ? list->title().toUpper() : QString();
}

int64_t BVBaseTasksOverviewController::heightForHeaderInOverviewSection(int64_t section)
{
    const BVTaskList* list = tasksModel() ? tasksModel()->taskListForSection(section) : nullptr;
    // A section without a title or without rows gets height 0, so its header takes no room. An
    // empty "NewlyAssigned" section, for instance, shows none.
    return list && !list->title().isEmpty() && list->count() > 0 ? kHeaderHeight : 0;
}

void BVBaseTasksOverviewController::configureOverviewCell(BVOverviewCell* cell,
                                                          const BVIndexPath& path)
{
    auto* taskCell = dynamic_cast<BVOverviewTaskCell*>(cell);
    if (taskCell && tasksModel())
        taskCell->configureWithTask(tasksModel()->taskAtIndexPath(path, true));
}

void BVBaseTasksOverviewController::overviewDidSelectRowAtIndexPath(const BVIndexPath& path)
{
    // A single click only changes the task in an info form that is already open; a double click
    // opens the form.
    if (overview() && overview()->detailInfoIsVisible())
        showTaskDetailsForRow(path);
}

void BVBaseTasksOverviewController::overviewDidDoubleSelectRowAtIndexPath(const BVIndexPath& path)
{
    showTaskDetailsForRow(path);
}

void BVBaseTasksOverviewController::showTaskDetailsForRow(const BVIndexPath& path)
{
    // The inline-insert row's task is not stored: an info form would store it a second time
    // beside the row's own commit.
    BVTasksOverviewModel* model = tasksModel();
    if (!model || !overview() || model->taskAtIndexPathIsPlaceholder(path))
        return;
    auto task = model->taskAtIndexPath(path);
    if (!task)
        return;
    // All rows share this one form, so showing another row replaces the task in it.
    const auto& form = taskDetailController();
    form->setInfoMode(true);
    form->setTask(task);
    overview()->showDetailInfoWithController(form);
}

// ---- Status button -------------------------------------------------------------------------

void BVBaseTasksOverviewController::overviewAccessoryButtonTappedForRowWithIndexPath(
    const BVIndexPath& path)
{
    BVTasksOverviewModel* model = tasksModel();
    if (!model || model->taskAtIndexPathIsPlaceholder(path))
        return;
    auto task = model->taskAtIndexPath(path);
    if (!task)
        return;
    int64_t status = BVTaskVocabulary::nextForStatus(task->status());
    // Where scratch items are shown, the click that would lead to Actionable gives Scratchboard
    // instead, so the cycle passes through Scratchboard in its place.
    if (status == BVTask::StatusActionable && showScratchItems_)
        status = BVTask::StatusScratchboard;
    changeStatusOfTaskAtIndexPath(path, status);
}

void BVBaseTasksOverviewController::overviewAccessoryButtonDoubleTappedForRowWithIndexPath(
    const BVIndexPath& path)
{
    platform::log(QStringLiteral("DOUBLE_ACCESSORY"));
    BVTasksOverviewModel* model = tasksModel();
    if (!model || model->taskAtIndexPathIsPlaceholder(path))
        return;
    // A task that is already completed stays as it is, because changeStatusOfTaskAtIndexPath
    // returns when the status would not change.
    changeStatusOfTaskAtIndexPath(path, BVTask::StatusCompleted);
}

// Saves at once but leaves the row in its place: only the row is redrawn now, and the model hears
// of the change when the timer fires. Callers must have checked that there is a model.
void BVBaseTasksOverviewController::changeStatusOfTaskAtIndexPath(const BVIndexPath& path,
                                                                  int64_t newStatus)
{
    auto task = tasksModel()->taskAtIndexPath(path);
    if (!task || task->oid() <= 0 || task->status() == newStatus)
        return;
    // Read before setStatus overwrites it, since the badge update further down needs the old
    // status beside the new one.
    const int64_t previousStatus = task->status();
    task->setStatus(newStatus);
    if (!BVObjectManager::saveTask(*task)) {
        showStoredTaskAfterFailedWrite(task->oid(), kNotSavedTitle, kNotSavedText);
        return;
    }
    if (overview())
        overview()->reloadOverviewRowsAtIndexPaths({path}, BVRowAnimationNone);
    scheduleDeferredUpdate(task->oid());
    // The status it had, rather than "none" (-1): a task that becomes a Scratchboard note must
    // still count as changed.
    updateBadges(*task, previousStatus, task->due(), task->categoryRef(), task->projectRef());
}

void BVBaseTasksOverviewController::scheduleDeferredUpdate(int64_t taskId)
{
    // Clicking on restarts the task's delay: the row moves once the user stops clicking.
    const QString name = QString::number(taskId);
    // The object name is the key: repeated clicks on task 42 share the timer named "42", while
    // task 43 has a timer and a delay of its own.
    auto* timer = timers_->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(timers_.get());
        timer->setObjectName(name);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, taskId] {
            // The timer is still emitting its signal here, so it may not be deleted directly;
            // deleteLater waits until control is back in the event loop.
            timer->deleteLater();
            announceStoredTask(taskId);
        });
    }
    // statusUpdateDelay_ is in seconds and QTimer counts milliseconds, so 2 becomes 2000.
    timer->start(int(statusUpdateDelay_ * 1000));
}

void BVBaseTasksOverviewController::setDueMovingReminder(BVTask& task, const QDateTime& due)
{
    // The date goes first: the reminder is fitted to the due day the task holds at that moment, so
    // the other order would use the old day.
    task.setDue(due);
    task.keepReminderOnDueDay(EXCalendar::currentCalendar());
}

void BVBaseTasksOverviewController::announceStoredTask(int64_t taskId)
{
    // The task as stored now: a task trashed, deleted or changed meanwhile shows as it is.
    BVTasksOverviewModel* model = tasksModel();
    if (!model)
        return;
    // Without a stored task under this id the model is told nothing.
    if (auto stored = BVObjectManager::taskWithId(taskId))
        model->didUpdateObject(*stored);
}

// ---- Inline insert and edit ----------------------------------------------------------------

std::shared_ptr<BVTask> BVBaseTasksOverviewController::createTaskForIndexPath(
    const BVIndexPath& path)
{
    return tasksModel() ? tasksModel()->createTaskForIndexPath(path) : nullptr;
}

std::optional<BVIndexPath>
BVBaseTasksOverviewController::placeholderIndexPathForAppendingToOverviewSection(int64_t section)
{
    return tasksModel() ? tasksModel()->indexPathForAppendPositionInSection(section)
                        : std::nullopt;
}

// Puts task id 0 into the section's list. That id marks the row as unsaved for the checks in the
// other methods, until commitInsert replaces it with the stored task's id.
void BVBaseTasksOverviewController::overviewInsertPlaceholderRowAtIndexPath(
    const BVIndexPath& path)
{
    // The view inserts the row itself.
    if (BVTaskList* list = tasksModel() ? tasksModel()->taskListForSection(path.section())
                                        : nullptr)
        list->insertTaskId(0, path.row());
}

bool BVBaseTasksOverviewController::overviewCanInlineInsertRowAtIndexPath(const BVIndexPath& path)
{
    auto* cell = overview() ? dynamic_cast<BVOverviewTaskCell*>(
                                  overview()->overviewCellForRowAtIndexPath(path))
                            : nullptr;
    // The cell alone decides, because it holds what was typed. A row without a task cell answers
    // false.
    return cell && cell->canInlineInsert();
}

bool BVBaseTasksOverviewController::overviewKeepsPlaceholderRow()
{
    BVTasksOverviewModel* model = tasksModel();
    // True as long as an id 0 row is in the model, so a row whose add failed stays with its text
    // and can be tried again.
    return model && model->indexPathForObjectWithId(0).has_value();
}

void BVBaseTasksOverviewController::startEditingPlaceholderTask()
{
    // No path is given, which leaves the choice of the row to the view.
    if (editable_ && overview())
        overview()->startInlineEditingOverviewRowAtIndexPath(std::nullopt);
}

void BVBaseTasksOverviewController::overviewCommitEditingStyle(int32_t style,
                                                               const BVIndexPath& path)
{
    BVTasksOverviewModel* model = tasksModel();
    // Checked once here for commitDelete, commitInsert and commitEdit, which rely on it.
    if (!model)
        return;
    switch (style) {
    case BVEditingStyleDelete:
        commitDelete(path);
        break;
    case BVEditingStyleInsert:
        commitInsert(path);
        break;
    case BVEditingStyleEdit:
        // An inline-insert row whose add failed is still unsaved: a new edit tries the add again.
        if (model->taskAtIndexPathIsPlaceholder(path))
            commitInsert(path);
        else
            commitEdit(path);
        break;
    default:
        break;
    }
}

void BVBaseTasksOverviewController::commitDelete(const BVIndexPath& path)
{
    auto task = tasksModel()->taskAtIndexPath(path);
    if (!task)
        return;
    const int64_t taskId = task->oid();
    // The placeholder has id 0 and nothing in the store, so it skips the trashing and just leaves
    // the model.
    if (taskId != 0 && !BVObjectManager::trashTask(*task)) {
        showStoredTaskAfterFailedWrite(taskId, QStringLiteral("ErrorTaskNotDeletedTitle"),
                                       QStringLiteral("ErrorTaskNotDeletedText"));
        return;
    }
    // The model hears of it only after the store has taken the change; after a failure the row has
    // to stay.
    tasksModel()->didDeleteObject(*task);
    // Status -1, an invalid date and references of 0 stand for "no earlier state", as after an
    // insert.
    updateBadges(*task, -1, QDateTime(), 0, 0);
}

void BVBaseTasksOverviewController::commitEdit(const BVIndexPath& path)
{
    auto task = tasksModel()->taskAtIndexPath(path);
    auto* cell = overview() ? dynamic_cast<BVOverviewTaskCell*>(
                                  overview()->overviewCellForRowAtIndexPath(path))
                            : nullptr;
    if (!task || task->oid() <= 0 || !cell)
        return;
    // Copied before inlineEditTask writes into this same task object; afterwards the old values
    // would be gone and the badge update could not compare them with the new ones.
    const int64_t previousStatus = task->status();
    const QDateTime previousDue = task->due();
    const int64_t previousCategory = task->categoryRef();
    const int64_t previousProject = task->projectRef();
    // A false result ends the edit here, with no save, no announcement and no badge update.
    if (!cell->inlineEditTask(*task))
        return;
    // Only a task in the WaitingFor category keeps an assignee. Reference and name are cleared
    // together; a name left behind would still place the task in an assignee's section of the
    // Assigned review.
    if (task->categoryRef() != BVObjectManager::categoryWaitingForId()) {
        task->setAssignedToRef(0);
        task->setAssignedToName(QString());
    }
    // A repeat needs a due date. When the edit removed the date, the four repeat fields go back to
    // 0 together, so that no half-set repeat is stored.
    if (!task->due().isValid() && task->repeat() != 0) {
        task->setRepeat(0);
        task->setRepeatFrequency(0);
        task->setRepeatInterval(0);
        task->setRepeatOccurrences(0);
    }
    // Comes after the edit, because the due date may have moved to another day and the reminder
    // has to move with it before the save.
    task->keepReminderOnDueDay(EXCalendar::currentCalendar());
    if (!BVObjectManager::saveTask(*task)) {
        platform::log(QStringLiteral("ERROR: Could not save inline-edited task"));
        showStoredTaskAfterFailedWrite(task->oid(), kNotSavedTitle, kNotSavedText);
        return;
    }
    // The announcement may move the row, so the path must not be used from here on.
    tasksModel()->didUpdateObject(*task);
    updateBadges(*task, previousStatus, previousDue, previousCategory, previousProject);
}

// Turns the placeholder row into a stored task: the section's presets are filled in, the cell's
// input goes on top, the task is stored, and its id then takes the place of the 0 in the list.
void BVBaseTasksOverviewController::commitInsert(const BVIndexPath& path)
{
    BVTasksOverviewModel* model = tasksModel();
    BVTaskList* list = model->taskListForSection(path.section());
    if (!list)
        return;
    // The presets have to come before the typed values, or they would overwrite them. In the
    // Assigned review, for example, the new task starts with the assignee of its section.
    auto task = createTaskForIndexPath(path);
    if (!task)
        return;
    // The new object takes over the placeholder's value, so the stored task does not differ from
    // the row it replaces.
    if (const auto& placeholder = list->placeholderTask())
        task->setStatusChanged(placeholder->statusChanged());
    auto* cell = overview() ? dynamic_cast<BVOverviewTaskCell*>(
                                  overview()->overviewCellForRowAtIndexPath(path))
                            : nullptr;
    const BVIndexPath cellPath = cell ? cell->indexPath() : path;
    platform::log(QStringLiteral("Inline insert - placeholder cell indexpath %1 %2-%3")
                      .arg(QStringLiteral("[%1, %2]").arg(cellPath.section()).arg(cellPath.row()))
                      .arg(cellPath.section())
                      .arg(cellPath.row()));
    // The result is ignored on purpose of the flow here: unlike commitEdit, an insert goes on even
    // when the cell returns false.
    if (cell)
        cell->inlineEditTask(*task);
    // Fills the date only where neither the presets nor the typed input gave one.
    if (!task->due().isValid())
        task->setDue(model->defaultDueForIndexPath(path));
    int64_t row = path.row();
    // The path may no longer point at the placeholder, so the row is then looked up by its id 0. A
    // negative result means no such row: addInlineTask then does a plain add, and the replacement
    // below is skipped.
    if (list->taskIdAtIndex(row) != 0)
        row = list->indexForTaskId(0);
    if (!addInlineTask(*task, *list, row)) {
        platform::log(QStringLiteral("ERROR: Could not add inline-entered task"));
        // The row stays, unsaved, with what was typed: a refresh keeps it and an edit retries.
        if (auto placeholder = list->taskAtIndex(row); placeholder && cell)
            cell->inlineEditTask(*placeholder);
        showInfoSheet(QStringLiteral("ErrorTaskNotAddedTitle"),
                      QStringLiteral("ErrorTaskNotAddedText"));
        return;
    }
    // Has to come before didUpdateObject: the list then already holds the new id at the place
    // where the user typed, and no id 0 row is left behind.
    if (row >= 0)
        list->replaceTaskIdAtIndex(row, task->oid());
    if (overview())
        overview()->setOverviewNeedsRelayout();
    // Announced as an update and not as an insert, because the row with this id is already in the
    // list.
    model->didUpdateObject(*task);
    updateBadges(*task, -1, QDateTime(), 0, 0);
}

bool BVBaseTasksOverviewController::addInlineTask(BVTask& task, BVTaskList& list, int64_t row)
{
    // Only an undated task of a manual order has a place that the rows around it decide: behind
    // the task above when that one shares the order, else before the task below when that one
    // does. Tasks of other orders keep their places and are not written.
    if (task.due().isValid() || !task.partOfMainSequence() || row < 0)
        return BVObjectManager::addTask(task);
    // sharesOrderWith compares project references, so the new task's project must be settled
    // before its neighbours are tested.
    BVObjectManager::maintainTaskProjectAndCategory(task);
    if (auto above = list.taskAtIndex(row - 1); sharesOrderWith(task, above))
        return BVObjectManager::insertTaskAfterTask(task, above.get());
    // Taking the place of the task below pushes that one on: if it has sequence 5, the new task
    // gets 5 and the old one moves to 6.
    if (auto below = list.taskAtIndex(row + 1); sharesOrderWith(task, below))
        return addTaskAtPosition(task, below->sequence());
    // Neither neighbour shares the task's order, so the rows say nothing about its place and it is
    // added like any other task.
    return BVObjectManager::addTask(task);
}

QString BVBaseTasksOverviewController::dragableTextForOverviewRowAtIndexPath(
    const BVIndexPath& path)
{
    BVTasksOverviewModel* model = tasksModel();
    // The placeholder has no stored task to drag, so it gives an empty text, as a missing task
    // does.
    if (!model || model->taskAtIndexPathIsPlaceholder(path))
        return QString();
    auto task = model->taskAtIndexPath(path);
    return task ? task->name() : QString();
}

QString BVBaseTasksOverviewController::accessibleTextForOverviewRowAtIndexPath(
    const BVIndexPath& path)
{
    BVTasksOverviewModel* model = tasksModel();
    if (!model || model->taskAtIndexPathIsPlaceholder(path))
        return QString();
    const auto task = model->taskAtIndexPath(path);
    return task ? BVAccessibleText::taskRow(*task, EXCalendar::currentCalendar()) : QString();
}

// No value means that the row has no check state at all, as with the placeholder. False means a
// stored task that is not completed, so a cancelled one also reads as unchecked.
std::optional<bool> BVBaseTasksOverviewController::accessibleCheckStateForOverviewRowAtIndexPath(
    const BVIndexPath& path)
{
    BVTasksOverviewModel* model = tasksModel();
    if (!model || model->taskAtIndexPathIsPlaceholder(path))
        return std::nullopt;
    const auto task = model->taskAtIndexPath(path);
    if (!task || task->oid() <= 0)
        return std::nullopt;
    return task->status() == BVTask::StatusCompleted;
}

// ---- Search --------------------------------------------------------------------------------

void BVBaseTasksOverviewController::overviewDidSelectSearchCategoryAtIndex(int64_t index)
{
    // Takes effect with the next search; rows that are already filtered stay as they are.
    searchCategory_ = int32_t(index);
}

void BVBaseTasksOverviewController::overviewDidSearchForString(const QString& text)
{
    platform::log(QStringLiteral("SEARCH"));
    BVTasksOverviewModel* model = tasksModel();
    if (!model || !overview())
        return;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Any run of white space separates words: "  buy   milk " gives "buy" and "milk". A blank text
    // gives no words, the loop below does not run, and the view gets an empty set.
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
    QSet<BVIndexPath> matching;
    for (int64_t section = 0; !words.isEmpty() && section < model->countSections(); ++section) {
        BVTaskList* list = model->taskListForSection(section);
        if (!list)
            continue;
        // One bulk load per section rather than a query per row.
        const std::vector<int64_t>& ids = list->taskIds();
        // Id 0 belongs to the placeholder and cannot be loaded, so it is left out of the query.
        std::vector<int64_t> stored;
        stored.reserve(ids.size());
        std::copy_if(ids.begin(), ids.end(), std::back_inserter(stored),
                     [](int64_t id) { return id != 0; });
        // Keyed by task id, so the order in which the tasks come back does not matter. An id that
        // could not be loaded has no entry; value() then gives false and its row does not match.
        QHash<int64_t, bool> matches;
        matches.reserve(int(stored.size()));
        for (const auto& task : BVObjectManager::tasksWithIds(stored))
            if (task)
                matches.insert(task->oid(), taskMatches(*task, words, searchCategory_));
        for (int64_t row = 0; row < int64_t(ids.size()); ++row) {
            // The row being typed in stays where the user types.
            if (ids[size_t(row)] == 0 || matches.value(ids[size_t(row)]))
                matching.insert(BVIndexPath(section, row));
        }
    }
    overview()->filterOverviewRowsWithIndexPaths(matching);
}

void BVBaseTasksOverviewController::overviewDidClearSearch()
{
    // No value lifts the filter. An empty set would be something else: a filter that no row
    // matches.
    if (overview())
        overview()->filterOverviewRowsWithIndexPaths(std::nullopt);
}

void BVBaseTasksOverviewController::overviewDidExitSearch()
{
    if (!overview())
        return;
    // The filter is lifted as well as the bar hidden, since otherwise rows would stay filtered
    // with no search bar to show why.
    overview()->filterOverviewRowsWithIndexPaths(std::nullopt);
    overview()->hideOverviewSearchBar();
}

// ---- Row commands --------------------------------------------------------------------------

void BVBaseTasksOverviewController::markTaskAtIndexPathAsFlagged(const BVIndexPath& path)
{
    setFlagOfTaskAtIndexPath(path, true);
}

void BVBaseTasksOverviewController::markTaskAtIndexPathAsUnflagged(const BVIndexPath& path)
{
    setFlagOfTaskAtIndexPath(path, false);
}

namespace {

// Sets the task's flag; false when it had it already.
std::function<bool(BVTask&)> flagSetTo(bool flagged)
{
    // The result tells callers whether there is anything to save, so tasks that already have the
    // wanted flag cause no write.
    return [flagged](BVTask& task) {
        if (task.flagged() == flagged)
            return false;
        task.setFlagged(flagged);
        return true;
    };
}

// Moves the task's priority by `step`; false when that would leave 0 to 4.
std::function<bool(BVTask&)> priorityStep(int64_t step)
{
    return [step](BVTask& task) {
        // The increase command passes -1: priority 2 becomes 1, while 0 would become -1, so that
        // task is left alone. The decrease command stops at 4 in the same way.
        const int64_t priority = task.priority() + step;
        if (priority < 0 || priority > 4)
            return false;
        task.setPriority(priority);
        return true;
    };
}

} // namespace

void BVBaseTasksOverviewController::setFlagOfTaskAtIndexPath(const BVIndexPath& path,
                                                             bool flagged)
{
    auto task = tasksModel() ? tasksModel()->taskAtIndexPath(path) : nullptr;
    // The last operand changes the task while it is being tested, so the null and id checks must
    // stay in front of it.
    if (task && task->oid() != 0 && flagSetTo(flagged)(*task))
        saveAndAnnounce(*task);
}

void BVBaseTasksOverviewController::markAllSelectedTasksAsFlagged()
{
    changeSelectedTasks(flagSetTo(true));
}

void BVBaseTasksOverviewController::markAllSelectedTasksAsUnflagged()
{
    changeSelectedTasks(flagSetTo(false));
}

void BVBaseTasksOverviewController::increasePriorityForAllSelectedTasks()
{
    changeSelectedTasks(priorityStep(-1));
}

void BVBaseTasksOverviewController::decreasePriorityForAllSelectedTasks()
{
    changeSelectedTasks(priorityStep(+1));
}

void BVBaseTasksOverviewController::changeSelectedTasks(
    const std::function<bool(BVTask&)>& change)
{
    BVTasksOverviewModel* model = tasksModel();
    if (!model || !overview())
        return;
    // The selected rows are sorted so that the tasks change in the order of their index paths,
    // which also settles which ones come first if a save fails.
    QList<BVIndexPath> paths = overview()->allSelectedOverviewRows().values();
    std::sort(paths.begin(), paths.end());
    // Works through its lifetime, so it has to be a named local: a temporary would end on this
    // line and cover none of the loop below.
    const BVBadgeManager::HeldUpdates held;
    // Tasks first: each announcement may move rows the later paths point at (a task flagged
    // or reprioritised can take another place in its list).
    std::vector<std::shared_ptr<BVTask>> tasks = model->tasksForIndexPaths(paths);
    for (const auto& task : tasks) {
        // The id test comes first, so a selected placeholder is never changed or saved.
        if (task->oid() == 0 || !change(*task))
            continue;
        // One failed save ends the run: tasks saved before it keep their change, those after it
        // are not touched, and the user sees one message instead of one per task.
        if (!saveAndAnnounce(*task))
            break;
    }
}

bool BVBaseTasksOverviewController::saveAndAnnounce(BVTask& task)
{
    // After a failure the stored task is announced in place of the changed one, so the list does
    // not show a value that was not saved.
    if (!BVObjectManager::saveTask(task)) {
        showStoredTaskAfterFailedWrite(task.oid(), kNotSavedTitle, kNotSavedText);
        return false;
    }
    if (tasksModel())
        tasksModel()->didUpdateObject(task);
    return true;
}

void BVBaseTasksOverviewController::insertTasksFromChecklist(const BVProject& checklist,
                                                             const BVIndexPath& path)
{
    BVTasksOverviewModel* model = tasksModel();
    if (!model)
        return;
    // Carries the presets of the section at this path over to the tasks made from the checklist.
    auto prototype = createTaskForIndexPath(path);
    if (!prototype)
        return;
    // The stored task that marks the place: the one at the path or, for the placeholder row, the
    // one just above. A placeholder in row 0 has none, and null is passed on.
    std::shared_ptr<BVTask> anchor;
    if (!model->taskAtIndexPathIsPlaceholder(path))
        anchor = model->taskAtIndexPath(path);
    else if (path.row() > 0)
        anchor = model->taskAtIndexPath(BVIndexPath(path.section(), path.row() - 1));
    const auto inserted = BVObjectManager::insertTasksFromChecklistUsingPrototypeTask(
        checklist, *prototype, anchor.get());
    // No value means failure. An empty result counts as success and simply announces nothing.
    if (!inserted) {
        showInfoSheet(QStringLiteral("ErrorTaskNotAddedTitle"),
                      QStringLiteral("ErrorTasksNotAddedText"));
        return;
    }
    for (const auto& task : *inserted)
        model->didInsertObject(*task);
    // The insert may add many tasks, so the badges are recounted once at the end and not for each
    // task.
    updateAllBadges();
}

// ---- Failure rule and shared steps -----------------------------------------------------------

void BVBaseTasksOverviewController::showStoredTaskAfterFailedWrite(int64_t taskId,
                                                                   const QString& titleKey,
                                                                   const QString& textKey)
{
    // Comes before the message, so that the list already shows the stored state while the user
    // reads it.
    announceStoredTask(taskId);
    showInfoSheet(titleKey, textKey);
}

void BVBaseTasksOverviewController::showInfoSheet(const QString& titleKey, const QString& textKey)
{
    if (overview())
        overview()->showInfoSheetWithTitle(EXLocalizable::localize(titleKey),
                                           EXLocalizable::localize(textKey),
                                           EXLocalizable::localize(QStringLiteral("OK")));
}

// The previous values must be read before the task is changed. A task without an earlier state is
// passed with -1, an invalid date and 0 for both references.
void BVBaseTasksOverviewController::updateBadges(const BVTask& task, int64_t previousStatus,
                                                 const QDateTime& previousDue,
                                                 int64_t previousCategory,
                                                 int64_t previousProject)
{
    if (auto badges = BVBadgeManager::instance())
        badges->updateBadgeValuesForTask(task, previousStatus, previousDue, previousCategory,
                                         previousProject);
}

void BVBaseTasksOverviewController::updateAllBadges()
{
    if (auto badges = BVBadgeManager::instance())
        badges->updateAllBadgeValues();
}

// ---- Project in the title bar ----------------------------------------------------------------

void BVBaseTasksOverviewController::setOverviewProjectTitleAndStatus(
    const std::shared_ptr<BVProject>& project)
{
    BVOverview* view = overview();
    if (!view)
        return;
    view->setOverviewTitle(overviewTitle());
    // Neither case has a status to show, so both icons are cleared; otherwise those of the project
    // shown before would remain.
    if (!project || project->type() == BVProject::TypeMiscellaneous) {
        view->setOverviewStatusIcon(nullptr);
        view->setOverviewStatusOverlayIcon(nullptr);
        view->updateOverviewStatus();
        return;
    }
    // Any other status leaves the icon as it is.
    if (project->status() >= 0 && project->status() <= 3)
        view->setOverviewStatusIcon(titleStatusIcon(project->status()));
    // The comparison uses the end of the due day and not the stored time: a project due on Monday
    // at 09:00 is not overdue during Monday and gets the overlay from Tuesday on.
    const bool overdue = project->due().isValid()
        && EXDateFactory::endOfDate(project->due(), EXCalendar::currentCalendar())
            < EXCalendar::now();
    view->setOverviewStatusOverlayIcon(overdue ? titleStatusOverlay() : nullptr);
    // Comes after both icons are set, as in the branch above, so that the view updates with a
    // matching pair.
    view->updateOverviewStatus();
}

void BVBaseTasksOverviewController::advanceOverviewProjectStatus(
    const std::shared_ptr<BVProject>& project)
{
    // Projects of other types do not take part in the status cycle and are neither saved nor
    // redrawn.
    if (!project || project->type() != BVProject::TypeProject)
        return;
    int64_t status = BVProject::nextForStatus(project->status());
    // Only 0 to 2 are reached by clicking: a next status of 3, cancelled, wraps to 0.
    if (status > 2)
        status = 0;
    // Changes the caller's object directly, which is why a failed save below has to copy the
    // stored values back into it.
    project->setStatus(status);
    if (!BVObjectManager::saveProject(*project)) {
        // The title bar shows the status that is stored.
        if (auto stored = BVObjectManager::projectWithId(project->oid()))
            project->copyValuesFromObject(*stored);
        showInfoSheet(QStringLiteral("ErrorProjectNotSavedTitle"),
                      QStringLiteral("ErrorProjectStatusNotSavedText"));
    }
    setOverviewProjectTitleAndStatus(project);
}

void BVBaseTasksOverviewController::advanceOverviewProjectStatusWithConfirmation(
    const std::shared_ptr<BVProject>& project)
{
    if (!project)
        return;
    // Status 1 is in progress, so the next step would complete the project. With tasks still open
    // the user is asked first, and the answer is dealt with in
    // handleAdvanceOverviewProjectStatusConfirmation.
    if (project->type() == BVProject::TypeProject && project->status() == 1
        && BVObjectManager::projectHasOpenTasks(*project)) {
        if (overview())
            showSheet(BVSheetCompleteProject, "CompleteProjectTitle", "CompleteProjectText",
                      "OK");
        // Returns even when there was no view to ask in: without an answer the status must stay as
        // it is.
        return;
    }
    advanceOverviewProjectStatus(project);
}

void BVBaseTasksOverviewController::handleAdvanceOverviewProjectStatusConfirmation(
    const std::shared_ptr<BVProject>& project, int64_t button)
{
    // Button 1 is the consent; any other answer leaves the project and its tasks unchanged.
    if (!project || button != 1)
        return;
    // The tasks go first. If they cannot be stored, the project keeps its status and does not end
    // up completed with tasks still open.
    if (!BVObjectManager::archiveOpenTasksOfProject(*project, 2)) {
        showInfoSheet(QStringLiteral("ErrorProjectNotSavedTitle"),
                      QStringLiteral("ErrorProjectTasksNotCompletedText"));
        return;
    }
    // The completed tasks leave or change their rows.
    if (tasksModel())
        tasksModel()->reloadData();
    // Any number of tasks may have changed, so a full recount replaces the update for a single
    // task.
    updateAllBadges();
    // The user has already agreed, so this calls the variant that does not ask.
    advanceOverviewProjectStatus(project);
}

// ---- Detail controllers ----------------------------------------------------------------------

void BVBaseTasksOverviewController::didReloadRowsAtIndexPaths(BVOverviewModel& model,
                                                              const QList<BVIndexPath>& paths,
                                                              bool animated)
{
    BVBrivantaOverviewController::didReloadRowsAtIndexPaths(model, paths, animated);
    // Tests the member and not taskDetailController(), which would create a form just to update
    // it.
    if (taskDetailController_)
        taskDetailController_->followStoredTask();
}

void BVBaseTasksOverviewController::didDeleteRowsAtIndexPaths(BVOverviewModel& model,
                                                              const QList<BVIndexPath>& paths,
                                                              bool animated)
{
    BVBrivantaOverviewController::didDeleteRowsAtIndexPaths(model, paths, animated);
    // A row also goes when its task is trashed, so a form that shows this task has to catch up
    // here too.
    if (taskDetailController_)
        taskDetailController_->followStoredTask();
}

const std::shared_ptr<BVTaskDetailController>&
BVBaseTasksOverviewController::taskDetailController()
{
    // Created on first use and kept, so all rows work with the same form. The returned reference
    // is to the member itself and is valid only as long as this controller.
    if (!taskDetailController_)
        taskDetailController_ = std::make_shared<BVTaskDetailController>();
    return taskDetailController_;
}

const std::shared_ptr<BVProjectDetailController>&
BVBaseTasksOverviewController::projectDetailController()
{
    if (!projectDetailController_) {
        projectDetailController_ = std::make_shared<BVProjectDetailController>();
        // Set once, on creation. The destructor takes it back, because the form may live longer
        // than this controller.
        projectDetailController_->setDelegate(this);
    }
    return projectDetailController_;
}

const std::shared_ptr<BVCategoryDetailController>&
BVBaseTasksOverviewController::categoryDetailController()
{
    if (!categoryDetailController_)
        categoryDetailController_ = std::make_shared<BVCategoryDetailController>();
    return categoryDetailController_;
}

const std::shared_ptr<BVQuickEntryDetailController>&
BVBaseTasksOverviewController::quickEntryDetailController()
{
    if (!quickEntryDetailController_)
        quickEntryDetailController_ = std::make_shared<BVQuickEntryDetailController>();
    return quickEntryDetailController_;
}

const std::shared_ptr<BVChecklistDetailController>&
BVBaseTasksOverviewController::checklistDetailController()
{
    if (!checklistDetailController_)
        checklistDetailController_ = std::make_shared<BVChecklistDetailController>();
    return checklistDetailController_;
}

std::shared_ptr<BVProject>
BVBaseTasksOverviewController::projectOfFilterItem(const EXChoiceList& list, const BVIndexPath& path)
{
    bool isNumber = false;
    // The item's value is read as text and trimmed, so " 12 " finds project 12. Text that is not a
    // number, such as "all", and numbers below 1 mean no project and give null.
    const int64_t projectId
        = list.valueForItemAtIndexPath(path).toString().trimmed().toLongLong(&isNumber);
    return isNumber && projectId > 0 ? BVObjectManager::projectWithId(projectId) : nullptr;
}
