// EXDateOnlyCommandParser: what a person may type into a date-only field (a weekday name, a day
// word the application set, or a short date of the user's locale), and the word a date-only
// field shows for a day of the coming week.
#pragma once

#include "values/EXDateOnly.h"

#include <QString>

#include <optional>

// Class operations, safe on any thread. The weekday names are made once per process, at first
// use, in the user's locale; "today" is read at each call (EXCalendar::now()). A day word is a
// null string until set, and an unset or empty one never matches.
class EXDateOnlyCommandParser {
public:
    EXDateOnlyCommandParser() = delete;

    // A day word or weekday name, compared lower-cased: today's words give today, tomorrow's
    // tomorrow, a weekday's abbreviation (with or without its full stop) or name the next day
    // of that weekday from today on (today's own weekday gives today). Nothing otherwise.
    static std::optional<EXDateOnly> dateOnlyFromCommand(const QString& text);
    // The text without surrounding white space, read as a command and else as a short date of
    // the locale (EXTypedDateParser: a day without a year that has passed means next year's).
    static std::optional<EXDateOnly> dateOnlyFromString(const QString& text);
    // The word for a day: the today word for today and the tomorrow word for tomorrow when set,
    // the lower-case weekday name for a day 2 to 6 days ahead; a null string otherwise.
    static QString commandForDateOnly(const std::optional<EXDateOnly>& dateOnly);

    static QString todayName();
    static QString todayShortName();
    static QString tomorrowName();
    static QString tomorrowShortName();
    static void setTodayName(const QString& name);
    static void setTodayShortName(const QString& name);
    static void setTomorrowName(const QString& name);
    static void setTomorrowShortName(const QString& name);

    // Forgets the names and day words; they are made again at next use for the locale then.
    static void resetForTesting();
};
