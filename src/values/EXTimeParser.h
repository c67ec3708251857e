// EXTimeParser: what a person may type as a time of day ("9:30", "2:30 pm", "19:05:30", "7") in
// the user's locale, and the short form a time of day is shown in. Both time fields read here.
#pragma once

#include <QDateTime>
#include <QString>

// Class operations, safe on any thread. The formats are made once per process for ICU's default
// locale and time zone at first use. Moments are QDateTime in UTC; an invalid one means no time.
class EXTimeParser {
public:
    EXTimeParser() = delete;

    // Word commands for times; there are none, so always no time.
    static QDateTime timeFromCommand(const QString& text);
    // The time of day the text names, on 1970-01-01 in the current time zone; no time when the
    // text is not a whole time. Tried in this order: "h:m:s a", "h:m a", "h a", which tolerate
    // blanks, separators and the letter case of the day-period marker, then "H:m:s", "H:m", "H"
    // as written. A pattern counts only when it read the whole text, and in every pattern a
    // field out of its range (hour 25, minute 75, hour 13 with a marker) means no time.
    static QDateTime timeFromString(const QString& text);
    // The moment's time of day in the locale's short time style; a null string for no time.
    static QString stringFromTime(const QDateTime& time);

    // Makes the formats again at next use, for the locale and zone in force then.
    static void resetForTesting();
};
