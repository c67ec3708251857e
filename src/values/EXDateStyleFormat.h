// EXDateStyleFormat: a day written in one of the locale's date styles ("Oct 21, 2026", "Wednesday,
// October 21, 2026") and read back from that text. The output format of the date fields.
#pragma once

#include "values/EXDateOnly.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// Writes and reads in ICU's default locale and time zone at the time of the call; usable from
// any thread (the ICU formats behind it are per thread).
class EXDateStyleFormat {
public:
    // Styles in the platform's numbering; another number counts as Medium.
    enum Style : int64_t { Short = 1, Medium = 2, Long = 3, Full = 4 };

    explicit EXDateStyleFormat(int64_t style = Medium);
    ~EXDateStyleFormat();
    EXDateStyleFormat(const EXDateStyleFormat&) = delete;
    EXDateStyleFormat& operator=(const EXDateStyleFormat&) = delete;

    int64_t dateStyle() const { return style_; }
    void setDateStyle(int64_t style);

    // The day of `date` in the current time zone; empty for an invalid date.
    QString stringFromDate(const QDateTime& date) const;
    QString stringFromDateOnly(const std::optional<EXDateOnly>& dateOnly) const;
    // The day the text names in this style; the whole text must be read and name a real day.
    std::optional<EXDateOnly> dateOnlyFromString(const QString& text) const;

private:
    int64_t style_ = Medium;
};
