// Parsing is strict and reads the fields in UTC from noon, so no daylight-saving change can make a
// day fail or move.
#include "values/EXDateStyleFormat.h"

#include "values/EXCalendar.h"
#include "values/EXICU.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace {

icu::DateFormat::EStyle icuStyle(int64_t style)
{
    switch (style) {
    case EXDateStyleFormat::Short:
        return icu::DateFormat::kShort;
    case EXDateStyleFormat::Long:
        return icu::DateFormat::kLong;
    case EXDateStyleFormat::Full:
        return icu::DateFormat::kFull;
    default:
        return icu::DateFormat::kMedium;
    }
}

int64_t knownStyle(int64_t style)
{
    return style >= EXDateStyleFormat::Short && style <= EXDateStyleFormat::Full
        ? style
        : EXDateStyleFormat::Medium;
}

} // namespace

EXDateStyleFormat::EXDateStyleFormat(int64_t style)
{
    setDateStyle(style);
}

EXDateStyleFormat::~EXDateStyleFormat() = default;

void EXDateStyleFormat::setDateStyle(int64_t style)
{
    style_ = knownStyle(style);
    format_.reset(icu::DateFormat::createDateInstance(icuStyle(style_), icu::Locale::getDefault()));
    if (format_)
        format_->setLenient(false);
}

QString EXDateStyleFormat::stringFromDate(const QDateTime& date) const
{
    if (!format_ || !date.isValid())
        return QString(QLatin1String(""));
    icu::UnicodeString text;
    format_->format(EXICU::toUDate(date), text);
    return EXICU::fromUnicodeString(text);
}

QString EXDateStyleFormat::stringFromDateOnly(const std::optional<EXDateOnly>& dateOnly) const
{
    if (!dateOnly)
        return QString(QLatin1String(""));
    const EXCalendar calendar = EXCalendar::currentCalendar();
    return stringFromDate(calendar.dateForDateOnly(dateOnly, EXTimeOnly(12, 0, 0)));
}

std::optional<EXDateOnly> EXDateStyleFormat::dateOnlyFromString(const QString& text) const
{
    if (!format_ || text.isEmpty())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar fields(*icu::TimeZone::getGMT(), icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    fields.setLenient(false);
    const EXDateOnly today = EXCalendar::currentCalendar().dateOnlyForToday();
    fields.clear();
    fields.set(int32_t(today.year()), int32_t(today.month() - 1), int32_t(today.day()), 12, 0, 0);
    const icu::UnicodeString source = EXICU::toUnicodeString(text);
    icu::ParsePosition position(0);
    format_->parse(source, fields, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return std::nullopt;
    fields.getTime(status); // a strict calendar refuses a 31 February here
    const EXDateOnly day(fields.get(UCAL_EXTENDED_YEAR, status), fields.get(UCAL_MONTH, status) + 1,
                         fields.get(UCAL_DATE, status));
    if (U_FAILURE(status))
        return std::nullopt;
    return day;
}
