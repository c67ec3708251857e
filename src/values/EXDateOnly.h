// EXDateOnly: a calendar date without a time, packed into one signed 64-bit integer
// (sign(year) * (|year| * 65536 + month * 256 + day)); it stands for 12:00 local time of that day.
// An absent date-only is std::nullopt; the packed value 0 is what storage uses for "none".
#pragma once

#include "values/EXDateComponents.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

class EXDateOnly {
public:
    EXDateOnly() = default; // packed value 0
    explicit EXDateOnly(int64_t encodedValue) : encodedValue_(encodedValue) {}
    // No range check: the calendar normalises out-of-range parts where a moment is asked for.
    EXDateOnly(int64_t year, int64_t month, int64_t day)
        : encodedValue_(encodedValueForYear(year, month, day)) {}

    // The year, month and day of `date` in the current calendar; a null date means now.
    static EXDateOnly dateOnlyFromDate(const QDateTime& date = QDateTime());
    static EXDateOnly dateOnlyWithYear(int64_t year, int64_t month, int64_t day)
    {
        return EXDateOnly(year, month, day);
    }
    static EXDateOnly dateOnlyWithIntegerValue(int64_t value) { return EXDateOnly(value); }
    // Packs the record's year, month and day as they stand; an absent part packs as 0.
    static EXDateOnly dateOnlyFromDateComponents(const EXDateComponents& components);
    static int64_t encodedValueForYear(int64_t year, int64_t month, int64_t day);

    // "%04d-%02d-%02d", the storage and XML form; a null string for an absent value.
    static QString stringFromDateOnly(const std::optional<EXDateOnly>& value);
    // The inverse of stringFromDateOnly: "y-m-d" with month 1..12 and day 1..31, blanks allowed
    // around the parts, text after the day ignored. Nothing for a null or malformed text.
    static std::optional<EXDateOnly> dateOnlyFromString(const QString& text);

    int64_t year() const;
    int64_t month() const;
    int64_t day() const;
    int64_t integerValue() const { return encodedValue_; }

    // Noon of this day in the current time zone, in UTC; out-of-range parts are normalised.
    QDateTime date() const;
    // "%d-%02d-%02d" (the year is not zero-filled).
    QString description() const;
    size_t hash() const { return size_t(encodedValue_ ^ (encodedValue_ >> 32)); }

    // -1, 0 or 1 by packed value; an absent other value orders before every value (answers 1).
    int compare(const std::optional<EXDateOnly>& other) const;
    friend bool operator==(EXDateOnly a, EXDateOnly b) = default;
    friend auto operator<=>(EXDateOnly a, EXDateOnly b) = default;

private:
    int64_t encodedValue_ = 0;
};

inline size_t qHash(EXDateOnly value, size_t seed = 0) { return value.hash() ^ seed; }

template <> struct std::hash<EXDateOnly> {
    size_t operator()(EXDateOnly value) const noexcept { return value.hash(); }
};

Q_DECLARE_METATYPE(EXDateOnly)
