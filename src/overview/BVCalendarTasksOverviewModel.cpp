// BVCalendarTasksOverviewModel: the month grid and the tasks of its days.
#include "overview/BVCalendarTasksOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

#include <unordered_map>

QDateTime BVCalendarTasksOverviewModel::firstOfMonth() const
{
    EXDateComponents components;
    components.year = year_;
    components.month = month_;
    components.day = 1;
    return EXDateFactory::standardizedDateFromComponents(components,
                                                         EXCalendar::currentCalendar());
}

QDateTime BVCalendarTasksOverviewModel::dayOfSection(int64_t section) const
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    return EXDateFactory::standardizeDate(
        EXDateFactory::dateByAddingDays(calendar, section, startDate_), calendar);
}

QString BVCalendarTasksOverviewModel::title()
{
    if (year_ == 0)
        return QString();
    const QString month = EXCalendar::currentCalendar().stringFromDate(firstOfMonth(),
                                                                       QStringLiteral("MMMM"));
    const QString title = QStringLiteral("%1 %2").arg(month).arg(year_);
    if (!project_)
        return title;
    return QStringLiteral("%1 - %2").arg(title, EXLocalizable::localizeName(project_->name()));
}

bool BVCalendarTasksOverviewModel::reloadTaskLists()
{
    removeAllObjectLists();
    const EXCalendar calendar = EXCalendar::currentCalendar();
    if (year_ == 0) {
        const EXDateComponents now = calendar.components(EXCalendar::now());
        year_ = now.year.value_or(1970);
        month_ = now.month.value_or(1);
    }
    const QDateTime first = firstOfMonth();
    firstDayOfMonthOffset_ = EXDateFactory::daysFromFirstWeekdayToDate(calendar, first);
    startDate_ = EXDateFactory::dateByAddingDays(calendar, -firstDayOfMonthOffset_, first);
    const int64_t days = calendar.numberOfDaysInMonth(first);
    weekCount_ = (days + firstDayOfMonthOffset_ + 6) / 7;

    const int64_t sections = weekCount_ * 7;
    std::vector<std::shared_ptr<BVTaskList>> lists;
    lists.reserve(size_t(sections));
    for (int64_t k = 0; k < sections; ++k) {
        auto list = std::make_shared<BVTaskList>();
        const EXDateComponents day
            = calendar.components(EXDateFactory::dateByAddingDays(calendar, k, startDate_));
        list->setTitle(QString::number(day.day.value_or(0)));
        list->setSortOrder(BVTaskList::DueDate);
        lists.push_back(list);
    }

    const QDateTime from = EXDateFactory::dateByAddingDays(calendar, -1, startDate_);
    const QDateTime to = EXDateFactory::dateByAddingWeeks(calendar, weekCount_, startDate_);
    const BVTaskList found = project_ ? BVObjectManager::dueTasksFrom(from, to, project_->oid())
                                      : BVObjectManager::myDueTasksFrom(from, to);
    // The tasks come ordered by due date: one pass moves a cursor over the days.
    const std::vector<int64_t>& ids = found.taskIds();
    std::unordered_map<int64_t, QDateTime> dues;
    dues.reserve(ids.size());
    for (const auto& task : BVObjectManager::tasksWithIds(ids))
        dues.emplace(task->oid(), task->due());
    int64_t section = 0;
    QDateTime limit = EXDateFactory::endOfDate(startDate_, calendar);
    for (int64_t id : ids) {
        const auto due = dues.find(id);
        if (due == dues.end() || !due->second.isValid())
            continue;
        while (section < sections && due->second > limit) {
            ++section;
            limit = EXDateFactory::endOfDate(
                EXDateFactory::dateByAddingDays(calendar, section, startDate_), calendar);
        }
        if (section >= sections)
            break;
        lists[size_t(section)]->addTaskId(id);
    }
    for (auto& list : lists)
        addObjectList(std::move(list));
    return true;
}

bool BVCalendarTasksOverviewModel::reloadDataForPreviousMonth()
{
    if (month_ <= 1) {
        month_ = 12;
        --year_;
    } else {
        --month_;
    }
    return reloadDataDroppingPlaceholder();
}

bool BVCalendarTasksOverviewModel::reloadDataForNextMonth()
{
    if (month_ >= 12) {
        month_ = 1;
        ++year_;
    } else {
        ++month_;
    }
    return reloadDataDroppingPlaceholder();
}

bool BVCalendarTasksOverviewModel::reloadDataForThisMonth()
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const EXDateComponents today = calendar.components(EXDateFactory::today(calendar));
    year_ = today.year.value_or(1970);
    month_ = today.month.value_or(1);
    return reloadDataDroppingPlaceholder();
}

int64_t BVCalendarTasksOverviewModel::sectionForToday() const
{
    if (!startDate_.isValid())
        return -1;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const QDateTime today = EXDateFactory::today(calendar);
    const EXDateComponents components = calendar.components(today);
    if (components.year == year_ && components.month == month_)
        return firstDayOfMonthOffset_ + components.day.value_or(1) - 1;
    const int64_t days = EXDateFactory::daysFromDate(calendar, startDate_, today);
    return days >= 0 && days < weekCount_ * 7 ? days : -1;
}

QDateTime BVCalendarTasksOverviewModel::defaultDueForIndexPath(const BVIndexPath& path)
{
    if (!startDate_.isValid())
        return QDateTime();
    return dayOfSection(path.section());
}

std::optional<BVIndexPath> BVCalendarTasksOverviewModel::indexPathForAppendPositionInSection(
    int64_t section) const
{
    if (countSections() == 0)
        return std::nullopt;
    if (section < 0 || section >= countSections()) {
        section = sectionForToday();
        if (section < 0)
            section = countSections() - 1;
    }
    return BVIndexPath(section, objectListForSection(section)->count());
}

std::shared_ptr<BVTask> BVCalendarTasksOverviewModel::createTaskForIndexPath(
    const BVIndexPath& path)
{
    auto task = BVTasksOverviewModel::createTaskForIndexPath(path);
    if (!task)
        return nullptr;
    if (project_)
        task->setProjectRef(project_->oid());
    const QDateTime due = defaultDueForIndexPath(path);
    task->setDue(due.isValid() ? due : EXDateFactory::today(EXCalendar::currentCalendar()));
    return task;
}

int64_t BVCalendarTasksOverviewModel::targetSectionForTask(const BVTask& task)
{
    if (task.status() != BVTask::StatusActionable && task.status() != BVTask::StatusInProgress)
        return -1;
    if (!task.due().isValid() || !startDate_.isValid())
        return -1;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const int64_t sections = weekCount_ * 7;
    if (task.due() < EXDateFactory::startOfDate(startDate_, calendar)
        || task.due() > EXDateFactory::endOfDate(dayOfSection(sections - 1), calendar))
        return -1;
    if (project_ && task.projectRef() != project_->oid())
        return -1;
    return EXDateFactory::daysFromDate(calendar, startDate_, task.due());
}
