// EXDateFieldParser: what a person may type into a due-date field: a day word ("tod", "tomorrow",
// their texts in the user's language), a weekday name, or a short date of the user's locale.
// The date field and the quick-entry command "#fri" read their text here.
#pragma once

#include <QDateTime>
#include <QString>

class EXDateStyleFormat;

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

    // What a date field shows for a day: with the full style the format's text; otherwise the
    // texts of "DateToday" and "DateTomorrow" for today and tomorrow, the weekday's name for 2 to 6
    // days ahead, and the format's text for every other day. Empty for an invalid date. Every
    // such text reads back to the same day through dateFromDisplayString().
    static QString displayStringForDate(const QDateTime& date, const EXDateStyleFormat& format);
    // What a date field reads from its text: the format's own text first (so a date the field
    // showed reads back), then dateFromString().
    static QDateTime dateFromDisplayString(const QString& text, const EXDateStyleFormat& format);

    // Makes the weekday words again at next use, for the locale in force then.
    static void resetForTesting();
};
