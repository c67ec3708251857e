/*
 * Checks EXDateOnlyCommandParser in both directions: text to a calendar day without a time, and a
 * near day back to its word. Weekday names and short dates follow the locale, while the words for
 * today and tomorrow exist only once they are set. Words and settings live behind static calls, so
 * the tests call resetForTesting() before they start and after they finish. The clock is pinned
 * because the answers count from today.
 */
#include "PinnedNow.h"
#include "ZoneAndLocale.h"

#include "values/EXDateOnlyCommandParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

EXDateOnly day(const QDate& d)
{
    return EXDateOnly(d.year(), d.month(), d.day());
}

// Used for the pinned clock only. 00:30 in Berlin is 22:30 UTC the day before in October and 23:30
// UTC the day before in December, so a "today" taken from UTC would be one day off.
QDateTime localTime(const QDate& d, int h, int m)
{
    return QDateTime(d, QTime(h, m), Qt::LocalTime).toUTC();
}

struct Case {
    const char* text;
    std::optional<QDate> date; // none: no date
};

// Two Wednesdays in Berlin at half past midnight (the day before in UTC): 21 October 2026, the
// week in which the clocks go back (Sunday the 25th), and 30 December 2026.
const QDate kOctober(2026, 10, 21);
// Close enough to the year's end that short dates must cross it: 2 January is dec(3), in 2027.
const QDate kDecember(2026, 12, 30);

std::optional<QDate> oct(int days)
{
    return kOctober.addDays(days);
}

std::optional<QDate> dec(int days)
{
    return kDecember.addDays(days);
}

// Both lists are run under one locale without a reset between them, so a "today" remembered from
// October would fail in December.
struct LocaleCases {
    const char* locale;
    std::vector<Case> october, december;
};

} // namespace

TEST(DateOnlyCommandParser, ReadsWeekdayNamesAndShortDatesInThreeLocales)
{
    // Here a weekday name covers today to six days ahead, so "wed" on a Wednesday is today, unlike
    // in EXDateFieldParser, where it is a week later. Spaces and line breaks around the text are
    // ignored, but not inside it. A date without a year is today or the next such day, so 10/20
    // means 2027, while 10/20/26 stays yesterday. 2/29/27 gives nothing because 2027 is no leap
    // year. "today" and "heute" give nothing because no day words are set in this test.
    const std::vector<LocaleCases> locales = {
        {"en_US",
         {{"Wednesday", oct(0)},      {"wed", oct(0)},          {"WED", oct(0)},
          {"Tuesday", oct(6)},        {"tue", oct(6)},          {"thu", oct(1)},
          {"sun", oct(4)},            {"monday", oct(5)},       {"  Friday\n", oct(2)},
          {"today", {}},              {"tomorrow", {}},         {"", {}},
          {" \t ", {}},               {"10/21", oct(0)},        {"10/22", oct(1)},
          {"10/20", QDate(2027, 10, 20)}, {"10/20/26", oct(-1)}, {"3/15/25", QDate(2025, 3, 15)},
          {" 10/25 ", oct(4)},        {"Oct 25", oct(4)},       {"Sun, Oct 25", oct(4)},
          {"Oct 25, 27", QDate(2027, 10, 25)}, {"2/31", {}},    {"2/29/27", {}},
          {"10/25x", {}},             {"10/2 5", {}},           {"25.10.", {}}},
         {{"1/2", dec(3)},            {"12/31", dec(1)},        {"12/29", QDate(2027, 12, 29)},
          {"12/30", dec(0)},          {"fri", dec(2)},          {"tue", dec(6)},
          {"wed", dec(0)}}},
        {"de_DE",
         {{"Mittwoch", oct(0)},       {"mi.", oct(0)},          {"Mi", oct(0)},
          {"DIENSTAG", oct(6)},       {"so", oct(4)},           {"So.", oct(4)},
          {"montag", oct(5)},         {"heute", {}},            {"wednesday", {}},
          {"21.10.", oct(0)},         {"25.10.", oct(4)},       {"25.10", oct(4)},
          {"20.10.", QDate(2027, 10, 20)}, {"20.10.26", oct(-1)}, {"25. Okt.", oct(4)},
          {"So., 25. Okt.", oct(4)},  {"31.2.", {}},            {"12.3.xyz", {}},
          {"10/25", {}}},
         {{"2.1.", dec(3)},           {"29.12.", QDate(2027, 12, 29)}, {"so", dec(4)},
          {"Do", dec(1)}}},
        {"fr_FR",
         {{"mercredi", oct(0)},       {"mer.", oct(0)},         {"mer", oct(0)},
          {"MARDI", oct(6)},          {"dim.", oct(4)},         {"dimanche", oct(4)},
          {"25/10", oct(4)},          {"20/10", QDate(2027, 10, 20)}, {"25/10/26", oct(4)},
          {"25 oct.", oct(4)},        {"31/02", {}},            {"12/3/xyz", {}}},
         {{"02/01", dec(3)},          {"ven.", dec(2)}}},
    };
    for (const LocaleCases& l : locales) {
        const ZoneAndLocale setting("Europe/Berlin", l.locale);
        // Reset after the locale is set, so that no names from the previous locale are matched.
        EXDateOnlyCommandParser::resetForTesting();
        // One parser for both clocks: today is read at each call.
        for (const auto& [today, cases] :
             {std::pair(kOctober, &l.october), std::pair(kDecember, &l.december)}) {
            const PinnedNow now(localTime(today, 0, 30));
            for (const Case& c : *cases) {
                const auto expected = c.date ? std::optional(day(*c.date)) : std::nullopt;
                EXPECT_EQ(EXDateOnlyCommandParser::dateOnlyFromString(QString::fromUtf8(c.text)),
                          expected)
                    << l.locale << " '" << c.text << "' on " << qPrintable(today.toString());
            }
        }
    }
    EXDateOnlyCommandParser::resetForTesting();
}

TEST(DateOnlyCommandParser, NamesTheDaysOfTheComingWeekOnly)
{
    // Entry n + 1 belongs to the day n days from today, for n from -1 to 8. Today and tomorrow are
    // blank because their names are not set. Day 7 is blank because its weekday name would read
    // back as today.
    const struct {
        const char* locale;
        QStringList words; // for yesterday, today, ... eight days ahead
    } locales[] = {
        {"en_US",
         {"", "", "", "friday", "saturday", "sunday", "monday", "tuesday", "", ""}},
        {"de_DE",
         {"", "", "", "freitag", "samstag", "sonntag", "montag", "dienstag", "", ""}},
    };
    for (const auto& l : locales) {
        const ZoneAndLocale setting("Europe/Berlin", l.locale);
        EXDateOnlyCommandParser::resetForTesting();
        for (const QDate& today : {kOctober, kDecember}) {
            const PinnedNow now(localTime(today, 0, 30));
            for (int n = -1; n <= 8; ++n) {
                const QString word =
                    EXDateOnlyCommandParser::commandForDateOnly(day(today.addDays(n)));
                EXPECT_EQ(word, l.words.at(n + 1)) << l.locale << " " << n;
                // QString treats null and empty as equal, so the check above would accept either.
                // This one makes sure that a day without a word gives a null string.
                EXPECT_EQ(word.isNull(), l.words.at(n + 1).isEmpty()) << l.locale << " " << n;
                if (!word.isNull()) { // the word reads back to its day
                    EXPECT_EQ(EXDateOnlyCommandParser::dateOnlyFromString(word),
                              day(today.addDays(n)));
                }
            }
        }
    }
    EXPECT_TRUE(EXDateOnlyCommandParser::commandForDateOnly(std::nullopt).isNull());
    EXDateOnlyCommandParser::resetForTesting();
}

TEST(DateOnlyCommandParser, DayWordsCountOnlyOnceSet)
{
    const PinnedNow now(localTime(kOctober, 12, 0));
    EXDateOnlyCommandParser::resetForTesting();
    const EXDateOnly today = day(kOctober), tomorrow = day(kOctober.addDays(1));
    EXPECT_TRUE(EXDateOnlyCommandParser::todayName().isNull());
    // Names that are not set must not match an empty entry.
    EXPECT_EQ(EXDateOnlyCommandParser::dateOnlyFromString(""), std::nullopt);
    EXPECT_TRUE(EXDateOnlyCommandParser::commandForDateOnly(today).isNull());

    // A short name is for reading only: it matches in any case, but commandForDateOnly() answers
    // with the full name and stays null until that is set.
    EXDateOnlyCommandParser::setTomorrowShortName("Tmrw");
    EXPECT_EQ(EXDateOnlyCommandParser::dateOnlyFromString("TMRW"), tomorrow);
    EXPECT_EQ(EXDateOnlyCommandParser::dateOnlyFromString("Tomorrow"), std::nullopt);
    EXPECT_TRUE(EXDateOnlyCommandParser::commandForDateOnly(tomorrow).isNull());
    EXDateOnlyCommandParser::setTomorrowName("Tomorrow");
    EXPECT_EQ(EXDateOnlyCommandParser::dateOnlyFromString("tomorrow"), tomorrow);
    EXPECT_EQ(EXDateOnlyCommandParser::commandForDateOnly(tomorrow), "Tomorrow");

    // An empty word is no word: an empty entry still gives no date.
    EXDateOnlyCommandParser::setTodayShortName("");
    EXPECT_EQ(EXDateOnlyCommandParser::dateOnlyFromString(""), std::nullopt);
    EXPECT_EQ(EXDateOnlyCommandParser::dateOnlyFromString("  "), std::nullopt);
    EXDateOnlyCommandParser::setTodayName("Today");
    // The entry is trimmed and compared without regard to case, while the word comes back exactly
    // as it was set, unlike the weekday names, which are given in lower case.
    EXPECT_EQ(EXDateOnlyCommandParser::dateOnlyFromString(" today "), today);
    EXPECT_EQ(EXDateOnlyCommandParser::commandForDateOnly(today), "Today");
    EXPECT_EQ(EXDateOnlyCommandParser::todayName(), "Today");
    EXPECT_EQ(EXDateOnlyCommandParser::tomorrowShortName(), "Tmrw");
    EXDateOnlyCommandParser::resetForTesting();
}
