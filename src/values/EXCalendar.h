// EXCalendar: one ICU Gregorian calendar (time zone, locale, first weekday and week-1 rule) and the
// conversions and day, week, month and year arithmetic between moments and date-only values.
#pragma once

#include "values/EXDateComponents.h"
#include "values/EXDateOnly.h"
#include "values/EXTimeOnly.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <cstdint>
#include <memory>
#include <optional>

// Moments are QDateTime in UTC; an invalid QDateTime stands for "no date" in and out. The wrapped
// calendar is lenient: fields out of range carry over (February 31 is March 2 or 3), and a wall
// time that daylight saving skips moves forward (a day without a midnight starts at 01:00).
// Not thread-safe: every operation reuses the one wrapped calendar, so make one per thread (they
// are cheap; currentCalendar() is what callers use). A moved-from calendar may only be assigned
// to or destroyed.
class EXCalendar {
public:
    // A new calendar in the process's current time zone and ICU default locale.
    static EXCalendar currentCalendar();
    // Wraps `calendar` (never null), whose names are formatted in `locale`.
    explicit EXCalendar(std::unique_ptr<icu::Calendar> calendar,
                        const icu::Locale& locale = icu::Locale::getDefault());
    EXCalendar(const EXCalendar& other);
    EXCalendar& operator=(const EXCalendar& other);
    EXCalendar(EXCalendar&&) noexcept = default;
    EXCalendar& operator=(EXCalendar&&) noexcept = default;
    ~EXCalendar();

    icu::Calendar& calendar() const { return *calendar_; }
    const icu::Locale& locale() const { return locale_; }

    // The current moment. Tests pin it with setNowForTesting; an invalid moment lets the real
    // clock through again. Safe on any thread.
    static QDateTime now();
    static void setNowForTesting(const QDateTime& moment);

    // The platform calendar's own operations. components() fills every field of the record;
    // dateFromComponents() starts from 1970-01-01 00:00:00 for the fields that are absent and uses
    // weekday and week of year only when the day is absent; dateByAddingComponents() adds years,
    // months, weeks (weekOfYear), days, hours, minutes and seconds in that order, keeping the wall
    // clock time across daylight-saving changes and pinning a day past the end of a shorter month
    // to its last day.
    EXDateComponents components(const QDateTime& date) const;
    QDateTime dateFromComponents(const EXDateComponents& components) const;
    QDateTime dateByAddingComponents(const EXDateComponents& components,
                                     const QDateTime& date) const;
    // The number of the date's day counted in whole days (a Julian day number); 0 for no date.
    int64_t ordinalityOfDay(const QDateTime& date) const;
    // The length of the month that holds the date (28..31); 0 for no date.
    int64_t numberOfDaysInMonth(const QDateTime& date) const;
    // The date formatted with an ICU pattern in this calendar's locale and time zone; a null
    // string for no date.
    QString stringFromDate(const QDateTime& date, const QString& pattern) const;

    // 1 Sunday .. 7 Saturday, from the locale.
    int64_t firstWeekday() const;

    // Conversions; no date (or no date-only) in gives no value (or 0) out.
    QDateTime dateByStrippingSecondsFromDate(const QDateTime& date) const;
    std::optional<EXDateOnly> dateOnlyForDate(const QDateTime& date) const;
    std::optional<EXTimeOnly> timeOnlyForDate(const QDateTime& date) const;
    EXTimeOnly timeOnlyForNow() const;
    // The day at the time-only's time, or at the start of the day when there is no time-only.
    QDateTime dateForDateOnly(const std::optional<EXDateOnly>& dateOnly,
                              const std::optional<EXTimeOnly>& timeOnly = std::nullopt) const;
    // The time of day on 1970-01-01, the calendar's default day.
    QDateTime dateForTimeOnly(const std::optional<EXTimeOnly>& timeOnly) const;
    QDateTime dateForStartOfDateOnly(const std::optional<EXDateOnly>& dateOnly) const;
    QDateTime dateForEndOfDateOnly(const std::optional<EXDateOnly>& dateOnly) const; // 23:59:59
    std::optional<EXDateComponents>
    dateComponentsForDateOnly(const std::optional<EXDateOnly>& dateOnly,
                              const std::optional<EXTimeOnly>& timeOnly = std::nullopt) const;
    // Out-of-range parts carried over: 2015-02-31 becomes 2015-03-03.
    std::optional<EXDateOnly> normalizedDateOnly(const std::optional<EXDateOnly>& dateOnly) const;
    EXDateOnly dateOnlyForToday() const;
    EXDateOnly dateOnlyForYesterday() const;
    EXDateOnly dateOnlyForTomorrow() const;

    // Arithmetic; n may be negative. Months and years pin to the end of a shorter month.
    std::optional<EXDateOnly> dateOnlyByAddingDays(int64_t days,
                                                   const std::optional<EXDateOnly>& dateOnly) const;
    std::optional<EXDateOnly>
    dateOnlyByAddingWeeks(int64_t weeks, const std::optional<EXDateOnly>& dateOnly) const;
    std::optional<EXDateOnly>
    dateOnlyByAddingMonths(int64_t months, const std::optional<EXDateOnly>& dateOnly) const;
    std::optional<EXDateOnly>
    dateOnlyByAddingYears(int64_t years, const std::optional<EXDateOnly>& dateOnly) const;
    // Whole days from the first to the second (negative when the second is earlier); 0 when
    // either is absent.
    int64_t daysFromDateOnly(const std::optional<EXDateOnly>& from,
                             const std::optional<EXDateOnly>& to) const;

    // Weekdays are 1 Sunday .. 7 Saturday; 0 for no date-only.
    int64_t weekdayForDateOnly(const std::optional<EXDateOnly>& dateOnly) const;
    static int64_t nextWeekday(int64_t weekday);
    // Steps of nextWeekday from `from` to `to` (0..6); both must be 1..7.
    static int64_t weekdaysFromWeekday(int64_t from, int64_t to);
    int64_t weekForDateOnly(const std::optional<EXDateOnly>& dateOnly) const;
    int64_t numberOfDaysInMonthForDateOnly(const std::optional<EXDateOnly>& dateOnly) const;
    // The full month name ("MMMM") in the calendar's locale; a null string for no date-only.
    QString nameForMonthOfDateOnly(const std::optional<EXDateOnly>& dateOnly) const;
    // Seven texts, one per weekday from firstWeekday() on, each a day formatted with `format`.
    QStringList createWeekdayStringsWithDateFormat(const QString& format) const;
    QStringList createWeekdayNames() const;      // "EEEE"
    QStringList createWeekdayShortNames() const; // "EEE"
    QStringList createWeekdayInitials() const;   // "EEEEE"

private:
    bool setMoment(const QDateTime& date) const;
    int32_t field(UCalendarDateFields f) const;

    std::unique_ptr<icu::Calendar> calendar_;
    icu::Locale locale_;
};
