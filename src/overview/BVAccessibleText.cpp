/*
 * Builds spoken descriptions by joining localised fragments with ", ". A task row collects its
 * parts in a fixed order, leaving out those that do not apply, while day() formats its date and
 * leaves the rest to group(). taskCount() supplies a count that leaves placeholder rows out. No
 * state is kept between calls.
 */
#include "overview/BVAccessibleText.h"

#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "overview/BVDateFormatter.h"
#include "overview/BVTasksOverviewModel.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXLocalizable.h"

#include <QStringList>

namespace {

QString text(const char* key)
{
    return EXLocalizable::localize(QLatin1String(key));
}

QString dueText(const QDateTime& due, const EXCalendar& calendar)
{
    // Positive for a later day: due tomorrow gives 1, yesterday -1. Another distance, such as 2 or
    // -3, is spoken as a date.
    const int64_t days = EXDateFactory::daysFromDate(calendar, EXCalendar::now(), due);
    if (days == 0)
        return text("AccessibleDueToday");
    if (days == 1)
        return text("AccessibleDueTomorrow");
    if (days == -1)
        return text("AccessibleDueYesterday");
    return text("AccessibleDueOn").arg(BVDateFormatter(BVDateFormatter::Long).stringFromDate(due));
}

} // namespace

QString BVAccessibleText::taskRow(const BVTask& task, const EXCalendar& calendar)
{
    QStringList parts {task.name().isEmpty() ? text("AccessibleUntitledTask") : task.name()};
    if (task.due().isValid())
        parts << dueText(task.due(), calendar);
    // The number completes the text key, so priority 2 looks up "AccessiblePriority2"; a value
    // outside 0 to 4 is not spoken.
    if (task.priority() >= 0 && task.priority() <= 4)
        parts << EXLocalizable::localize(QStringLiteral("AccessiblePriority")
                                         + QString::number(task.priority()));
    if (task.flagged())
        parts << text("AccessibleFlagged");
    parts << (task.status() == BVTask::StatusCompleted   ? text("AccessibleDone")
              : task.status() == BVTask::StatusCancelled ? text("AccessibleCancelled")
                                                         : text("AccessibleNotDone"));
    // A fragment that came back empty would otherwise be heard as two separators in a row.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

QString BVAccessibleText::toolRow(const QString& label, int64_t count)
{
    // Unlike group(), no "no tasks" is added for zero.
    if (count < 1)
        return label;
    const QString tasks
        = count == 1 ? text("AccessibleOneTask") : text("AccessibleTasks").arg(count);
    return label + QStringLiteral(", ") + tasks;
}

QString BVAccessibleText::group(const QString& label, int64_t count)
{
    const QString tasks = count < 1   ? text("AccessibleNoTasks")
                          : count == 1 ? text("AccessibleOneTask")
                                       : text("AccessibleTasks").arg(count);
    // Without a label the count stands alone, with no leading comma.
    return label.isEmpty() ? tasks : label + QStringLiteral(", ") + tasks;
}

QString BVAccessibleText::day(const QDateTime& date, int64_t count)
{
    return group(BVDateFormatter(BVDateFormatter::Full).stringFromDate(date), count);
}

int64_t BVAccessibleText::taskCount(const BVTasksOverviewModel& model, int64_t section)
{
    const BVTaskList* list = model.taskListForSection(section);
    if (!list)
        return 0;
    int64_t count = list->count();
    // The bound is the list's own count, since `count` shrinks on the way: 3 rows with one
    // placeholder give 2.
    for (int64_t row = 0; row < list->count(); ++row)
        if (model.taskAtIndexPathIsPlaceholder(BVIndexPath(section, row)))
            --count;
    return count;
}
