/*
 * Types text into EXDateFieldParser as a user would and checks the day that comes back, then
 * checks that the texts it shows for dates read back to the same day. The parser is reached
 * through static calls and keeps its weekday words between them, so a test that changes the locale
 * calls resetForTesting() before parsing and again when done. Zone and locale come first, then the
 * reset, then the pinned clock, because local() depends on the zone. Days are expected at 08:00
 * local time.
 */
#include "LogCapture.h"
#include "PinnedNow.h"
#include "ZoneAndLocale.h"

#include "values/EXDateFieldParser.h"
#include "values/EXDateStyleFormat.h"
#include "values/EXTypedDateParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

QDateTime local(QDate day, int h = 0, int min = 0)
{
    return QDateTime(day, QTime(h, min), Qt::LocalTime).toUTC();
}

// One entry and the day it should give. Only the day is stored, because the tables are built
// before expectDays sets the zone; an instant made there would belong to the wrong zone.
struct Case {
    const char* locale;
    const char* text;
    std::optional<QDate> day; // answered at 08:00 local time; none: no date
};

// Runs the cases in `zone` with the clock at `now` (local wall time), a fresh parser per locale.
void expectDays(const char* zone, const QDate& today, const QTime& time,
                const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // The zone must be in place before local() is called for the clock and the expected value,
        // and the locale before the reset, so that the next parse builds its words for this
        // locale.
        const ZoneAndLocale setting(zone, c.locale);
        EXDateFieldParser::resetForTesting();
        const PinnedNow now(local(today, time.hour(), time.minute()));
        const QDateTime expected = c.day ? local(*c.day, 8) : QDateTime();
        EXPECT_EQ(EXDateFieldParser::dateFromString(QString::fromUtf8(c.text)), expected)
            << zone << " " << c.locale << " '" << c.text << "' on "
            << qPrintable(today.toString(Qt::ISODate));
    }
    // Leaves no words of the last locale behind for the next test.
    EXDateFieldParser::resetForTesting();
}

} // namespace

// Wednesday 21 October 2026, half past midnight in Berlin (still the 20th in UTC); the clocks go
// back on Sunday the 25th.
TEST(DateFieldParser, DayWordsWeekdaysAndShortDatesInTheWeekOfAnAutumnChange)
{
    const QDate wed(2026, 10, 21);
    // Days counted from the pinned Wednesday; in(4) is Sunday the 25th, the day of the change.
    const auto in = [&wed](int days) { return std::optional<QDate>(wed.addDays(days)); };
    // The weekday of today means a week ahead: "wed" gives the 28th. A date without a year is the
    // next such day, today included, so 10/21 stays in 2026 and 10/20 moves to 2027; a written
    // year is kept even when it is past. English day words also work in German, but the order of
    // day and month follows the locale. Surrounding spaces are not trimmed, and left-over text
    // means no date.
    expectDays("Europe/Berlin", wed, QTime(0, 30),
               {
                   {"en_US", "today", in(0)},         {"en_US", "Tod", in(0)},
                   {"en_US", "tom", in(1)},           {"en_US", "TOM", in(1)},
                   {"en_US", "Tomorrow", in(1)},      {"en_US", " today", {}},
                   {"en_US", "today ", {}},           {"en_US", "", {}},
                   {"en_US", "wed", in(7)},           {"en_US", "Wednesday", in(7)},
                   {"en_US", "thu", in(1)},           {"en_US", "sun", in(4)},
                   {"en_US", "MONDAY", in(5)},        {"en_US", "tue", in(6)},
                   {"en_US", "next monday", {}},      {"en_US", "10/21", in(0)},
                   {"en_US", "10/22", in(1)},         {"en_US", "10/20", QDate(2027, 10, 20)},
                   {"en_US", "10/25/26", in(4)},      {"en_US", "3/15/25", QDate(2025, 3, 15)},
                   {"en_US", "Oct 25", in(4)},        {"en_US", "oct 25, 27", QDate(2027, 10, 25)},
                   {"en_US", "Sun, Oct 25", in(4)},   {"en_US", "3/15/25x", {}},
                   {"en_US", "2/31", {}},             {"en_US", "13/1", {}},
                   {"en_US", "10/22 ", {}},           {"en_US", "25.10.", {}},
                   {"de_DE", "so", in(4)},            {"de_DE", "So.", in(4)},
                   {"de_DE", "Sonntag", in(4)},       {"de_DE", "sun", in(4)},
                   {"de_DE", "sunday", in(4)},        {"de_DE", "Mi", in(7)},
                   {"de_DE", "tom", in(1)},           {"de_DE", "25.10.", in(4)},
                   {"de_DE", "25.10", in(4)},         {"de_DE", "20.10.", QDate(2027, 10, 20)},
                   {"de_DE", "15.3.25", QDate(2025, 3, 15)}, {"de_DE", "25. Okt.", in(4)},
                   {"de_DE", "12.3.xyz", {}},         {"de_DE", "31.2.", {}},
                   {"de_DE", "10/25", {}},            {"fr_FR", "dim.", in(4)},
                   {"fr_FR", "dim", in(4)},           {"fr_FR", "25/10", in(4)},
                   {"fr_FR", "25/10/26", in(4)},
               });
}

// New York changes a week later: Sunday 1 November 2026.
TEST(DateFieldParser, DaysAcrossTheChangeInNewYorkStayAtEight)
{
    // 23:30 here is 03:30 UTC on the 29th, so "10/28" would jump to 2027 if today were taken in
    // UTC. 08:00 is 12:00 UTC before the change and 13:00 UTC from 1 November on.
    const QDate wed(2026, 10, 28);
    expectDays("America/New_York", wed, QTime(23, 30),
               {{"en_US", "sun", QDate(2026, 11, 1)}, {"en_US", "mon", QDate(2026, 11, 2)},
                {"en_US", "11/1", QDate(2026, 11, 1)}, {"en_US", "tom", QDate(2026, 10, 29)},
                {"en_US", "10/28", wed}});
}

// At 02:30, a time that the spring change skips on Sunday 29 March 2026, that day still parses.
TEST(DateFieldParser, ADayWhoseWallTimeIsSkippedStillParses)
{
    // The entries reach the 29th by short date, month name and weekday word. The answer is still
    // 08:00, so the clock time of the call must not leak into it.
    const QDate wed(2026, 3, 25);
    expectDays("Europe/Berlin", wed, QTime(2, 30),
               {{"de_DE", "29.3.", QDate(2026, 3, 29)}, {"en_US", "3/29", QDate(2026, 3, 29)},
                {"en_US", "Mar 29, 26", QDate(2026, 3, 29)}, {"en_US", "sun", QDate(2026, 3, 29)},
                {"en_US", "3/24", QDate(2027, 3, 24)}});
}

TEST(DateFieldParser, WeekdayWordsAreLoggedOnceFromTheReferenceWeek)
{
    const ZoneAndLocale setting("Europe/Berlin", "de_DE");
    EXDateFieldParser::resetForTesting();
    const LogCapture log;
    // The results do not matter here. The first command makes the parser build and log its words,
    // and the second must find them ready, so seven lines are expected rather than fourteen. The
    // words are kept in lower case, and the list starts at Sunday although German weeks start on
    // Monday.
    EXDateFieldParser::dateFromCommand(QStringLiteral("x"));
    EXDateFieldParser::dateFromCommand(QStringLiteral("y"));
    EXPECT_EQ(log.lines(),
              QStringList({"DEBUG: Sunday localized as 'sonntag' and short 'so.'",
                           "DEBUG: Monday localized as 'montag' and short 'mo.'",
                           "DEBUG: Tuesday localized as 'dienstag' and short 'di.'",
                           "DEBUG: Wednesday localized as 'mittwoch' and short 'mi.'",
                           "DEBUG: Thurday localized as 'donnerstag' and short 'do.'",
                           "DEBUG: Friday localized as 'freitag' and short 'fr.'",
                           "DEBUG: Saturday localized as 'samstag' and short 'sa.'"}));
    EXDateFieldParser::resetForTesting();
}

// The parser is shared by every field and quick entry, on any thread.
TEST(DateFieldParser, ParsesOnSeveralThreadsAtOnce)
{
    const QDate wed(2026, 10, 21);
    // Pinned before the threads start and held until they are joined, so they all see one "today".
    const PinnedNow now(local(wed, 12));
    const QDateTime expected = local(QDate(2026, 10, 25), 8);
    std::vector<std::thread> threads;
    // Threads only count mismatches; the single check runs after the joins.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Both texts name Sunday the 25th, so one expected value serves all 800 parses while
            // two different routes through the parser run side by side.
            for (int i = 0; i < 200; ++i)
                if (EXDateFieldParser::dateFromString(i % 2 ? QStringLiteral("10/25")
                                                            : QStringLiteral("sun"))
                    != expected)
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// What a due-date field shows on Wednesday 21 October 2026, and that it reads back.
TEST(DateFieldParser, NearDaysShowAsWordsAndOtherDaysInTheChosenStyle)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    EXDateFieldParser::resetForTesting();
    const QDate wed(2026, 10, 21);
    // At 23:45, 08:00 tomorrow is little more than eight hours away, so the words must come from
    // calendar days and not from elapsed time.
    const PinnedNow now(local(wed, 23, 45));
    const EXDateStyleFormat medium;
    const EXDateStyleFormat full(EXDateStyleFormat::Full);
    // The rows hold references, so both formats must outlive the table. In the medium style, words
    // run from today to six days ahead; day 7 is a Wednesday again, whose name could be mistaken
    // for today, and shows as a date. The full style gives the date even for today.
    const struct {
        int days;
        const EXDateStyleFormat& format;
        const char* shown;
    } cases[] = {
        {0, medium, "Today"},
        {1, medium, "Tomorrow"},
        {2, medium, "Friday"},
        {6, medium, "Tuesday"},
        {7, medium, "Oct 28, 2026"},
        {-1, medium, "Oct 20, 2026"},
        {0, full, "Wednesday, October 21, 2026"},
        {1, full, "Thursday, October 22, 2026"},
    };
    for (const auto& c : cases) {
        const QDateTime day = local(wed.addDays(c.days), 8);
        const QString shown = EXDateFieldParser::displayStringForDate(day, c.format);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.days;
        EXPECT_EQ(EXDateFieldParser::dateFromDisplayString(shown, c.format), day) << c.shown;
    }
    EXPECT_EQ(EXDateFieldParser::displayStringForDate(QDateTime(), medium), QString());
    EXDateFieldParser::resetForTesting();
}

// Every text a field shows, from 10 days back to 400 ahead, names the day it was made from: in
// three locales (French weeks start on Monday) and in New York across its autumn change.
TEST(DateFieldParser, EveryShownTextReadsBackToItsDay)
{
    const struct {
        const char* zone;
        const char* locale;
        QDate today;
    } settings[] = {{"Europe/Berlin", "en_US", QDate(2026, 10, 21)},
                    {"Europe/Berlin", "de_DE", QDate(2026, 10, 21)},
                    {"Europe/Paris", "fr_FR", QDate(2026, 12, 30)},
                    {"America/New_York", "en_US", QDate(2026, 11, 1)}};
    for (const auto& s : settings) {
        const ZoneAndLocale setting(s.zone, s.locale);
        EXDateFieldParser::resetForTesting();
        // On 1 November 01:30 happens twice in New York. Both moments lie on the same day, so
        // either reading gives the same expectations.
        const PinnedNow now(local(s.today, 1, 30));
        for (int64_t style : {EXDateStyleFormat::Medium, EXDateStyleFormat::Full}) {
            const EXDateStyleFormat format(style);
            // Going past a year matters: day 365 has the same day and month as today, and its text
            // must not read back as today.
            for (int d = -10; d <= 400; ++d) {
                const QDateTime day = local(s.today.addDays(d), 8);
                const QString shown = EXDateFieldParser::displayStringForDate(day, format);
                // Stops at the first mismatch, since one broken format could otherwise fail for
                // hundreds of days.
                ASSERT_EQ(EXDateFieldParser::dateFromDisplayString(shown, format), day)
                    << s.zone << " " << s.locale << " style " << style << " day " << d << " '"
                    << qPrintable(shown) << "'";
            }
        }
    }
    EXDateFieldParser::resetForTesting();
}
