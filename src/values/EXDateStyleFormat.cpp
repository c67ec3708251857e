// Parsing is strict and reads the fields in UTC from noon, so no daylight-saving change can make a
// day fail or move.
#include "values/EXDateStyleFormat.h"

#include "values/EXCalendar.h"
#include "values/EXICU.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cstring>
#include <string>
#include <vector>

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

// Making an ICU date format reads the locale's patterns and symbols: far dearer than using one,
// and every row of a task list holds a date field. So the formats are shared, one per style,
// locale and time zone, and per thread (an ICU format keeps a calendar it changes while it works).
struct SharedFormat {
    int64_t style = 0;
    std::string locale;
    icu::UnicodeString zone;
    std::unique_ptr<icu::DateFormat> format; // null when ICU has no data for the locale
};

constexpr size_t kSharedFormats = 8;

icu::DateFormat* sharedFormat(int64_t style)
{
    thread_local std::vector<SharedFormat> formats;
    const icu::Locale& locale = icu::Locale::getDefault();
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString zoneId;
    if (zone)
        zone->getID(zoneId);
    for (const SharedFormat& shared : formats)
        if (shared.style == style && shared.zone == zoneId
            && std::strcmp(shared.locale.c_str(), locale.getName()) == 0)
            return shared.format.get();
    if (formats.size() == kSharedFormats)
        formats.erase(formats.begin());
    SharedFormat made {style, locale.getName(), zoneId,
                       std::unique_ptr<icu::DateFormat>(
                           icu::DateFormat::createDateInstance(icuStyle(style), locale))};
    if (made.format)
        made.format->setLenient(false);
    formats.push_back(std::move(made));
    return formats.back().format.get();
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
}

QString EXDateStyleFormat::stringFromDate(const QDateTime& date) const
{
    icu::DateFormat* format = date.isValid() ? sharedFormat(style_) : nullptr;
    if (!format)
        return QString(QLatin1String(""));
    icu::UnicodeString text;
    format->format(EXICU::toUDate(date), text);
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
    icu::DateFormat* format = text.isEmpty() ? nullptr : sharedFormat(style_);
    if (!format)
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
    format->parse(source, fields, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return std::nullopt;
    fields.getTime(status); // a strict calendar refuses a 31 February here
    const EXDateOnly day(fields.get(UCAL_EXTENDED_YEAR, status), fields.get(UCAL_MONTH, status) + 1,
                         fields.get(UCAL_DATE, status));
    if (U_FAILURE(status))
        return std::nullopt;
    return day;
}
