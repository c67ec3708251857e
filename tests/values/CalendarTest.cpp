/*
 * Runs the calendar against tables of dates whose answers were worked out by hand, mostly once for
 * each of several time zones and locales. A table row goes into one calendar call, and the result
 * is compared with the row's expected value. The zone and locale are put in place first and the
 * calendar is taken after them, since both shape its answers. Some tests also fix the current
 * moment, which is shared by the whole process, and hand it back to the real clock when done. The
 * last test has calendars of different zones and week rules format the same moment in turn.
 */
#include "ZoneAndLocale.h"

#include "values/EXCalendar.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <memory>

namespace {

// Zones: two with daylight saving at 02:00, one without, and one whose spring change skipped
// midnight itself (São Paulo, 2018-11-04 00:00 -> 01:00).
const char* const kZones[] = {"America/New_York", "Europe/Berlin", "Asia/Tokyo",
                              "America/Sao_Paulo"};

// Passes the three fields on as given. The normalizing checks rely on that, since they hand in
// days that do not exist, such as 31 February and month 13.
EXDateOnly d(int64_t y, int64_t m, int64_t day)
{
    return EXDateOnly(y, m, day);
}

// Expects ISO text ending in Z, so the moment does not depend on the zone in force. Text that
// cannot be parsed would give an invalid QDateTime.
QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// Reads the fields on the wall clock of the zone in force at the call, so the zone must be set
// beforehand. In Berlin, 28 March 2015 10:00 becomes 09:00 UTC, and the same fields give another
// moment elsewhere.
QDateTime local(int y, int m, int day, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, day), QTime(h, min, s), Qt::LocalTime).toUTC();
}

} // namespace

TEST(Calendar, MonthEndsLeapYearsAndDayCountsInEveryZone)
{
    // Tells the loop below which adding method a row uses. A failure message prints it as a
    // number, so "op 2" means months.
    enum Op { Days, Weeks, Months, Years };
    // Adding months or years keeps the day number and falls back to the month's last day when it
    // is too large: 31 January 2015 plus one month is 28 February, and 30 November 2015 plus three
    // is 29 February 2016. The day rows step across clock changes, such as 7 to 9 March 2015 in
    // New York, and across the century years: 1900 has no 29 February, 2000 has one.
    const struct {
        Op op;
        EXDateOnly from;
        int64_t n;
        EXDateOnly expected;
    } sums[] = {
        {Months, d(2015, 1, 31), 1, d(2015, 2, 28)},  {Months, d(2016, 1, 31), 1, d(2016, 2, 29)},
        {Years, d(2016, 2, 29), 1, d(2017, 2, 28)},   {Months, d(2016, 3, 31), -1, d(2016, 2, 29)},
        {Months, d(2015, 8, 31), 1, d(2015, 9, 30)},  {Months, d(2015, 11, 30), 3, d(2016, 2, 29)},
        {Years, d(2016, 2, 29), 4, d(2020, 2, 29)},   {Years, d(2015, 6, 1), -16, d(1999, 6, 1)},
        {Days, d(2015, 12, 31), 1, d(2016, 1, 1)},    {Days, d(2016, 2, 28), 1, d(2016, 2, 29)},
        {Days, d(1900, 2, 28), 1, d(1900, 3, 1)},     {Days, d(2000, 2, 28), 1, d(2000, 2, 29)},
        {Days, d(2016, 3, 1), -1, d(2016, 2, 29)},    {Days, d(2015, 3, 7), 2, d(2015, 3, 9)},
        {Days, d(2015, 10, 24), 2, d(2015, 10, 26)},  {Days, d(2018, 11, 3), 1, d(2018, 11, 4)},
        {Days, d(2018, 11, 4), 1, d(2018, 11, 5)},    {Days, d(2018, 11, 5), -1, d(2018, 11, 4)},
        {Weeks, d(2015, 3, 28), 1, d(2015, 4, 4)},    {Weeks, d(2016, 1, 5), -2, d(2015, 12, 22)},
    };
    // The count is signed, from the first day to the second. From 7 to 9 March 2015 New York
    // passes only 47 hours, yet the answer must be 2, so dividing elapsed hours by 24 and dropping
    // the rest would fail here.
    const struct {
        EXDateOnly from, to;
        int64_t days;
    } differences[] = {
        {d(2016, 2, 28), d(2016, 3, 1), 2},  {d(2016, 3, 1), d(2016, 2, 28), -2},
        {d(2015, 3, 7), d(2015, 3, 9), 2},   {d(2015, 3, 28), d(2015, 3, 30), 2},
        {d(2015, 10, 24), d(2015, 10, 26), 2}, {d(2018, 11, 3), d(2018, 11, 5), 2},
        {d(2015, 1, 1), d(2016, 1, 1), 365}, {d(2016, 1, 1), d(2017, 1, 1), 366},
        {d(2015, 5, 5), d(2015, 5, 5), 0},
    };
    // The day within the month must not matter, so the rows use first, middle and last days.
    const struct {
        EXDateOnly day;
        int64_t length;
    } months[] = {{d(2015, 2, 10), 28}, {d(2016, 2, 10), 29}, {d(1900, 2, 1), 28},
                  {d(2000, 2, 1), 29},  {d(2015, 4, 30), 30}, {d(2015, 12, 1), 31}};

    for (const char* zone : kZones) {
        // Must stand before the calendar, which is taken from the current settings. Being declared
        // inside the loop, it lasts for one zone's pass.
        const ZoneAndLocale setting(zone, "en_US");
        const EXCalendar calendar = EXCalendar::currentCalendar();
        for (const auto& s : sums) {
            // Starts empty, so a row whose call gave no day fails the comparison instead of
            // passing on a leftover result.
            std::optional<EXDateOnly> result;
            switch (s.op) {
            case Days: result = calendar.dateOnlyByAddingDays(s.n, s.from); break;
            case Weeks: result = calendar.dateOnlyByAddingWeeks(s.n, s.from); break;
            case Months: result = calendar.dateOnlyByAddingMonths(s.n, s.from); break;
            case Years: result = calendar.dateOnlyByAddingYears(s.n, s.from); break;
            }
            EXPECT_EQ(result, s.expected)
                << zone << " " << qPrintable(s.from.description()) << " op " << s.op << " "
                << s.n;
        }
        for (const auto& c : differences)
            EXPECT_EQ(calendar.daysFromDateOnly(c.from, c.to), c.days)
                << zone << " " << qPrintable(c.from.description()) << " to "
                << qPrintable(c.to.description());
        for (const auto& m : months)
            EXPECT_EQ(calendar.numberOfDaysInMonthForDateOnly(m.day), m.length) << zone;

        // Normalizing carries the surplus over, where adding months would cut it off. 31 February
        // 2015 is three days past the 28th and becomes 3 March; in 2016 it is two days past the
        // 29th and becomes 2 March. Month 13 turns into January of the next year.
        EXPECT_EQ(calendar.normalizedDateOnly(d(2015, 2, 31)), d(2015, 3, 3)) << zone;
        EXPECT_EQ(calendar.normalizedDateOnly(d(2016, 2, 31)), d(2016, 3, 2)) << zone;
        EXPECT_EQ(calendar.normalizedDateOnly(d(2015, 13, 1)), d(2016, 1, 1)) << zone;
        // A day that exists comes back unchanged, even in São Paulo, where this one has no
        // midnight.
        EXPECT_EQ(calendar.normalizedDateOnly(d(2018, 11, 4)), d(2018, 11, 4)) << zone;

        // Absent values answer nothing, or 0.
        EXPECT_EQ(calendar.dateOnlyByAddingMonths(1, std::nullopt), std::nullopt);
        // The 0 for a missing day equals the answer for two equal days, so a caller who needs the
        // difference must check for the missing day first.
        EXPECT_EQ(calendar.daysFromDateOnly(std::nullopt, d(2015, 1, 1)), 0);
        // Weekdays are numbered from 1 to 7, so 0 cannot be mistaken for one of them.
        EXPECT_EQ(calendar.weekdayForDateOnly(std::nullopt), 0);
        EXPECT_EQ(calendar.weekForDateOnly(std::nullopt), 0);
        EXPECT_FALSE(calendar.dateForDateOnly(std::nullopt).isValid());
        EXPECT_EQ(calendar.dateOnlyForDate(QDateTime()), std::nullopt);
        EXPECT_TRUE(calendar.nameForMonthOfDateOnly(std::nullopt).isNull());
    }
}

TEST(Calendar, FirstWeekdayAndWeekNumbersComeFromTheLocale)
{
    // In the US a week starts on Sunday and week 1 is the one holding 1 January, so Monday 29
    // December 2014 is already in week 1 and Sunday 3 January 2016 opens week 2. In Germany a week
    // starts on Monday and week 1 needs at least four days of the new year. 1 January 2016 is a
    // Friday, leaving three days, so it and the Sunday after it stay in week 53, and Monday the
    // 4th begins week 1.
    const struct {
        const char* locale;
        int64_t firstWeekday;
        // Weeks of 2014-12-29 (Mon), 2015-01-01 (Thu), 2016-01-01 (Fri), 2016-01-03 (Sun),
        // 2016-01-04 (Mon).
        int64_t weeks[5];
    } cases[] = {
        {"en_US", 1, {1, 1, 1, 2, 2}},
        {"de_DE", 2, {1, 1, 53, 53, 1}},
    };
    const EXDateOnly days[] = {d(2014, 12, 29), d(2015, 1, 1), d(2016, 1, 1), d(2016, 1, 3),
                               d(2016, 1, 4)};
    for (const char* zone : {"America/New_York", "Europe/Berlin", "Asia/Tokyo"}) {
        for (const auto& c : cases) {
            const ZoneAndLocale setting(zone, c.locale);
            const EXCalendar calendar = EXCalendar::currentCalendar();
            EXPECT_EQ(calendar.firstWeekday(), c.firstWeekday) << c.locale;
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(calendar.weekForDateOnly(days[i]), c.weeks[i])
                    << zone << " " << c.locale << " " << qPrintable(days[i].description());
            // Weekday numbers never depend on the locale: 1 is Sunday.
            EXPECT_EQ(calendar.weekdayForDateOnly(d(2016, 2, 29)), 2);
            EXPECT_EQ(calendar.weekdayForDateOnly(d(2016, 1, 3)), 1);
            EXPECT_EQ(calendar.weekdayForDateOnly(d(2016, 1, 2)), 7);
        }
    }
    // Weekday numbers wrap from Saturday, 7, to Sunday, 1.
    EXPECT_EQ(EXCalendar::nextWeekday(7), 1);
    EXPECT_EQ(EXCalendar::nextWeekday(3), 4);
    // Counts the days forward from the first weekday to the second, from 0 for the same weekday up
    // to 6. From Friday, 6, to Monday, 2, the way leads over 7 and 1, which makes 3; a plain
    // subtraction would give -4.
    EXPECT_EQ(EXCalendar::weekdaysFromWeekday(7, 1), 1);
    EXPECT_EQ(EXCalendar::weekdaysFromWeekday(1, 7), 6);
    EXPECT_EQ(EXCalendar::weekdaysFromWeekday(4, 4), 0);
    EXPECT_EQ(EXCalendar::weekdaysFromWeekday(6, 2), 3);
}

TEST(Calendar, WeekdayAndMonthNamesFollowTheLocaleWhateverTheDay)
{
    // The lists begin with the locale's first weekday, Sunday for en_US and Monday for de_DE, so a
    // position in them is not a weekday number. Initials repeat within a week and cannot serve as
    // keys.
    const struct {
        const char* locale;
        QStringList names, shortNames, initials;
        QString february;
    } cases[] = {
        {"en_US",
         {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
         {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
         {"S", "M", "T", "W", "T", "F", "S"},
         "February"},
        {"de_DE",
         {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"},
         {"Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa.", "So."},
         {"M", "D", "M", "D", "F", "S", "S"},
         "Februar"},
    };
    for (const char* zone : {"America/New_York", "Europe/Berlin", "Asia/Tokyo"}) {
        for (const auto& c : cases) {
            const ZoneAndLocale setting(zone, c.locale);
            const EXCalendar calendar = EXCalendar::currentCalendar();
            // Late in the evening of each day of one week, so that UTC is already on the next.
            for (int day = 0; day < 7; ++day) {
                // 22 February 2016 is a Monday, so the seven passes run from Monday the 22nd to
                // Sunday the 28th. The names must come out in the same order whichever weekday is
                // today.
                EXCalendar::setNowForTesting(local(2016, 2, 22 + day, 23, 30));
                EXPECT_EQ(calendar.createWeekdayNames(), c.names) << zone << " " << day;
                EXPECT_EQ(calendar.createWeekdayShortNames(), c.shortNames) << zone;
                EXPECT_EQ(calendar.createWeekdayInitials(), c.initials) << zone;
            }
            // An invalid moment gives the clock back. The fixed moment belongs to the class, not
            // to this calendar, so without this line it would carry over into later tests.
            EXCalendar::setNowForTesting(QDateTime());
            EXPECT_EQ(calendar.nameForMonthOfDateOnly(d(2016, 2, 29)), c.february) << zone;
        }
    }
}

TEST(Calendar, StartAndEndOfDaysThatDaylightSavingShortensOrLengthens)
{
    // The end is the day's last whole second, one before the next day starts. New York's 8 March
    // 2015 runs from 05:00:00 to 03:59:59 UTC, which is 23 hours; its 1 November runs from
    // 04:00:00 to 04:59:59 a day later, which is 25.
    const struct {
        const char* zone;
        EXDateOnly day;
        const char *start, *end; // in UTC
    } cases[] = {
        // Spring forward at 02:00: 23 hours.
        {"America/New_York", d(2015, 3, 8), "2015-03-08T05:00:00Z", "2015-03-09T03:59:59Z"},
        {"Europe/Berlin", d(2015, 3, 29), "2015-03-28T23:00:00Z", "2015-03-29T21:59:59Z"},
        // Fall back at 03:00: 25 hours.
        {"Europe/Berlin", d(2015, 10, 25), "2015-10-24T22:00:00Z", "2015-10-25T22:59:59Z"},
        {"America/New_York", d(2015, 11, 1), "2015-11-01T04:00:00Z", "2015-11-02T04:59:59Z"},
        // No midnight at all: the day starts at 01:00.
        {"America/Sao_Paulo", d(2018, 11, 4), "2018-11-04T03:00:00Z", "2018-11-05T01:59:59Z"},
        // 23:00 to 24:00 happens twice: the day ends at the later 23:59:59.
        {"America/Sao_Paulo", d(2018, 2, 17), "2018-02-17T02:00:00Z", "2018-02-18T02:59:59Z"},
        {"Asia/Tokyo", d(2015, 3, 8), "2015-03-07T15:00:00Z", "2015-03-08T14:59:59Z"},
    };
    for (const auto& c : cases) {
        const ZoneAndLocale setting(c.zone, "en_US");
        const EXCalendar calendar = EXCalendar::currentCalendar();
        const QDateTime start = calendar.dateForStartOfDateOnly(c.day);
        const QDateTime end = calendar.dateForEndOfDateOnly(c.day);
        EXPECT_EQ(start, utc(c.start)) << c.zone << " " << qPrintable(c.day.description());
        EXPECT_EQ(end, utc(c.end)) << c.zone << " " << qPrintable(c.day.description());
        // Without a time of day, the moment of a date-only is its start, not midnight as such. For
        // São Paulo on 4 November 2018 that is 01:00 on the wall clock.
        EXPECT_EQ(calendar.dateForDateOnly(c.day), start);
        EXPECT_EQ(calendar.dateOnlyForDate(start), c.day);
        EXPECT_EQ(calendar.dateOnlyForDate(end), c.day);
        // One second outside either end must already fall on the neighbouring day, so that
        // consecutive days leave no gap and do not overlap.
        EXPECT_EQ(calendar.dateOnlyForDate(start.addSecs(-1)),
                  calendar.dateOnlyByAddingDays(-1, c.day));
        EXPECT_EQ(calendar.dateOnlyForDate(end.addSecs(1)),
                  calendar.dateOnlyByAddingDays(1, c.day));
        // The date-only itself stands for noon; the calendar's day begins at its start.
        EXPECT_EQ(calendar.timeOnlyForDate(c.day.date()), EXTimeOnly(12, 0, 0));
        // 09:15:30 lies clear of the clock changes in the table, so it occurs exactly once on
        // these days and must survive the round trip.
        EXPECT_EQ(calendar.timeOnlyForDate(calendar.dateForDateOnly(c.day, EXTimeOnly(9, 15, 30))),
                  EXTimeOnly(9, 15, 30));
    }
}

TEST(Calendar, ConversionsBetweenMomentsAndValues)
{
    // This test chooses no zone itself. The wall clock times below hold only while the current
    // zone is Europe/Berlin, one hour ahead of UTC in winter and two in summer.
    const EXCalendar calendar = EXCalendar::currentCalendar(); // Europe/Berlin
    const QDateTime moment = utc("2015-07-04T16:45:30.250Z");
    EXPECT_EQ(calendar.dateOnlyForDate(moment), d(2015, 7, 4));
    // 16:45:30.250 UTC is 18:45:30 in Berlin's summer time. The quarter second is dropped here,
    // and stripping the seconds below drops it too.
    EXPECT_EQ(calendar.timeOnlyForDate(moment), EXTimeOnly(18, 45, 30));
    EXPECT_EQ(calendar.dateByStrippingSecondsFromDate(moment), utc("2015-07-04T16:45:00Z"));
    // In the hour that is repeated, stripping stays in the same half of it.
    EXPECT_EQ(calendar.dateByStrippingSecondsFromDate(utc("2015-10-25T01:30:45Z")),
              utc("2015-10-25T01:30:00Z"));
    // This moment and the one before it are an hour apart, yet both read 02:30:45 in Berlin.
    // Rebuilding them from hour and minute alone would turn the two into one.
    EXPECT_EQ(calendar.dateByStrippingSecondsFromDate(utc("2015-10-25T00:30:45Z")),
              utc("2015-10-25T00:30:00Z"));
    // A time-only alone falls on the calendar's default day.
    EXPECT_EQ(calendar.dateForTimeOnly(EXTimeOnly(8, 30, 0)), utc("1970-01-01T07:30:00Z"));
    EXPECT_FALSE(calendar.dateForTimeOnly(std::nullopt).isValid());

    // With a time given, the components carry both parts; the month, day and time fields come from
    // the two arguments.
    const auto components = calendar.dateComponentsForDateOnly(d(2015, 7, 4), EXTimeOnly(9, 5, 1));
    ASSERT_TRUE(components.has_value());
    EXPECT_EQ(components->year, 2015);
    EXPECT_EQ(components->hour, 9);
    // Without a time the hour stays unset rather than 0, so that a plain day can be told from
    // midnight.
    EXPECT_EQ(calendar.dateComponentsForDateOnly(d(2015, 7, 4))->hour, std::nullopt);
    EXPECT_EQ(calendar.dateComponentsForDateOnly(std::nullopt), std::nullopt);
    // The hour, minute and second set above play no part in the day that comes back.
    EXPECT_EQ(EXDateOnly::dateOnlyFromDateComponents(*components), d(2015, 7, 4));

    // Building from components carries leniently; adding keeps the wall clock.
    EXDateComponents overflow;
    // Day 62 counted from 1 January passes 31 days of January and 28 of February and lands on 3
    // March. Hour 25 then carries into 01:00 on the 4th. The unset minute and second count as
    // zero.
    overflow.year = 2015;
    overflow.month = 1;
    overflow.day = 31 + 28 + 3; // 3 March
    overflow.hour = 25;
    EXPECT_EQ(calendar.dateFromComponents(overflow), local(2015, 3, 4, 1));
    // The clocks go forward in the night between these two days, so only 23 hours pass, but 10:00
    // must stay 10:00. Adding 24 hours would give 11:00.
    EXDateComponents oneDay;
    oneDay.day = 1;
    EXPECT_EQ(calendar.dateByAddingComponents(oneDay, local(2015, 3, 28, 10)),
              local(2015, 3, 29, 10));

    // Everything up to the reset reads this moment, 11:00 on 1 March in Berlin. Yesterday is then
    // the leap day.
    EXCalendar::setNowForTesting(utc("2016-03-01T10:00:00Z"));
    EXPECT_EQ(calendar.dateOnlyForToday(), d(2016, 3, 1));
    EXPECT_EQ(calendar.dateOnlyForYesterday(), d(2016, 2, 29));
    EXPECT_EQ(calendar.dateOnlyForTomorrow(), d(2016, 3, 2));
    EXPECT_EQ(calendar.timeOnlyForNow(), EXTimeOnly(11, 0, 0));
    EXPECT_EQ(EXDateOnly::dateOnlyFromDate(), d(2016, 3, 1));
    EXCalendar::setNowForTesting(QDateTime());
    // The two clock readings are taken one after the other, so a few seconds' difference is
    // allowed.
    EXPECT_LT(qAbs(EXCalendar::now().secsTo(QDateTime::currentDateTimeUtc())), 5);

    // A copy is a calendar of its own.
    EXCalendar copy = calendar;
    // An ICU calendar is changed by setting its time or fields, so two copies working on one
    // object would disturb each other.
    EXPECT_NE(&copy.calendar(), &calendar.calendar());
    EXPECT_EQ(copy.firstWeekday(), calendar.firstWeekday());
}

TEST(Calendar, PatternTextsFollowEachCalendarsZoneAndWeekRulesInAnyOrder)
{
    // Calendars of one locale share a formatter for a pattern: each text must still come out in
    // its own calendar's zone and week rules, whichever calendar formatted before it.
    auto make = [](const char* zone, bool isoWeeks) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale("en_US");
        // The ICU call takes ownership of the time zone it is given, so nothing here deletes it.
        std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), locale, status));
        // An ASSERT would return without a value, which a lambda that returns a calendar cannot
        // do.
        EXPECT_TRUE(U_SUCCESS(status)) << zone;
        // These two settings replace the en_US rules, where weeks start on Sunday and one day is
        // enough for week 1. The locale stays the same, which is what makes the calendars share a
        // formatter.
        if (isoWeeks) {
            calendar->setFirstDayOfWeek(UCAL_MONDAY);
            calendar->setMinimalDaysInFirstWeek(4);
        }
        return EXCalendar(std::move(calendar), locale);
    };
    const EXCalendar newYork = make("America/New_York", false);
    const EXCalendar tokyo = make("Asia/Tokyo", false);
    const EXCalendar tokyoIso = make("Asia/Tokyo", true);
    // Has the same settings as the other Tokyo calendar but is a separate object, so the text must
    // not depend on which of the two formats.
    const EXCalendar tokyoAgain = make("Asia/Tokyo", false);
    // Sunday 3 January 2016, 03:30 UTC: still Saturday in New York; in Tokyo the first day of
    // week 2 by the US rules and of week 53 (of 2015) by the ISO ones.
    const QDateTime moment = utc("2016-01-03T03:30:00Z");
    // The quotes keep the word "week" as plain text; the bare w after it is the number of the week
    // in the year.
    const QString pattern = QStringLiteral("EEEE HH:mm 'week' w");
    // The order matters. It repeats a calendar, moves between equal ones, changes only the week
    // rules from the ISO calendar to the plain Tokyo one, and changes the zone in both directions.
    // A setting left behind in the shared formatter would show in the next row.
    const struct {
        const EXCalendar* calendar;
        const char* expected;
    } steps[] = {
        {&newYork, "Saturday 22:30 week 1"}, {&newYork, "Saturday 22:30 week 1"},
        {&tokyo, "Sunday 12:30 week 2"},     {&tokyoAgain, "Sunday 12:30 week 2"},
        {&tokyoIso, "Sunday 12:30 week 53"}, {&tokyo, "Sunday 12:30 week 2"},
        {&newYork, "Saturday 22:30 week 1"}, {&tokyoIso, "Sunday 12:30 week 53"},
        {&tokyoIso, "Sunday 12:30 week 53"}, {&newYork, "Saturday 22:30 week 1"},
    };
    int step = 0;
    for (const auto& s : steps)
        EXPECT_EQ(s.calendar->stringFromDate(moment, pattern).toStdString(), s.expected)
            << "step " << step++;
    EXPECT_TRUE(tokyo.stringFromDate(QDateTime(), pattern).isNull());
}
