/*
 * Reduces moments to days and builds new moments at a chosen clock time on those days. The usual
 * path splits a moment into calendar fields, keeps year, month and day, sets the clock fields and
 * lets the calendar build the result, so the calendar passed in decides which day a moment belongs
 * to. The bounds around today start from today() at 08:00, shift by calendar days where needed,
 * and only then move to the start or end of the day reached. No state is kept between calls.
 */
#include "values/EXDateFactory.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace {

// The shared step behind the 08:00, start, end and merged moments: the day comes from `date`, the
// clock time from the arguments. For example, 17:45 on 5 March with 23, 59, 59 gives 23:59:59 on 5
// March, both read in the calendar's zone.
QDateTime atTimeOfDay(const QDateTime& date, const EXCalendar& calendar, int64_t hour,
                      int64_t minute, int64_t second)
{
    if (!date.isValid())
        return QDateTime();
    EXDateComponents c = EXDateFactory::standardizedComponentsFromDate(date, calendar);
    // Weekday and week of year also describe a day, so they are removed before building; year,
    // month and day alone then choose it.
    c.weekday.reset();
    c.weekOfYear.reset();
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    return calendar.dateFromComponents(c);
}

} // namespace

EXDateComponents EXDateFactory::standardizedComponentsFromDate(const QDateTime& date,
                                                               const EXCalendar& calendar)
{
    // The clock fields are left absent in the copy, so a caller must set them before it builds a
    // moment at a particular time of day.
    EXDateComponents all = calendar.components(date);
    EXDateComponents c;
    c.year = all.year;
    c.month = all.month;
    c.day = all.day;
    c.weekday = all.weekday;
    c.weekOfYear = all.weekOfYear;
    return c;
}

QDateTime EXDateFactory::standardizedDateFromComponents(EXDateComponents& components,
                                                        const EXCalendar& calendar)
{
    components.hour = 8;
    components.minute = 0;
    components.second = 0;
    return calendar.dateFromComponents(components);
}

QDateTime EXDateFactory::standardizeDate(const QDateTime& date, const EXCalendar& calendar)
{
    return atTimeOfDay(date, calendar, 8, 0, 0);
}

QDateTime EXDateFactory::standardizedDateFromISODateOnlyString(const EXCalendar& calendar,
                                                               const QString& text)
{
    // ICU lets a literal at the very end of the pattern go missing; the "Z" belongs to the form.
    if (!text.endsWith(u'Z'))
        return QDateTime();
    // The text names a day, not a moment: read its fields in UTC, where no wall time is skipped,
    // and build 08:00 of that day in the calendar's own zone.
    UErrorCode status = U_ZERO_ERROR;
    // The quoted 'Z' is literal text in the pattern and is not read as a time zone; UTC comes from
    // the calendar created next.
    icu::SimpleDateFormat formatter(icu::UnicodeString(u"yyyy-MM-dd'Z'"), icu::Locale("en_US"),
                                    status);
    icu::GregorianCalendar fields(*icu::TimeZone::getGMT(), icu::Locale("en_US"), status);
    if (U_FAILURE(status))
        return QDateTime();
    // The formatter gets its own copy of the calendar, while parse() below writes into `fields`.
    // That is why strictness is set on both objects.
    formatter.setCalendar(fields);
    formatter.setLenient(false);
    fields.setLenient(false);
    // A new ICU calendar holds the current time. Clearing it leaves only what the text supplies,
    // so no present clock field mixes with the parsed day.
    fields.clear();

    const icu::UnicodeString source(reinterpret_cast<const UChar*>(text.utf16()),
                                    int32_t(text.size()));
    icu::ParsePosition position(0);
    formatter.parse(source, fields, position);
    // parse() may stop before the end without an error, so the index must also reach the full
    // length; otherwise text after the date would be accepted.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return QDateTime();
    fields.getTime(status); // validates the fields, refusing a 13th month or a 30 February
    if (U_FAILURE(status))
        return QDateTime();
    EXDateComponents c;
    c.year = fields.get(UCAL_EXTENDED_YEAR, status);
    // ICU counts months from 0, while EXDateComponents counts from 1: "2024-03-05Z" is held as
    // month 2 and stored as 3.
    c.month = fields.get(UCAL_MONTH, status) + 1;
    c.day = fields.get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return QDateTime();
    return standardizedDateFromComponents(c, calendar);
}

QDateTime EXDateFactory::startOfDate(const QDateTime& date, const EXCalendar& calendar)
{
    return atTimeOfDay(date, calendar, 0, 0, 0);
}

QDateTime EXDateFactory::endOfDate(const QDateTime& date, const EXCalendar& calendar)
{
    // The bound is the last whole second of the day, built as a clock time and not as the start
    // plus a fixed length, so days of 23 or 25 hours need no special case.
    return atTimeOfDay(date, calendar, 23, 59, 59);
}

QDateTime EXDateFactory::mergeDate(const QDateTime& date, const QDateTime& time,
                                   const EXCalendar& calendar)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // The calendar must fill hour, minute and second for a valid time, because they are
    // dereferenced without a test. Both moments are read in the same calendar.
    const EXDateComponents clock = calendar.components(time);
    return atTimeOfDay(date, calendar, *clock.hour, *clock.minute, *clock.second);
}

QDateTime EXDateFactory::today(const EXCalendar& calendar)
{
    // now() is read afresh at each call, so a result held past midnight still names the earlier
    // day.
    return standardizeDate(EXCalendar::now(), calendar);
}

QDateTime EXDateFactory::startOfToday(const EXCalendar& calendar)
{
    return startOfDate(today(calendar), calendar);
}

QDateTime EXDateFactory::endOfToday(const EXCalendar& calendar)
{
    return endOfDate(today(calendar), calendar);
}

QDateTime EXDateFactory::tomorrow(const EXCalendar& calendar)
{
    return dateByAddingDays(calendar, 1, today(calendar));
}

QDateTime EXDateFactory::startOfTomorrow(const EXCalendar& calendar)
{
    return startOfDate(tomorrow(calendar), calendar);
}

QDateTime EXDateFactory::endOfTomorrow(const EXCalendar& calendar)
{
    // Shifting first and moving to the bound second keeps the result on the clock time 23:59:59 of
    // the day reached.
    return endOfDate(tomorrow(calendar), calendar);
}

QDateTime EXDateFactory::dayAfterTomorrow(const EXCalendar& calendar)
{
    return dateByAddingDays(calendar, 2, today(calendar));
}

QDateTime EXDateFactory::startOfDayAfterTomorrow(const EXCalendar& calendar)
{
    return startOfDate(dayAfterTomorrow(calendar), calendar);
}

QDateTime EXDateFactory::endOfYesterday(const EXCalendar& calendar)
{
    return endOfDate(dateByAddingDays(calendar, -1, today(calendar)), calendar);
}

QDateTime EXDateFactory::endOfNextDays(int64_t days, const EXCalendar& calendar)
{
    return endOfDate(dateByAddingDays(calendar, days, today(calendar)), calendar);
}

QDateTime EXDateFactory::dateByAddingDays(const EXCalendar& calendar, int64_t days,
                                          const QDateTime& date)
{
    EXDateComponents c;
    // Day is the only field present, so the calendar adds nothing else; a negative count goes
    // back.
    c.day = days;
    return calendar.dateByAddingComponents(c, date);
}

QDateTime EXDateFactory::dateByAddingWeeks(const EXCalendar& calendar, int64_t weeks,
                                           const QDateTime& date)
{
    return dateByAddingDays(calendar, 7 * weeks, date);
}

int64_t EXDateFactory::daysFromDate(const EXCalendar& calendar, const QDateTime& from,
                                    const QDateTime& to)
{
    if (!from.isValid() || !to.isValid())
        return 0;
    // Both dates are moved to 08:00 first, so their times of day do not affect the count. From
    // 23:00 on one day to 01:00 on the next is 1, although only two hours pass; a `to` on an
    // earlier day gives a negative count.
    return calendar.ordinalityOfDay(standardizeDate(to, calendar))
        - calendar.ordinalityOfDay(standardizeDate(from, calendar));
}

bool EXDateFactory::isToday(const EXCalendar& calendar, const QDateTime& date)
{
    if (!date.isValid())
        return false;
    const EXDateComponents day = calendar.components(date);
    const EXDateComponents now = calendar.components(EXCalendar::now());
    // Year, month and day must all agree, since the day number alone recurs in other months.
    return day.day == now.day && day.month == now.month && day.year == now.year;
}

bool EXDateFactory::isTomorrow(const EXCalendar& calendar, const QDateTime& date)
{
    return date.isValid() && daysFromDate(calendar, EXCalendar::now(), date) == 1;
}

int64_t EXDateFactory::daysFromFirstWeekdayToDate(const EXCalendar& calendar,
                                                  const QDateTime& date)
{
    const EXDateComponents c = calendar.components(date);
    if (!c.weekday)
        return 0;
    const int64_t first = calendar.firstWeekday();
    int64_t weekday = *c.weekday;
    int64_t days = 0;
    // Steps back one weekday at a time, wrapping from 1 to 7, until the first weekday is met. With
    // Monday (2) first, Wednesday (4) goes 4, 3, 2 and gives 2, while Sunday (1) wraps through 7
    // and gives 6. The limit of 7 ends the loop even if `first` is never met, and the remainder
    // then makes the answer 0.
    while (weekday != first && days < 7) {
        weekday = weekday == 1 ? 7 : weekday - 1;
        ++days;
    }
    return days % 7;
}
