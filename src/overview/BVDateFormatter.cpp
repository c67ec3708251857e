// BVDateFormatter: ICU date formats made once and kept.
#include "overview/BVDateFormatter.h"

#include "values/EXICU.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

namespace {

icu::DateFormat::EStyle icuStyle(BVDateFormatter::Style style)
{
    switch (style) {
    case BVDateFormatter::Full:
        return icu::DateFormat::kFull;
    case BVDateFormatter::Long:
        return icu::DateFormat::kLong;
    case BVDateFormatter::Short:
        return icu::DateFormat::kShort;
    case BVDateFormatter::Medium:
        break;
    }
    return icu::DateFormat::kMedium;
}

} // namespace

BVDateFormatter::BVDateFormatter(const QString& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(EXICU::toUnicodeString(pattern),
                                                          icu::Locale::getDefault(), status);
    if (U_SUCCESS(status))
        format_ = std::move(format);
    else
        format_.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
}

BVDateFormatter::BVDateFormatter(Style dateStyle)
    : format_(icu::DateFormat::createDateInstance(icuStyle(dateStyle)))
{
}

BVDateFormatter::~BVDateFormatter() = default;

QString BVDateFormatter::stringFromDate(const QDateTime& date) const
{
    if (!date.isValid() || !format_)
        return QString();
    // The calendar follows the time zone the process has now, as the rest of the dates do.
    format_->adoptCalendar(EXICU::createCurrentCalendar().release());
    icu::UnicodeString text;
    format_->format(EXICU::toUDate(date), text);
    return EXICU::fromUnicodeString(text);
}
