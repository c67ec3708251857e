// EXTimeOnly: a time of day without a date, packed like EXDateOnly from hour, minute and second
// (8:30:00 is 8 * 65536 + 30 * 256). An absent time-only is std::nullopt.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

class EXTimeOnly {
public:
    EXTimeOnly() = default; // 00:00:00, packed value 0
    explicit EXTimeOnly(int64_t encodedValue) : encodedValue_(encodedValue) {}
    EXTimeOnly(int64_t hour, int64_t minute, int64_t second)
        : encodedValue_(encodedValueForHour(hour, minute, second)) {}

    // Hour, minute and second of `date` in the current calendar; a null date means now.
    static EXTimeOnly timeOnlyFromDate(const QDateTime& date = QDateTime());
    static EXTimeOnly timeOnlyWithHour(int64_t hour, int64_t minute, int64_t second)
    {
        return EXTimeOnly(hour, minute, second);
    }
    static EXTimeOnly timeOnlyWithIntegerValue(int64_t value) { return EXTimeOnly(value); }
    static int64_t encodedValueForHour(int64_t hour, int64_t minute, int64_t second);

    // "%02d:%02d:%02d"; a null string for an absent value.
    static QString stringFromTimeOnly(const std::optional<EXTimeOnly>& value);
    // "h:m:s" with hour 0..23, minute and second 0..59, all three required.
    static std::optional<EXTimeOnly> timeOnlyFromString(const QString& text);

    int64_t hour() const;
    int64_t minute() const;
    int64_t second() const;
    int64_t integerValue() const { return encodedValue_; }

    // Today at this time of day in the current time zone, in UTC.
    QDateTime date() const;
    // "%d:%02d:%02d".
    QString description() const;
    size_t hash() const { return size_t(encodedValue_ ^ (encodedValue_ >> 32)); }

    int compare(const std::optional<EXTimeOnly>& other) const;
    friend bool operator==(EXTimeOnly a, EXTimeOnly b) = default;
    friend auto operator<=>(EXTimeOnly a, EXTimeOnly b) = default;

private:
    int64_t encodedValue_ = 0;
};

inline size_t qHash(EXTimeOnly value, size_t seed = 0) { return value.hash() ^ seed; }

template <> struct std::hash<EXTimeOnly> {
    size_t operator()(EXTimeOnly value) const noexcept { return value.hash(); }
};

Q_DECLARE_METATYPE(EXTimeOnly)
