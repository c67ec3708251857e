// EXTypedDateParser: reads a day that a person typed in one of the five short date forms of the
// current locale (day, month and year; the same with the month's name; day and month; day and
// month's name; weekday, day and month's name), and the weekday words both date fields share.
#pragma once

#include "values/EXDateOnly.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

// Class operations, safe on any thread. The formats are made once per process for ICU's default
// locale and time zone at first use; "today" is EXCalendar::now() read at each call.
class EXTypedDateParser {
public:
    EXTypedDateParser() = delete;

    // The day the text names, or nothing. The text must be one of the five forms as a whole,
    // without surrounding blanks, and name a real day (no 31 February). A form without a year
    // takes this year, and the next one when that day has already passed; today stays today.
    static std::optional<EXDateOnly> dateOnlyFromString(const QString& text);

    // Adds a lower-cased weekday word to `words` with its weekday (1 Sunday .. 7 Saturday), and
    // the same word without its final full stop ("mo." also as "mo"), so that an abbreviation
    // can be typed with or without it. A word already there keeps its first weekday.
    static void
    addWeekdayWord(QHash<QString, int64_t>& words, const QString& word, int64_t weekday);

    // Makes the formats again at next use, for the locale and zone in force then.
    static void resetForTesting();
};
