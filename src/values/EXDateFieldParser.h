// EXDateFieldParser: what a person may type into a due-date field: a day word ("tod", "tomorrow",
// their texts in the user's language), a weekday name, or a short date of the user's locale.
// The date field and the quick-entry command "#fri" read their text here.
#pragma once

#include <QDateTime>
#include <QString>

// Class operations, safe on any thread. Answers are days standardised to 08:00 local time, in
// UTC; an invalid QDateTime means the text names no day. The weekday words of the user's
// language are made once per process, at first use; "today" is EXCalendar::now() at each call.
class EXDateFieldParser {
public:
    EXDateFieldParser() = delete;

    // A day word or weekday name, compared lower-cased as a whole (blanks count): today's and
    // tomorrow's words, then for Sunday to Saturday the local abbreviation, the local name and
    // the English ones ("sun", "sunday"). A weekday gives the next such day after today, so
    // today's own weekday gives a week ahead.
    static QDateTime dateFromCommand(const QString& text);
    // A day word, else a short date of the locale (EXTypedDateParser).
    static QDateTime dateFromString(const QString& text);

    // Makes the weekday words again at next use, for the locale in force then.
    static void resetForTesting();
};
