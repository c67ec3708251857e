// BVCalendarTasksOverviewModel: the month grid and the tasks of its days.
#include "overview/BVCalendarTasksOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

#include <tuple>
#include <unordered_map>
#include <utility>

namespace {

// Lays out a month as whole weeks with one task list per day, and works out which day a section, a
// date or a new task belongs to. year_ and month_ choose the month; reloadTaskLists derives
// startDate_, weekCount_ and firstDayOfMonthOffset_ from them through gridOfMonth, and the other
// methods rely on these values until the next reload. A change of month or project therefore needs
// a reload to take effect, as the three month steps do themselves. A year_ of 0 means that no
// month has been chosen yet.
QDateTime firstDayOfMonth(int64_t year, int64_t month)
{
    EXDateComponents components;
    components.year = year;
    components.month = month;
    components.day = 1;
    return EXDateFactory::standardizedDateFromComponents(components,
                                                         EXCalendar::currentCalendar());
}

// The whole weeks that show a month, and the due times their tasks lie between.
struct MonthGrid {
    QDateTime start; // the first day shown
    int64_t daysBeforeFirst = 0;
    int64_t weeks = 0;
    QDateTime from; // the day before the first shown
    QDateTime to;   // the day after the last shown
};

MonthGrid gridOfMonth(int64_t year, int64_t month)
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const QDateTime first = firstDayOfMonth(year, month);
    MonthGrid grid;
    grid.daysBeforeFirst = EXDateFactory::daysFromFirstWeekdayToDate(calendar, first);
    grid.start = EXDateFactory::dateByAddingDays(calendar, -grid.daysBeforeFirst, first);
    const int64_t days = calendar.numberOfDaysInMonth(first);
    // Adding 6 rounds up to whole weeks. 31 days with 6 before them give 43 / 7 = 6 weeks; 28 days
    // with none before them give 34 / 7 = 4.
    grid.weeks = (days + grid.daysBeforeFirst + 6) / 7;
    grid.from = EXDateFactory::dateByAddingDays(calendar, -1, grid.start);
    // Counting full weeks from the start lands one day past the grid: 5 weeks lead to day 35,
    // while the last section is 34.
    grid.to = EXDateFactory::dateByAddingWeeks(calendar, grid.weeks, grid.start);
    return grid;
}

// This month's year and month.
std::pair<int64_t, int64_t> monthOfNow()
{
    const EXDateComponents now = EXCalendar::currentCalendar().components(EXCalendar::now());
    // The fallbacks avoid the year 0, which reloadTaskLists takes as no month chosen.
    return {now.year.value_or(1970), now.month.value_or(1)};
}

} // namespace

void BVCalendarTasksOverviewModel::readThisMonthAhead()
{
    const auto [year, month] = monthOfNow();
    // These are the bounds reloadTaskLists uses for the current month, so the tasks read ahead
    // match its first query without a project.
    const MonthGrid grid = gridOfMonth(year, month);
    BVObjectManager::listMyDueTasksFromInBackground(grid.from, grid.to);
}

QDateTime BVCalendarTasksOverviewModel::firstOfMonth() const
{
    return firstDayOfMonth(year_, month_);
}

QDateTime BVCalendarTasksOverviewModel::dayOfSection(int64_t section) const
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // The section is not checked: -1 gives the day before the grid, and a number past the end
    // gives a later day.
    return EXDateFactory::standardizeDate(
        EXDateFactory::dateByAddingDays(calendar, section, startDate_), calendar);
}

QString BVCalendarTasksOverviewModel::title()
{
    // Before the first reload there is no month to name.
    if (year_ == 0)
        return QString();
    const QString month = EXCalendar::currentCalendar().stringFromDate(firstOfMonth(),
                                                                       QStringLiteral("MMMM"));
    const QString title = QStringLiteral("%1 %2").arg(month).arg(year_);
    if (!project_)
        return title;
    // With a project called Garden the result reads like "May 2031 - Garden".
    return QStringLiteral("%1 - %2").arg(title, EXLocalizable::localizeName(project_->name()));
}

bool BVCalendarTasksOverviewModel::reloadTaskLists()
{
    removeAllObjectLists();
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // Only the first reload picks the current month; later ones keep the month that was stepped to
    // or set.
    if (year_ == 0)
        std::tie(year_, month_) = monthOfNow();
    const MonthGrid grid = gridOfMonth(year_, month_);
    firstDayOfMonthOffset_ = grid.daysBeforeFirst;
    startDate_ = grid.start;
    weekCount_ = grid.weeks;

    const int64_t sections = weekCount_ * 7;
    std::vector<std::shared_ptr<BVTaskList>> lists;
    lists.reserve(size_t(sections));
    // Days without tasks get a list too, so a section number is the number of days from
    // startDate_. dayOfSection, sectionForToday and targetSectionForTask depend on that.
    for (int64_t k = 0; k < sections; ++k) {
        auto list = std::make_shared<BVTaskList>();
        const EXDateComponents day
            = calendar.components(EXDateFactory::dateByAddingDays(calendar, k, startDate_));
        list->setTitle(QString::number(day.day.value_or(0)));
        list->setSortOrder(BVTaskList::DueDate);
        lists.push_back(list);
    }

    const BVTaskList found = project_
        ? BVObjectManager::dueTasksFrom(grid.from, grid.to, project_->oid())
        : BVObjectManager::myDueTasksFrom(grid.from, grid.to);
    // The tasks come ordered by due date: one pass moves a cursor over the days.
    const std::vector<int64_t>& ids = found.taskIds();
    std::unordered_map<int64_t, QDateTime> dues;
    dues.reserve(ids.size());
    std::vector<std::shared_ptr<BVTask>> tasks = BVObjectManager::tasksWithIds(ids);
    // This has to run before the tasks are moved away below. Null entries stay out of the map, so
    // the pass over the ids skips them.
    for (const auto& task : tasks)
        if (task)
            dues.emplace(task->oid(), task->due());
    // The day rows show these same tasks: they take them rather than load them again.
    BVObjectManager::keepTasksForRows(std::move(tasks));
    int64_t section = 0;
    // The limit is the last moment of the cursor's day, and a task due exactly then still belongs
    // to that day.
    QDateTime limit = EXDateFactory::endOfDate(startDate_, calendar);
    for (int64_t id : ids) {
        const auto due = dues.find(id);
        if (due == dues.end() || !due->second.isValid())
            continue;
        // A loop rather than a single step, because days may be empty. From section 0, a task due
        // on the third grid day advances the cursor twice, to section 2.
        while (section < sections && due->second > limit) {
            ++section;
            limit = EXDateFactory::endOfDate(
                EXDateFactory::dateByAddingDays(calendar, section, startDate_), calendar);
        }
        // The query reaches past the last day shown. As the ids are ordered by due date, those
        // that follow cannot fit either.
        if (section >= sections)
            break;
        lists[size_t(section)]->addTaskId(id);
    }
    // The lists are added in day order, which makes list k section k.
    for (auto& list : lists)
        addObjectList(std::move(list));
    return true;
}

bool BVCalendarTasksOverviewModel::reloadDataForPreviousMonth()
{
    // January wraps to December of the year before: 1/2031 becomes 12/2030.
    if (month_ <= 1) {
        month_ = 12;
        --year_;
    } else {
        --month_;
    }
    // An open new row belongs to a day of the old month, and its section would mean another date
    // in the new grid.
    return reloadDataDroppingPlaceholder();
}

bool BVCalendarTasksOverviewModel::reloadDataForNextMonth()
{
    // December wraps the other way: 12/2030 becomes 1/2031.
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
    // Within the shown month the section follows from the day number: with 3 days before the 1st,
    // the 13th is section 3 + 13 - 1 = 15.
    if (components.year == year_ && components.month == month_)
        return firstDayOfMonthOffset_ + components.day.value_or(1) - 1;
    // Today can also be among the days of a neighbouring month that fill up the first or last
    // week. In a grid of 5 weeks, distances 0 to 34 are accepted.
    const int64_t days = EXDateFactory::daysFromDate(calendar, startDate_, today);
    return days >= 0 && days < weekCount_ * 7 ? days : -1;
}

QDateTime BVCalendarTasksOverviewModel::defaultDueForIndexPath(const BVIndexPath& path)
{
    // The invalid date tells callers that there is no grid yet: a drag then changes nothing, and a
    // new task falls back to today.
    if (!startDate_.isValid())
        return QDateTime();
    return dayOfSection(path.section());
}

std::optional<BVIndexPath> BVCalendarTasksOverviewModel::indexPathForAppendPositionInSection(
    int64_t section) const
{
    // Once this is passed, the last section exists, so the fallback below ends on a valid list.
    if (countSections() == 0)
        return std::nullopt;
    if (section < 0 || section >= countSections()) {
        section = sectionForToday();
        if (section < 0)
            section = countSections() - 1;
    }
    // The row is one past the last task, which is 0 on an empty day.
    return BVIndexPath(section, objectListForSection(section)->count());
}

std::shared_ptr<BVTask> BVCalendarTasksOverviewModel::createTaskForIndexPath(
    const BVIndexPath& path)
{
    auto task = BVTasksOverviewModel::createTaskForIndexPath(path);
    if (!task)
        return nullptr;
    // Without the project, targetSectionForTask would refuse the new task while the filter is on.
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
    // Whole days are compared, because startDate_ carries a time of day: a task due on the first
    // day before that time would otherwise count as outside.
    if (task.due() < EXDateFactory::startOfDate(startDate_, calendar)
        || task.due() > EXDateFactory::endOfDate(dayOfSection(sections - 1), calendar))
        return -1;
    if (project_ && task.projectRef() != project_->oid())
        return -1;
    // The checks above keep the distance inside the grid, so it can serve directly as the section
    // number.
    return EXDateFactory::daysFromDate(calendar, startDate_, task.due());
}
