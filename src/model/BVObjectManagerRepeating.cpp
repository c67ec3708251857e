// BVObjectManager: the roll-over of completed repeating tasks to their next due date, by repeat
// code and by custom rule.
#include "model/BVObjectManager.h"

#include "core/Log.h"
#include "model/BVObjectManagerState.h"
#include "model/ETCustomRepeat.h"
#include "storage/EXBroker.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

using namespace BVObjectManagerState;

namespace {

enum Repeat : int64_t {
    RepeatEveryDay = 1,
    RepeatEveryWeek = 2,
    RepeatEveryTwoWeeks = 3,
    RepeatEveryMonth = 4,
    RepeatEveryTwoMonths = 5,
    RepeatEveryQuarter = 6,
    RepeatEveryYear = 7,
    RepeatCustom = 8,
};
enum Frequency : int64_t { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 3 };

// Dates past this year are refused: nothing the user meant, and beyond what peers store.
constexpr int64_t kLatestYear = 9999;
// Larger intervals could only give dates past kLatestYear; refusing them first keeps the
// arithmetic far from overflow.
constexpr int64_t kLargestInterval = 4000000;

bool isUsable(const QDateTime& date, const EXCalendar& calendar)
{
    return date.isValid() && calendar.components(date).year.value_or(kLatestYear + 1)
        <= kLatestYear;
}

QDateTime dateFromParts(const EXCalendar& calendar, int64_t year, int64_t month, int64_t day,
                        int64_t hour)
{
    EXDateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    c.minute = 0;
    c.second = 0;
    return calendar.dateFromComponents(c);
}

// The date a roll-over counts from: the due date, or for an undated task the day it was
// completed (today when that is unknown), at the standard 08:00.
QDateTime rollOverBase(const BVTask& task, const EXCalendar& calendar)
{
    if (task.due().isValid())
        return task.due();
    const QDateTime completed
        = task.statusChanged().isValid() ? task.statusChanged() : EXCalendar::now();
    return EXDateFactory::standardizeDate(completed, calendar);
}

QString logText(const QDateTime& date)
{
    return date.isValid()
        ? date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'"))
        : QStringLiteral("(null)");
}

// The next due date of repeat codes 1..7; invalid for any other code.
QDateTime nextFixedDueDate(int64_t repeat, const QDateTime& due, const EXCalendar& calendar)
{
    switch (repeat) {
    case RepeatEveryDay:
        return EXDateFactory::dateByAddingDays(calendar, 1, due);
    case RepeatEveryWeek:
        return EXDateFactory::dateByAddingWeeks(calendar, 1, due);
    case RepeatEveryTwoWeeks:
        return EXDateFactory::dateByAddingWeeks(calendar, 2, due);
    case RepeatEveryMonth:
    case RepeatEveryTwoMonths:
    case RepeatEveryQuarter:
    case RepeatEveryYear: {
        const EXDateComponents c = calendar.components(due);
        int64_t year = c.year.value_or(0);
        int64_t month = c.month.value_or(1);
        if (repeat == RepeatEveryYear) {
            ++year;
        } else {
            month += repeat - RepeatEveryMonth + 1;
            if (month > 12) {
                month -= 12;
                ++year;
            }
        }
        // A day the target month lacks carries into the next month (31 January gives 3 March).
        return dateFromParts(calendar, year, month, c.day.value_or(1), c.hour.value_or(0));
    }
    default:
        return QDateTime();
    }
}

// Weekly rule: the next weekday in the mask; crossing into a new week adds interval - 1 weeks.
QDateTime nextWeeklyDate(const QDateTime& due, int64_t interval, int64_t mask,
                         const EXCalendar& calendar)
{
    int64_t weekday = calendar.components(due).weekday.value_or(1);
    const int64_t firstWeekday = calendar.firstWeekday();
    bool crossed = false;
    for (int64_t days = 1; days <= 7; ++days) {
        weekday = EXCalendar::nextWeekday(weekday);
        if (weekday == firstWeekday)
            crossed = true;
        if (mask & (int64_t(1) << (weekday - 1))) {
            QDateTime next = EXDateFactory::dateByAddingDays(calendar, days, due);
            if (crossed && interval > 1)
                next = EXDateFactory::dateByAddingWeeks(calendar, interval - 1, next);
            return next;
        }
    }
    return QDateTime();
}

// Monthly rule: the next day in the mask later in the due date's month; else the first one of
// the month `interval` months on, or of the months after it when that month is too short.
QDateTime nextMonthlyDate(const QDateTime& due, int64_t interval, int64_t mask,
                          const EXCalendar& calendar)
{
    const EXDateComponents c = calendar.components(due);
    const int64_t year = c.year.value_or(0);
    const int64_t month = c.month.value_or(1);
    const int64_t hour = c.hour.value_or(0);
    auto firstDayInMask = [&](int64_t from, int64_t length) -> int64_t {
        for (int64_t day = from; day <= length; ++day)
            if (mask & (int64_t(1) << (day - 1)))
                return day;
        return 0;
    };
    if (const int64_t day
        = firstDayInMask(c.day.value_or(1) + 1, calendar.numberOfDaysInMonth(due)))
        return dateFromParts(calendar, year, month, day, hour);
    // One full year of months after the target month always holds a day of a valid mask.
    for (int64_t later = 0; later <= 12; ++later) {
        const int64_t index = (month - 1) + interval + later;
        const int64_t targetYear = year + index / 12;
        const int64_t targetMonth = index % 12 + 1;
        const QDateTime first = dateFromParts(calendar, targetYear, targetMonth, 1, 12);
        const int64_t length = calendar.numberOfDaysInMonth(first);
        if (const int64_t day = firstDayInMask(1, length))
            return dateFromParts(calendar, targetYear, targetMonth, day, hour);
    }
    return QDateTime();
}

// Yearly rule: the next month in the mask; crossing into the next year moves interval years on.
QDateTime nextYearlyDate(const QDateTime& due, int64_t interval, int64_t mask,
                         const EXCalendar& calendar)
{
    const EXDateComponents c = calendar.components(due);
    const int64_t month = c.month.value_or(1);
    for (int64_t step = 1; step <= 12; ++step) {
        const int64_t candidate = (month - 1 + step) % 12 + 1;
        if (mask & (int64_t(1) << (candidate - 1))) {
            const bool crossed = month + step > 12;
            const int64_t year = c.year.value_or(0) + (crossed ? interval : 0);
            return dateFromParts(calendar, year, candidate, c.day.value_or(1),
                                 c.hour.value_or(0));
        }
    }
    return QDateTime();
}

// Stores the rolled task and the occurrence's copy in one transaction: both or neither. An
// occurrence that already has its record (it came from a synced device that rolled the same
// task over first) gets no second one.
bool storeRollOver(BVTask& task, BVTask& copy)
{
    EXBroker& b = broker();
    if (!b.beginTransaction())
        return false;
    const auto recorded = BVTask::listOccurrenceRecords(b, copy.name(), copy.projectRef(),
                                                        copy.due());
    const bool needsRecord = !recorded || recorded->empty();
    // The nested writes log their own failures; an inner rollback undoes nothing by itself.
    if (!BVObjectManager::saveTask(task) || (needsRecord && !BVObjectManager::addTask(copy))) {
        b.rollbackTransaction();
        return false;
    }
    return b.commitTransaction();
}

} // namespace

bool BVObjectManager::updateCustomRepeatingTask(BVTask& task, const BVTask& archivingTask,
                                                const EXCalendar& calendar)
{
    (void)archivingTask;
    const int64_t frequency = task.repeatFrequency();
    const int64_t interval = task.repeatInterval();
    const int64_t mask = task.repeatOccurrences();
    const QDateTime due = rollOverBase(task, calendar);
    if (frequency < Daily || frequency > Yearly || interval > kLargestInterval)
        return false;
    const ETCustomRepeat rule(int16_t(frequency), interval, mask);

    QDateTime next;
    switch (frequency) {
    case Daily:
        if (rule.hasOccurrences())
            next = EXDateFactory::dateByAddingDays(calendar, interval, due);
        break;
    case Weekly:
        platform::log(QStringLiteral("   ==> CUSTOM weekly for due %1 occurences %2")
                          .arg(logText(due), QString::number(mask)));
        if (mask == 0)
            return false;
        if (!rule.hasOccurrences()) {
            platform::log(QStringLiteral(
                "ERROR: Wrong occurence bit mask for custom weekly repeating task"));
            return false;
        }
        next = nextWeeklyDate(due, interval, mask, calendar);
        break;
    case Monthly:
        platform::log(QStringLiteral("   ==> CUSTOM monthly for due %1 occurences %2")
                          .arg(logText(due), QString::number(mask)));
        if (rule.hasOccurrences())
            next = nextMonthlyDate(due, interval, mask, calendar);
        break;
    case Yearly:
        platform::log(QStringLiteral("   ==> CUSTOM yearly"));
        if (rule.hasOccurrences())
            next = nextYearlyDate(due, interval, mask, calendar);
        break;
    }
    if (!isUsable(next, calendar))
        return false;
    task.setDue(next);
    return true;
}

bool BVObjectManager::updateRepeatingTasks()
{
    platform::log(QStringLiteral("INFO: Updating repeating tasks..."));
    const EXCalendar calendar = EXCalendar::currentCalendar();
    bool rolled = false;
    const auto ids = BVTask::listRepeatingWithStatus(broker(), BVTask::StatusCompleted);
    for (int64_t oid : ids.value_or(BVTask::IdList())) {
        const auto task = taskWithId(oid);
        if (!task)
            continue;
        const auto copy = std::static_pointer_cast<BVTask>(task->copy());
        copy->setOid(0);
        copy->setMasterId(0); // a new record for synchronisation

        if (task->repeat() == RepeatCustom) {
            if (!updateCustomRepeatingTask(*task, *copy, calendar))
                continue;
        } else {
            const QDateTime next
                = nextFixedDueDate(task->repeat(), rollOverBase(*task, calendar), calendar);
            if (!isUsable(next, calendar))
                continue;
            task->setDue(next);
        }
        // Left on the old day the reminder would never ring again.
        task->keepReminderOnDueDay(calendar);
        task->setStatus(BVTask::StatusActionable);
        copy->setRepeat(0);
        if (storeRollOver(*task, *copy))
            rolled = true;
    }
    platform::log(QStringLiteral("INFO: All repeating tasks updated."));
    return rolled;
}
