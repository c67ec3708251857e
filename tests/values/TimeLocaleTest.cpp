// Dates follow the locale that governs time (LC_ALL, else LC_TIME, else LANG), not the one of
// messages: a table of LANG and LC_TIME pairs and the weekday and month names they give.
#include "ZoneAndLocale.h"

#include "values/EXDateStyleFormat.h"
#include "values/EXICU.h"

#include <gtest/gtest.h>

#include <thread>

TEST(TimeLocale, TheVariableThatGovernsTimeWins)
{
    // The fields stand in order of precedence, and an empty string counts as unset.
    struct Case {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        const char* id;
    };
    // The first variable that is set decides, and its encoding and modifier are dropped:
    // "sr_RS.UTF-8@latin" becomes "sr_RS". "C" and "POSIX" count as set, so LC_TIME=C gives
    // en_US_POSIX even though LANG names German. With nothing set the id is empty.
    const Case cases[] = {
        {"", "de_DE.UTF-8", "C.UTF-8", "de_DE"},
        {"", "fr_FR.UTF-8", "en_US.UTF-8", "fr_FR"},
        {"", "", "de_DE.UTF-8", "de_DE"},
        {"en_GB.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "en_GB"},
        {"", "sr_RS.UTF-8@latin", "", "sr_RS"},
        {"", "C", "de_DE.UTF-8", "en_US_POSIX"},
        {"", "POSIX", "", "en_US_POSIX"},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EXICU::timeLocaleId(c.lcAll, c.lcTime, c.lang), QLatin1String(c.id))
            << c.lcAll << " / " << c.lcTime << " / " << c.lang;
}

TEST(TimeLocale, WeekdayAndMonthNamesAreInTheLanguageOfTime)
{
    // Keeps ICU's default as it was for the next test in this process.
    const ZoneAndLocale restore("Europe/Berlin", "en_US");
    struct Case {
        const char* lang;
        // Null removes LC_TIME from the environment, which leaves the decision to LANG.
        const char* lcTime;
        const char* weekday;
        const char* month;
    };
    const Case cases[] = {
        {"C.UTF-8", "de_DE.UTF-8", "Mittwoch", "Dezember"},
        {"en_US.UTF-8", "fr_FR.UTF-8", "mercredi", "décembre"},
        {"de_DE.UTF-8", nullptr, "Mittwoch", "Dezember"},
        {"de_DE.UTF-8", "en_US.UTF-8", "Wednesday", "December"},
    };
    // A Wednesday, so one day serves for both the weekday and the month name.
    const QDateTime day(QDate(2026, 12, 23), QTime(12, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("LANG=%1 LC_TIME=%2").arg(c.lang, c.lcTime).toStdString());
        // LC_ALL would override both variables, and a value inherited from the shell would then
        // decide each row.
        unsetenv("LC_ALL");
        setenv("LANG", c.lang, 1);
        if (c.lcTime)
            setenv("LC_TIME", c.lcTime, 1);
        else
            unsetenv("LC_TIME");
        // The environment is taken over at this call, so it must come after the variables are set
        // and before the formatter is made.
        EXICU::adoptTimeLocaleOfEnvironment();
        const QString full = EXDateStyleFormat(EXDateStyleFormat::Full).stringFromDate(day);
        // Only the names are looked for, because order and punctuation differ between the
        // languages.
        EXPECT_TRUE(full.contains(QString::fromUtf8(c.weekday))) << qPrintable(full);
        EXPECT_TRUE(full.contains(QString::fromUtf8(c.month))) << qPrintable(full);
    }
}

TEST(TimeLocale, DatesReadWhileLocaleDataLoadsInTheBackgroundFollowTheDefaults)
{
    struct Case {
        const char* zone;
        const char* locale;
        const char* medium;
        UCalendarDaysOfWeek firstDay;
    };
    const Case cases[] = {
        {"Europe/Berlin", "de_DE", "23.12.2026", UCAL_MONDAY},
        {"America/New_York", "en_US", "Dec 23, 2026", UCAL_SUNDAY},
        {"Asia/Tokyo", "ja_JP", "2026/12/23", UCAL_SUNDAY},
    };
    // Noon UTC is 13:00 in Berlin, 07:00 in New York and 21:00 in Tokyo, so the day is the 23rd in
    // all three zones.
    const QDateTime day(QDate(2026, 12, 23), QTime(12, 0), Qt::UTC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Applied before the thread starts, so both threads work under the same defaults.
        const ZoneAndLocale applied(c.zone, c.locale);
        // Read on this thread while the loading thread reads the same data.
        std::jthread loading(EXICU::loadLocaleData);
        // Text and calendar are made before the join so that they can overlap with the loading.
        // Their checks wait until the thread has ended.
        const QString text = EXDateStyleFormat(EXDateStyleFormat::Medium).stringFromDate(day);
        const std::unique_ptr<icu::Calendar> calendar = EXICU::createCurrentCalendar();
        loading.join();
        EXPECT_EQ(text, QString::fromUtf8(c.medium));
        // ICU functions do nothing when handed a failed status, so it has to start out as
        // U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        EXPECT_EQ(calendar->getFirstDayOfWeek(status), c.firstDay);
        icu::UnicodeString zone;
        EXPECT_EQ(EXICU::fromUnicodeString(calendar->getTimeZone().getID(zone)),
                  QString::fromUtf8(c.zone));
        // Nothing the loading did changed the defaults.
        EXPECT_STREQ(icu::Locale::getDefault().getName(), c.locale);
        // A calendar made after the loading must still get the zone of this round, which the one
        // made during the loading cannot show.
        EXPECT_EQ(EXICU::fromUnicodeString(
                      EXICU::createCurrentCalendar()->getTimeZone().getID(zone)),
                  QString::fromUtf8(c.zone));
    }
}
