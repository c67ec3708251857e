// BVDateFormatter: writes points in time for titles and rows, through ICU in the user's locale,
// time zone and calendar: by a pattern ("EE, MMM d") or by one of the locale's date styles.
#pragma once

#include <QDateTime>
#include <QString>

#include <unicode/uversion.h>

#include <memory>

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
    std::unique_ptr<icu::DateFormat> format_;
};
