/*
 * Checks that typed times become a moment on 1 January 1970 in the local zone, held in UTC, or an
 * invalid date-time if the text is no time. It also checks that shown times read back to the same
 * moment. Each test first applies a zone and locale and then resets the parser, in that order, and
 * resets it once more at the end, so that nothing the parser built under one locale serves
 * another.
 */
#include "ZoneAndLocale.h"

#include "values/EXDateFactory.h"
#include "values/EXTimeParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Uses the zone in force at the call, so it needs the zone applied first. In Berlin 10:15 becomes
// 09:15 UTC, and 0:05 becomes 23:05 UTC on the day before.
QDateTime onDefaultDay(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(1970, 1, 1), QTime(hour, minute, second), Qt::LocalTime).toUTC();
}

struct Case {
    const char* text;
    std::optional<QTime> time; // none: no time
};

// One table holds for both locales: the marker is understood under de_DE and 24-hour times under
// en_US. 12 am is hour 0, and 12:40 pm stays at hour 12. A marker with hour 13 is refused, and so
// is text with anything left over, such as "10:15x".
const std::vector<Case> kCases = {
    {"10:15", QTime(10, 15)},
    {"2:30 pm", QTime(14, 30)},
    {"2:30PM", QTime(14, 30)},
    {"2:30  Pm", QTime(14, 30)},
    {"10 pm", QTime(22, 0)},
    {"7", QTime(7, 0)},
    {"19:05:30", QTime(19, 5, 30)},
    {"12 am", QTime(0, 0)},
    {"12:40 pm", QTime(12, 40)},
    {"0:05", QTime(0, 5)},
    {"23:59:59", QTime(23, 59, 59)},
    {"25:00", std::nullopt},
    {"10:75", std::nullopt},
    {"13 pm", std::nullopt},
    {"10:15:61", std::nullopt},
    {"24", std::nullopt},
    {"-1", std::nullopt},
    {"abc", std::nullopt},
    {"10:15x", std::nullopt},
    {" ", std::nullopt},
    {"", std::nullopt},
};

} // namespace

TEST(TimeParser, TwelveAndTwentyFourHourTimesInTwoLocales)
{
    for (const char* locale : {"en_US", "de_DE"}) {
        const ZoneAndLocale setting("Europe/Berlin", locale);
        EXTimeParser::resetForTesting();
        for (const Case& c : kCases) {
            const QDateTime expected
                = c.time ? onDefaultDay(c.time->hour(), c.time->minute(), c.time->second())
                         : QDateTime();
            EXPECT_EQ(EXTimeParser::timeFromString(QString::fromUtf8(c.text)), expected)
                << locale << " '" << c.text << "'";
        }
    }
    EXTimeParser::resetForTesting();
}

// What the field shows is read back to the same time, in a locale whose short style writes
// a no-break blank before the marker and in one without a marker.
TEST(TimeParser, ShownTimesReadBack)
{
    for (const char* locale : {"en_US", "de_DE", "fr_FR"}) {
        const ZoneAndLocale setting("Europe/Berlin", locale);
        EXTimeParser::resetForTesting();
        // Midnight and noon are included because both show as 12 on a 12-hour clock and differ
        // only in the marker.
        for (const QDateTime& time : {onDefaultDay(0, 0), onDefaultDay(9, 5), onDefaultDay(12, 0),
                                      onDefaultDay(14, 30), onDefaultDay(23, 59)}) {
            const QString shown = EXTimeParser::stringFromTime(time);
            EXPECT_EQ(EXTimeParser::timeFromString(shown), time)
                << locale << " '" << qPrintable(shown) << "'";
        }
        EXPECT_TRUE(EXTimeParser::stringFromTime(QDateTime()).isNull());
    }
    {
        const ZoneAndLocale setting("Europe/Berlin", "en_US");
        EXTimeParser::resetForTesting();
        // simplified() turns each kind of blank into a plain one, so the comparison holds
        // whichever blank the ICU data puts before the marker.
        EXPECT_EQ(EXTimeParser::stringFromTime(onDefaultDay(14, 30)).simplified(),
                  QStringLiteral("2:30\u202fPM").simplified());
    }
    EXTimeParser::resetForTesting();
}

// A parsed time merged into a day on which the clocks go forward keeps its wall time.
TEST(TimeParser, TimeMergedIntoADaylightSavingDay)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    EXTimeParser::resetForTesting();
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // On this day Berlin's clocks jump from 2:00 to 3:00. "10:15" is parsed on a winter day as
    // 09:15 UTC, but the merged moment must be 08:15 UTC, so hour and minute have to be carried
    // over as wall time. "1 am" lies before the jump and keeps the winter offset.
    const QDateTime day = QDateTime(QDate(2026, 3, 29), QTime(8, 0), Qt::LocalTime).toUTC();
    for (const auto& [text, hour] : {std::pair {"10:15", 10}, std::pair {"1 am", 1}}) {
        const QDateTime merged
            = EXDateFactory::mergeDate(day, EXTimeParser::timeFromString(text), calendar);
        EXPECT_EQ(merged, QDateTime(QDate(2026, 3, 29), QTime(hour, hour == 10 ? 15 : 0),
                                    Qt::LocalTime)
                              .toUTC())
            << text;
    }
    EXTimeParser::resetForTesting();
}

TEST(TimeParser, ParsesFromManyThreadsAtOnce)
{
    const ZoneAndLocale setting("Europe/Berlin", "en_US");
    EXTimeParser::resetForTesting();
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    // The threads start straight after the reset, so the first parses may coincide. They only
    // count mismatches in an atomic, and the single check follows once all 800 parses are done.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 200; ++i)
                if (EXTimeParser::timeFromString(QStringLiteral("2:30 pm")) != onDefaultDay(14, 30))
                    ++wrong;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXTimeParser::resetForTesting();
}
