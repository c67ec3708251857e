// BVOrganizeTasksOverviewModel: the five columns and where a changed task goes.
#include "overview/BVOrganizeTasksOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

#include <unordered_map>

// Fills the Organize board with five task lists and decides which column, row, due date and status
// a new or changed task gets. reloadTaskLists queries one list per Section value; the other
// methods treat the section number as the index of that list, so the two orders must agree. The
// optional project_ narrows the queries, the column choice and new tasks alike. Changing the
// filter only stores the project, so the lists keep their old content until the next reload.
QString BVOrganizeTasksOverviewModel::title()
{
    const QString title = EXLocalizable::localize(QStringLiteral("Organize"));
    if (!project_)
        return title;
    return QStringLiteral("%1 - %2").arg(title, EXLocalizable::localizeName(project_->name()));
}

bool BVOrganizeTasksOverviewModel::reloadTaskLists()
{
    // Lists are appended, so the old ones must go first: a second reload would otherwise leave ten
    // sections, with the fresh ones starting at 5.
    removeAllObjectLists();
    const int64_t projectId = project_ ? project_->oid() : 0;
    // The entries must stay in the order of the Section enum, because the position here becomes
    // the section number. projectId is 0 without a filter, but then no query uses it.
    const std::tuple<BVTaskList, const char*, int32_t> sections[] = {
        {project_ ? BVObjectManager::tasksWithStatusProjectId(BVTask::StatusInbox, projectId)
                  : BVObjectManager::tasksWithStatus(BVTask::StatusInbox),
         "Inbox", BVTaskList::StatusChangedDescending},
        {project_ ? BVObjectManager::dueTodayTasksWithProjectId(projectId)
                  : BVObjectManager::myDueTodayTasks(),
         "Today", BVTaskList::DueDate},
        {project_ ? BVObjectManager::dueTomorrowTasksWithProjectId(projectId)
                  : BVObjectManager::myDueTomorrowTasks(),
         "Tomorrow", BVTaskList::DueDate},
        {project_ ? BVObjectManager::dueTasksAfterTomorrowWithProjectId(projectId)
                  : BVObjectManager::myDueTasksAfterTomorrow(),
         "Due", BVTaskList::DueDate},
        {project_ ? BVObjectManager::nextTasksWithProjectId(projectId)
                  : BVObjectManager::allNextTasks(),
         "Next", BVTaskList::ProjectSequence},
    };
    for (const auto& [ids, key, order] : sections) {
        auto list = std::make_shared<BVTaskList>(ids);
        list->setTitle(EXLocalizable::localize(QLatin1String(key)));
        list->setSortOrder(order);
        addObjectList(list);
    }
    return true;
}

int64_t BVOrganizeTasksOverviewModel::targetSectionForTask(const BVTask& task)
{
    const int64_t status = task.status();
    if (status != BVTask::StatusInbox && status != BVTask::StatusActionable
        && status != BVTask::StatusInProgress)
        return -1;
    if (project_ && task.projectRef() != project_->oid())
        return -1;
    // Tested before the due date, so an Inbox task that is due today still belongs to Inbox.
    if (status == BVTask::StatusInbox)
        return Inbox;
    if (!task.due().isValid())
        return Next;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // The limits are tested from the latest to the earliest, and both comparisons are strict. A
    // task due exactly at the end of tomorrow stays in Tomorrow, and one due yesterday passes
    // neither test and ends in Today.
    if (task.due() > EXDateFactory::endOfTomorrow(calendar))
        return Due;
    if (task.due() > EXDateFactory::endOfToday(calendar))
        return Tomorrow;
    return Today;
}

QDateTime BVOrganizeTasksOverviewModel::defaultDueForIndexPath(const BVIndexPath& path)
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    switch (path.section()) {
    case Today:
        return EXDateFactory::today(calendar);
    case Tomorrow:
        return EXDateFactory::tomorrow(calendar);
    case Due:
        // Row 3 takes the due date of row 2, so the new task fits the date order where it was
        // opened. Row 0, a missing list or a row above without a stored task falls through to the
        // day after tomorrow.
        if (path.row() > 0)
            if (BVTaskList* list = dueTasksAfterTomorrow())
                if (auto above = list->taskAtIndex(path.row() - 1); above && above->oid() != 0)
                    return above->due();
        return EXDateFactory::dayAfterTomorrow(calendar);
    default:
        return QDateTime();
    }
}

std::optional<BVIndexPath> BVOrganizeTasksOverviewModel::indexPathForAppendPositionInSection(
    int64_t section) const
{
    if (countSections() == 0)
        return std::nullopt;
    // Any section out of range becomes the last one, not just -1. With all five columns loaded
    // that is Next, so the project grouping below applies to it too.
    if (section < 0 || section >= countSections())
        section = countSections() - 1;
    BVTaskList* list = taskListForSection(section);
    const int64_t end = list->count();
    if (section != Next || project_)
        return BVIndexPath(section, end);

    // The undated tasks of the Miscellaneous project lead their group: a new next task joins
    // them, before the projects that sort after it.
    const std::vector<int64_t>& ids = list->taskIds();
    // Finds the row in three steps: load the project of each listed task, look for the last
    // Miscellaneous row, and failing that for the first project with a higher sequence.
    const int64_t miscellaneous = BVObjectManager::projectMiscellaneousId();
    std::vector<int64_t> known;
    known.reserve(ids.size());
    // Id 0 marks an inline-insert placeholder, which has no task to load. projectAt later answers
    // -1 for it, as for any id whose task was not found.
    for (int64_t id : ids)
        if (id != 0)
            known.push_back(id);
    std::unordered_map<int64_t, int64_t> projectOfTask;
    for (const auto& task : BVObjectManager::tasksWithIds(known))
        projectOfTask.emplace(task->oid(), task->projectRef());
    auto projectAt = [&](size_t row) {
        const auto found = projectOfTask.find(ids[row]);
        return found == projectOfTask.end() ? int64_t(-1) : found->second;
    };
    // Counts down so that the first hit is the last Miscellaneous row; the result is the row after
    // it. With two Miscellaneous tasks in rows 0 and 1, the new one goes to row 2. The test runs
    // before the decrement, so an empty list skips the loop.
    for (size_t row = ids.size(); row-- > 0;)
        if (projectAt(row) == miscellaneous)
            return BVIndexPath(section, int64_t(row) + 1);

    const auto misc = BVObjectManager::projectWithId(miscellaneous);
    const int64_t miscSequence = misc ? misc->sequence() : 0;
    // -2 differs from real project ids and from the -1 of unknown rows, so the first known project
    // is always looked up. Later rows of the same run are skipped, which saves a project lookup
    // per task.
    int64_t previousProject = -2;
    for (size_t row = 0; row < ids.size(); ++row) {
        const int64_t projectId = projectAt(row);
        if (projectId == previousProject || projectId < 0)
            continue;
        previousProject = projectId;
        const auto project = BVObjectManager::projectWithId(projectId);
        // If Miscellaneous has sequence 3 and the rows belong to projects with sequences 1, 1 and
        // 5, the new task goes to row 2.
        if (project && project->sequence() > miscSequence)
            return BVIndexPath(section, int64_t(row));
    }
    return BVIndexPath(section, end);
}

std::shared_ptr<BVTask> BVOrganizeTasksOverviewModel::createTaskForIndexPath(
    const BVIndexPath& path)
{
    auto task = BVTasksOverviewModel::createTaskForIndexPath(path);
    if (!task)
        return nullptr;
    if (project_)
        task->setProjectRef(project_->oid());
    // Also overwrites the due date with an invalid one in Inbox and Next. Next depends on that,
    // since targetSectionForTask sends a dated open task to one of the due columns.
    task->setDue(defaultDueForIndexPath(path));
    if (path.section() == Inbox)
        task->setStatus(BVTask::StatusInbox);
    return task;
}
