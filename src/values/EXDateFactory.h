// EXDateFactory: the day-precision moments of the task lists. A day is standardised to 08:00:00
// local time; the start (00:00:00) and end (23:59:59) of a day bound day ranges.
#pragma once

#include "values/EXCalendar.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// Every operation works in the calendar it is given; "now" is EXCalendar::now(). An invalid
// QDateTime in gives an invalid QDateTime (or 0, or false) out.
class EXDateFactory {
public:
    EXDateFactory() = delete;

    // Year, month, day, weekday and week of year of the date.
    static EXDateComponents standardizedComponentsFromDate(const QDateTime& date,
                                                           const EXCalendar& calendar);
    // Sets hour 8, minute 0 and second 0 in `components` (the caller's record changes) and
    // answers the moment the calendar builds from it.
    static QDateTime standardizedDateFromComponents(EXDateComponents& components,
                                                    const EXCalendar& calendar);
    static QDateTime standardizeDate(const QDateTime& date, const EXCalendar& calendar);
    // "yyyy-MM-dd'Z'" (en_US, the calendar's time zone), the whole text, at 08:00:00; an invalid
    // QDateTime when the text does not match.
    static QDateTime standardizedDateFromISODateOnlyString(const EXCalendar& calendar,
                                                           const QString& text);
    static QDateTime startOfDate(const QDateTime& date, const EXCalendar& calendar);
    static QDateTime endOfDate(const QDateTime& date, const EXCalendar& calendar);
    // The day of `date` at the time of day of `time`.
    static QDateTime mergeDate(const QDateTime& date, const QDateTime& time,
                               const EXCalendar& calendar);

    static QDateTime today(const EXCalendar& calendar);
    static QDateTime startOfToday(const EXCalendar& calendar);
    static QDateTime endOfToday(const EXCalendar& calendar);
    static QDateTime tomorrow(const EXCalendar& calendar);
    static QDateTime startOfTomorrow(const EXCalendar& calendar);
    static QDateTime endOfTomorrow(const EXCalendar& calendar);
    static QDateTime dayAfterTomorrow(const EXCalendar& calendar);
    static QDateTime startOfDayAfterTomorrow(const EXCalendar& calendar);
    static QDateTime endOfYesterday(const EXCalendar& calendar);
    // The end of the day `days` days after today; 0 is the end of today.
    static QDateTime endOfNextDays(int64_t days, const EXCalendar& calendar);

    // Calendar days (n may be negative): the clock time stays across daylight-saving changes.
    static QDateTime dateByAddingDays(const EXCalendar& calendar, int64_t days,
                                      const QDateTime& date);
    static QDateTime dateByAddingWeeks(const EXCalendar& calendar, int64_t weeks,
                                       const QDateTime& date);
    // Calendar days between the two dates' days, whatever their times of day.
    static int64_t daysFromDate(const EXCalendar& calendar, const QDateTime& from,
                                const QDateTime& to);
    static bool isToday(const EXCalendar& calendar, const QDateTime& date);
    static bool isTomorrow(const EXCalendar& calendar, const QDateTime& date);
    // How many days the date's weekday lies after the calendar's first weekday (0..6).
    static int64_t daysFromFirstWeekdayToDate(const EXCalendar& calendar, const QDateTime& date);
};
