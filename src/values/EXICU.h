// The bridge to ICU: the process's current calendar (Gregorian, default time zone and locale) and
// conversion between QDateTime (kept in UTC) and ICU's millisecond dates.
#pragma once

#include <QDateTime>
#include <QString>

#include <unicode/calendar.h>
#include <unicode/unistr.h>

#include <memory>

namespace EXICU {

// A new Gregorian calendar in the process's time zone and locale, lenient; never null.
std::unique_ptr<icu::Calendar> createCurrentCalendar();

UDate toUDate(const QDateTime& date);
QDateTime fromUDate(UDate date); // in UTC

// The same UTF-16 text on either side; a null QString becomes an empty UnicodeString.
icu::UnicodeString toUnicodeString(const QString& text);
QString fromUnicodeString(const icu::UnicodeString& text);
// The text lower-cased by the rules of ICU's default locale (the user's language); a null text
// stays null.
QString lowercased(const QString& text);

// Makes ICU pick up the TZ environment variable again (after a test or the user changed it).
void resetDefaultTimeZone();

// The ICU locale id of the POSIX locale name that governs dates and times: LC_ALL when set, else
// LC_TIME, else LANG (empty values count as unset), without its encoding and modifier
// ("de_DE.UTF-8" becomes "de_DE", "C" and "POSIX" become "en_US_POSIX"); empty when none is set.
QString timeLocaleId(const QByteArray& lcAll, const QByteArray& lcTime, const QByteArray& lang);

// Makes ICU's default locale, which every date and time format, calendar and date parser of
// the program follows, the one of this process's LC_ALL, LC_TIME and LANG (ICU by itself takes
// the locale of messages, so "LANG=C.UTF-8 LC_TIME=de_DE.UTF-8" would show English dates).
// Leaves the default alone when none is set.
void adoptTimeLocaleOfEnvironment();

// Reads what the first calendar and date format of the default locale load from ICU's data (the
// host's time zone, the locale's week rules, date symbols, those of a format given a calendar,
// and number format), which ICU keeps for every thread: called on another thread, the main
// thread finds it ready in place of loading it at its first date. Changes no default.
void loadLocaleData();

} // namespace EXICU
