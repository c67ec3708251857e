/*
 * Checks how EXDateFactory names days and counts them, against dates written out by hand in local
 * wall time. Where a test needs its own zone and locale it sets them first, then takes the current
 * calendar, and builds expected values with local(), which depends on the zone in force. PinnedNow
 * holds the clock where "today" matters. Many dates sit at clock changes, since days of 23 or 25
 * hours expose arithmetic done in seconds.
 */
#include "PinnedNow.h"
#include "ZoneAndLocale.h"

#include "values/EXDateFactory.h"

#include <gtest/gtest.h>

namespace {

// Gives the instant at which the wall clock in the current zone shows this time, so call it only
// after the zone is set. 08:00 on 2015-07-04 is 12:00 UTC in New York but 23:00 UTC on the 3rd in
// Tokyo.
QDateTime local(int y, int m, int day, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, day), QTime(h, min, s), Qt::LocalTime).toUTC();
}

} // namespace

TEST(DateFactory, NamedDaysComeFromOneStandardisedToday)
{
    for (const char* zone : {"America/New_York", "Europe/Berlin", "Asia/Tokyo"}) {
        const ZoneAndLocale setting(zone, "en_US");
        const EXCalendar calendar = EXCalendar::currentCalendar();
        // 2015-03-07 is the day before New York's change, 2015-03-28 the day before Berlin's.
        for (const QDate day : {QDate(2015, 3, 7), QDate(2015, 3, 28), QDate(2015, 7, 4)}) {
            const int y = day.year(), m = day.month(), dd = day.day();
            QDateTime atHalfPastMidnight, atHalfPastEleven;
            {
                // The block ends this pin before the next one is made. In Tokyo half past midnight
                // is 15:30 UTC of the previous day, which catches a "today" taken from the UTC
                // date.
                const PinnedNow now(local(y, m, dd, 0, 30));
                atHalfPastMidnight = EXDateFactory::today(calendar);
            }
            const PinnedNow now(local(y, m, dd, 23, 30));
            atHalfPastEleven = EXDateFactory::today(calendar);
            EXPECT_EQ(atHalfPastMidnight, atHalfPastEleven) << zone;
            EXPECT_EQ(atHalfPastEleven, local(y, m, dd, 8)) << zone;

            const QDate next = day.addDays(1), after = day.addDays(2), before = day.addDays(-1);
            EXPECT_EQ(EXDateFactory::startOfToday(calendar), local(y, m, dd)) << zone;
            EXPECT_EQ(EXDateFactory::endOfToday(calendar), local(y, m, dd, 23, 59, 59)) << zone;
            // Tomorrow is 08:00 even when the clock changes overnight.
            EXPECT_EQ(EXDateFactory::tomorrow(calendar),
                      local(next.year(), next.month(), next.day(), 8))
                << zone << " " << qPrintable(day.toString());
            EXPECT_EQ(EXDateFactory::startOfTomorrow(calendar),
                      local(next.year(), next.month(), next.day()));
            EXPECT_EQ(EXDateFactory::endOfTomorrow(calendar),
                      local(next.year(), next.month(), next.day(), 23, 59, 59));
            EXPECT_EQ(EXDateFactory::dayAfterTomorrow(calendar),
                      local(after.year(), after.month(), after.day(), 8));
            EXPECT_EQ(EXDateFactory::startOfDayAfterTomorrow(calendar),
                      local(after.year(), after.month(), after.day()));
            EXPECT_EQ(EXDateFactory::endOfYesterday(calendar),
                      local(before.year(), before.month(), before.day(), 23, 59, 59));
            // The count starts at today: 0 ends with today itself, 2 with the day after tomorrow.
            EXPECT_EQ(EXDateFactory::endOfNextDays(0, calendar),
                      EXDateFactory::endOfToday(calendar));
            EXPECT_EQ(EXDateFactory::endOfNextDays(2, calendar),
                      local(after.year(), after.month(), after.day(), 23, 59, 59));

            EXPECT_TRUE(EXDateFactory::isToday(calendar, EXDateFactory::startOfToday(calendar)));
            EXPECT_FALSE(EXDateFactory::isToday(calendar, EXDateFactory::tomorrow(calendar)));
            EXPECT_TRUE(EXDateFactory::isTomorrow(calendar, EXDateFactory::tomorrow(calendar)));
            EXPECT_TRUE(
                EXDateFactory::isTomorrow(calendar, EXDateFactory::endOfTomorrow(calendar)));
            // Tomorrow is a whole local day: 23:59:59 still belongs to it, the midnight one second
            // later does not.
            EXPECT_FALSE(EXDateFactory::isTomorrow(
                calendar, EXDateFactory::startOfDayAfterTomorrow(calendar)));
            EXPECT_FALSE(EXDateFactory::isTomorrow(calendar, EXDateFactory::today(calendar)));
            EXPECT_FALSE(EXDateFactory::isTomorrow(calendar, QDateTime()));
        }
    }
}

TEST(DateFactory, DayArithmeticKeepsTheClockTimeAndCountsWholeDays)
{
    const ZoneAndLocale setting("America/New_York", "en_US");
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // 2015-03-08 has 23 hours in New York.
    const QDateTime saturday = local(2015, 3, 7, 10, 15);
    EXPECT_EQ(EXDateFactory::dateByAddingDays(calendar, 1, saturday), local(2015, 3, 8, 10, 15));
    // 10:15 is 15:15 UTC on Saturday but 14:15 UTC on Sunday, so keeping the clock time means
    // adding 23 hours.
    EXPECT_EQ(saturday.secsTo(EXDateFactory::dateByAddingDays(calendar, 1, saturday)), 23 * 3600);
    EXPECT_EQ(EXDateFactory::dateByAddingDays(calendar, -1, local(2015, 3, 9, 10, 15)),
              local(2015, 3, 8, 10, 15));
    EXPECT_EQ(EXDateFactory::dateByAddingWeeks(calendar, 2, saturday), local(2015, 3, 21, 10, 15));
    EXPECT_EQ(EXDateFactory::dateByAddingWeeks(calendar, -1, saturday), local(2015, 2, 28, 10, 15));
    EXPECT_FALSE(EXDateFactory::dateByAddingDays(calendar, 1, QDateTime()).isValid());

    // The expected count is the difference of the local dates, not elapsed time. Two minutes
    // across midnight make 1 day, while 00:30 to 23:30 on 1 November, a full 24 hours because the
    // clocks go back, makes 0. The last row is 1 + 31 + 29 = 61, through a leap February.
    const struct {
        QDateTime from, to;
        int64_t days;
    } cases[] = {
        {local(2015, 7, 4, 23, 59), local(2015, 7, 5, 0, 1), 1},
        {local(2015, 7, 4, 0, 1), local(2015, 7, 4, 23, 59), 0},
        {local(2015, 7, 5, 0, 1), local(2015, 7, 4, 23, 59), -1},
        {local(2015, 3, 7, 23, 0), local(2015, 3, 9, 0, 30), 2},
        {local(2015, 11, 1, 0, 30), local(2015, 11, 1, 23, 30), 0},
        {local(2015, 12, 31, 12), local(2016, 3, 1, 12), 61},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EXDateFactory::daysFromDate(calendar, c.from, c.to), c.days)
            << qPrintable(c.from.toString(Qt::ISODate)) << " "
            << qPrintable(c.to.toString(Qt::ISODate));
    // A missing date gives 0, the same answer as two moments on one day, so callers that care must
    // check validity themselves.
    EXPECT_EQ(EXDateFactory::daysFromDate(calendar, QDateTime(), saturday), 0);
}

TEST(DateFactory, StandardisingStartsAndEndsAndMerging)
{
    const EXCalendar calendar = EXCalendar::currentCalendar(); // Europe/Berlin
    const QDateTime moment = local(2015, 3, 29, 4, 17, 9); // the day summer time starts
    EXPECT_EQ(EXDateFactory::standardizeDate(moment, calendar), local(2015, 3, 29, 8));
    EXPECT_EQ(EXDateFactory::startOfDate(moment, calendar), local(2015, 3, 29));
    EXPECT_EQ(EXDateFactory::endOfDate(moment, calendar), local(2015, 3, 29, 23, 59, 59));
    // The day comes from the first date and the clock time from the second. 17:45:30 is 16:45:30
    // UTC in January but 15:45:30 UTC on this summer-time day, so the fields are carried over, not
    // the offset.
    EXPECT_EQ(EXDateFactory::mergeDate(moment, local(2001, 1, 1, 17, 45, 30), calendar),
              local(2015, 3, 29, 17, 45, 30));
    EXPECT_FALSE(EXDateFactory::standardizeDate(QDateTime(), calendar).isValid());
    EXPECT_FALSE(EXDateFactory::mergeDate(moment, QDateTime(), calendar).isValid());

    EXDateComponents components = EXDateFactory::standardizedComponentsFromDate(moment, calendar);
    EXPECT_EQ(components.year, 2015);
    EXPECT_EQ(components.month, 3);
    EXPECT_EQ(components.day, 29);
    EXPECT_EQ(components.weekday, 1);
    // Weeks start on Sunday here: the week of 1 January began on 28 December, and 29 March is 13
    // weeks later, hence 14. Under German rules this Sunday would still be in week 13.
    EXPECT_EQ(components.weekOfYear, 14);
    EXPECT_EQ(components.hour, std::nullopt);
    EXPECT_EQ(EXDateFactory::standardizedDateFromComponents(components, calendar),
              local(2015, 3, 29, 8));
    EXPECT_EQ(components.hour, 8); // the caller's record is changed
    EXPECT_EQ(components.minute, 0);
}

TEST(DateFactory, DaysFromTheFirstWeekday)
{
    // 29 February 2016 is a Monday. It is day 0 of a German week but day 1 of an American one,
    // where the Sunday before it is day 0.
    const struct {
        const char* locale;
        int64_t monday, sunday, saturday;
    } cases[] = {{"de_DE", 0, 6, 5}, {"en_US", 1, 0, 6}};
    for (const auto& c : cases) {
        const ZoneAndLocale setting("Europe/Berlin", c.locale);
        const EXCalendar calendar = EXCalendar::currentCalendar();
        EXPECT_EQ(EXDateFactory::daysFromFirstWeekdayToDate(calendar, local(2016, 2, 29, 8)),
                  c.monday)
            << c.locale;
        EXPECT_EQ(EXDateFactory::daysFromFirstWeekdayToDate(calendar, local(2016, 2, 28, 8)),
                  c.sunday)
            << c.locale;
        EXPECT_EQ(EXDateFactory::daysFromFirstWeekdayToDate(calendar, local(2016, 2, 27, 8)),
                  c.saturday)
            << c.locale;
    }
}

TEST(DateFactory, ReadsTheISODateOnlyFormInTheCalendarsZone)
{
    for (const char* zone : {"America/New_York", "Europe/Berlin", "America/Sao_Paulo"}) {
        const ZoneAndLocale setting(zone, "de_DE");
        const EXCalendar calendar = EXCalendar::currentCalendar();
        // The trailing Z is required, yet the day is read in the calendar's zone. Read as midnight
        // UTC, this text would fall on 3 July in New York.
        EXPECT_EQ(EXDateFactory::standardizedDateFromISODateOnlyString(calendar, "2015-07-04Z"),
                  local(2015, 7, 4, 8))
            << zone;
        // São Paulo's 2018-11-04 has no midnight; the day still reads, and still starts.
        const QDateTime noMidnight =
            EXDateFactory::standardizedDateFromISODateOnlyString(calendar, "2018-11-04Z");
        EXPECT_EQ(noMidnight, local(2018, 11, 4, 8)) << zone;
        // In São Paulo this day begins at 01:00, so the start is not compared with a fixed time.
        // It must lie on the 4th, and one second earlier on the 3rd.
        const QDateTime start = EXDateFactory::startOfDate(noMidnight, calendar);
        EXPECT_TRUE(start.isValid());
        EXPECT_EQ(calendar.dateOnlyForDate(start), EXDateOnly(2018, 11, 4)) << zone;
        EXPECT_EQ(calendar.dateOnlyForDate(start.addSecs(-1)), EXDateOnly(2018, 11, 3)) << zone;
        for (const char* text : {"2015-07-04", "2015-07-04Zx", "2015-13-04Z", "2015-02-30Z",
                                 "04.07.2015Z", "", "Z", "2015-07-04 Z"})
            EXPECT_FALSE(
                EXDateFactory::standardizedDateFromISODateOnlyString(calendar, text).isValid())
                << zone << " '" << text << "'";
    }
}
