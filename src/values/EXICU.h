// The bridge to ICU: the process's current calendar (Gregorian, default time zone and locale) and
// conversion between QDateTime (kept in UTC) and ICU's millisecond dates.
#pragma once

#include <QDateTime>

#include <unicode/calendar.h>

#include <memory>

namespace EXICU {

// A new Gregorian calendar in the process's time zone and locale, lenient; never null.
std::unique_ptr<icu::Calendar> createCurrentCalendar();

UDate toUDate(const QDateTime& date);
QDateTime fromUDate(UDate date); // in UTC

// Makes ICU pick up the TZ environment variable again (after a test or the user changed it).
void resetDefaultTimeZone();

} // namespace EXICU
