// BVTodayTasksOverviewModel: Today's three sections and where a changed task goes.
#include "overview/BVTodayTasksOverviewModel.h"

#include "overview/BVDateFormatter.h"

#include "model/BVObjectManager.h"
#include "model/BVPreferences.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

// Fills three sections, due today, due later and next, and uses matching rules to place a changed
// task. The focused flag picks both the lists that are loaded and how far ahead a due date may
// lie, so it has to be set before a reload. New rows take their due date from the task above them.
BVTodayTasksOverviewModel::BVTodayTasksOverviewModel()
    : dueDateFormatter_(std::make_unique<BVDateFormatter>(BVDateFormatter::Full))
{
}

BVTodayTasksOverviewModel::~BVTodayTasksOverviewModel() = default;

QString BVTodayTasksOverviewModel::title()
{
    return EXLocalizable::localize(QStringLiteral("Today"));
}

QString BVTodayTasksOverviewModel::dueTodayTitle() const
{
    // The date is written into the title when the sections are filled, so it changes with the next
    // reload, not at midnight by itself.
    return QStringLiteral("%1 (%2)").arg(
        EXLocalizable::localize(QStringLiteral("DueToday")),
        dueDateFormatter_->stringFromDate(EXDateFactory::today(EXCalendar::currentCalendar())));
}

bool BVTodayTasksOverviewModel::reloadTaskLists()
{
    // The due-today list is the same in both scopes; just the other two lists and their titles
    // differ.
    if (focused_)
        return addSections(BVObjectManager::myDueTodayTasks(), BVObjectManager::myDue5DaysTasks(),
                           BVObjectManager::myNextTasks(),
                           BVPreferences::localizedNameForShowDue(),
                           EXLocalizable::localize(QStringLiteral("NextTask")));
    return addSections(BVObjectManager::myDueTodayTasks(), BVObjectManager::allDueNextTasks(),
                       BVObjectManager::allNextTasks(),
                       EXLocalizable::localize(QStringLiteral("AllDueTasks")),
                       EXLocalizable::localize(QStringLiteral("AllNextTasks")));
}

bool BVTodayTasksOverviewModel::addSections(BVTaskList dueToday, BVTaskList dueFuture,
                                            BVTaskList next, const QString& dueFutureTitle,
                                            const QString& nextTitle)
{
    removeAllObjectLists();
    // The order of these entries becomes the section order and must agree with DueToday, DueFuture
    // and Next, which the other methods use as section numbers. The entries point at the by-value
    // parameters, whose contents are then moved into shared lists.
    const std::tuple<BVTaskList*, QString, int32_t> sections[] = {
        {&dueToday, dueTodayTitle(), BVTaskList::DueDate},
        {&dueFuture, dueFutureTitle, BVTaskList::DueDate},
        {&next, nextTitle, BVTaskList::ProjectSequence},
    };
    for (const auto& [list, title, order] : sections) {
        auto section = std::make_shared<BVTaskList>(std::move(*list));
        section->setTitle(title);
        section->setSortOrder(order);
        addObjectList(section);
    }
    return true;
}

int64_t BVTodayTasksOverviewModel::targetSectionForTask(const BVTask& task)
{
    return targetSectionForTask(task, focused_);
}

int64_t BVTodayTasksOverviewModel::targetSectionForTask(const BVTask& task, bool focused)
{
    // A task in another status belongs in no section, whatever its due date.
    if (task.status() != BVTask::StatusActionable && task.status() != BVTask::StatusInProgress)
        return -1;
    // Settled before the date comparisons, which need a valid due date.
    if (!task.due().isValid())
        return Next;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // There is no lower bound, so a task due yesterday also lands in DueToday.
    if (task.due() <= EXDateFactory::endOfToday(calendar))
        return DueToday;
    if (!focused)
        return DueFuture;
    // Reached in focus alone. With a preference of 5 days, a task due in 30 days gets -1 here,
    // while the All scope has already put it in DueFuture.
    if (task.due() <= EXDateFactory::endOfNextDays(BVPreferences::daysForShowDue(), calendar))
        return DueFuture;
    return -1;
}

QDateTime BVTodayTasksOverviewModel::defaultDueForIndexPath(const BVIndexPath& path)
{
    if (path.section() != DueToday && path.section() != DueFuture)
        return QDateTime();
    BVTaskList* list = taskListForSection(path.section());
    if (!list)
        return QDateTime();
    // A row inserted at 3 takes the due date of the task at row 2, which keeps it next to its
    // neighbour in due-date order.
    if (path.row() >= 1) {
        auto above = list->taskAtIndex(path.row() - 1);
        return above ? above->due() : QDateTime();
    }
    // Row 0 has no task above it in its own section. In DueFuture it borrows the due date of the
    // last task in DueToday; in DueToday it gets none.
    BVTaskList* dueToday = dueTodayTasks();
    if (path.section() != DueFuture || !dueToday || dueToday->count() == 0)
        return QDateTime();
    auto last = dueToday->taskAtIndex(dueToday->count() - 1);
    return last ? last->due() : QDateTime();
}

std::shared_ptr<BVTask> BVTodayTasksOverviewModel::previousNextTaskBeforeIndexPath(
    const BVIndexPath& path)
{
    BVTaskList* list = nextTasks();
    // A row equal to count() is valid as the append position: with 4 tasks, row 4 gives the task
    // at row 3, while rows 0 and 5 give null.
    if (path.section() != Next || !list || path.row() < 1 || path.row() > list->count())
        return nullptr;
    return list->taskAtIndex(path.row() - 1);
}

std::shared_ptr<BVTask> BVTodayTasksOverviewModel::createTaskForIndexPath(const BVIndexPath& path)
{
    // The base sets the status; the due date is then taken from the path, and is none for a row in
    // the Next section.
    auto task = BVTasksOverviewModel::createTaskForIndexPath(path);
    if (task)
        task->setDue(defaultDueForIndexPath(path));
    return task;
}

void BVTodayTasksOverviewModel::updateNextTasks(std::shared_ptr<BVTaskList> list)
{
    // Replaces one section in place, so the two due sections stay as they are without a full
    // reload.
    replaceObjectListForSection(Next, std::move(list));
}
