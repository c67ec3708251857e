// BVDateFormatter: ICU date formats made at first use and kept.
#include "overview/BVDateFormatter.h"

#include "values/EXICU.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

namespace {

// Turns dates into text with an ICU format that is built for the first valid date and then reused.
// The constructors only record a pattern or a style, and format() decides between them. Before
// each use the format adopts a fresh current calendar, which it then owns.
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
    // Medium leaves the switch to end here, as would a value outside the enum.
    return icu::DateFormat::kMedium;
}

} // namespace

BVDateFormatter::BVDateFormatter(const QString& pattern)
    : pattern_(pattern)
{
}

BVDateFormatter::BVDateFormatter(Style dateStyle)
    : style_(dateStyle)
{
}

// Defined here because deleting the format needs the full ICU class, which the header only
// declares.
BVDateFormatter::~BVDateFormatter() = default;

icu::DateFormat* BVDateFormatter::format() const
{
    // Once made, the format keeps its locale, even if the default locale changes later.
    if (format_)
        return format_.get();
    if (pattern_) {
        UErrorCode status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(EXICU::toUnicodeString(*pattern_),
                                                              icu::Locale::getDefault(), status);
        // A pattern that fails is dropped for the medium style. If ICU gives no format there
        // either, format_ stays null and the next call tries again.
        if (U_SUCCESS(status))
            format_ = std::move(format);
        else
            format_.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
    } else {
        format_.reset(icu::DateFormat::createDateInstance(icuStyle(style_)));
    }
    return format_.get();
}

QString BVDateFormatter::stringFromDate(const QDateTime& date) const
{
    if (!date.isValid())
        return QString();
    icu::DateFormat* made = format();
    if (!made)
        return QString();
    // The calendar follows the time zone the process has now, as the rest of the dates do.
    made->adoptCalendar(EXICU::createCurrentCalendar().release());
    icu::UnicodeString text;
    made->format(EXICU::toUDate(date), text);
    return EXICU::fromUnicodeString(text);
}
