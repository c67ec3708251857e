// BVDateFormatter: writes points in time for titles and rows, through ICU in the user's locale,
// time zone and calendar: by a pattern ("EE, MMM d") or by one of the locale's date styles.
#pragma once

#include <QDateTime>
#include <QString>

#include <unicode/uversion.h>

#include <memory>
#include <optional>

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

class BVDateFormatter {
public:
    enum Style { Full, Long, Medium, Short };

    // A pattern of ICU's date-format syntax; the locale's medium style when it does not parse.
    explicit BVDateFormatter(const QString& pattern);
    explicit BVDateFormatter(Style dateStyle);
    ~BVDateFormatter();
    BVDateFormatter(const BVDateFormatter&) = delete;
    BVDateFormatter& operator=(const BVDateFormatter&) = delete;

    // A null string for an invalid date.
    QString stringFromDate(const QDateTime& date) const;

private:
    // The ICU format, made at the first date written, in the locale of that moment (a list's
    // controller makes its formatters when its screen is built; most lists never write a date
    // with them). Null when ICU has no data for it.
    icu::DateFormat* format() const;

    std::optional<QString> pattern_; // none: the format of style_
    Style style_ = Medium;
    mutable std::unique_ptr<icu::DateFormat> format_;
};
