/*
 * Converts between a packed calendar date, its text and a moment. Packing and unpacking are left
 * to EXPackedValue, while ICU's calendar supplies the fields of a moment and builds noon of a day.
 * Parts are stored as given and are first brought into range when date() builds a moment, so a
 * value can hold a day that its month does not have.
 */
#include "values/EXDateOnly.h"

#include "values/EXCalendar.h"
#include "values/EXICU.h"
#include "values/EXPackedValue.h"

#include <algorithm>
#include <limits>

namespace {

// Years beyond this cannot be packed without overflowing the 64-bit value.
constexpr int64_t kLargestYear = (std::numeric_limits<int64_t>::max() >> 16) - 1;

// ICU's calendar fields are 32-bit but a packed year can be larger. Clamping stops such a year
// from wrapping round to an unrelated one.
int32_t clampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

} // namespace

EXDateOnly EXDateOnly::dateOnlyFromDate(const QDateTime& date)
{
    auto calendar = EXICU::createCurrentCalendar();
    UErrorCode status = U_ZERO_ERROR;
    // An invalid date is replaced by the current moment, so the caller gets today and no sign of
    // failure.
    calendar->setTime(EXICU::toUDate(date.isValid() ? date : EXCalendar::now()),
                      status);
    const int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
    // ICU months start at 0, so 1 is added here and subtracted again in date().
    const int32_t month = calendar->get(UCAL_MONTH, status) + 1;
    const int32_t day = calendar->get(UCAL_DATE, status);
    return EXDateOnly(year, month, day);
}

EXDateOnly EXDateOnly::dateOnlyFromDateComponents(const EXDateComponents& components)
{
    return EXDateOnly(components.year.value_or(0), components.month.value_or(0),
                      components.day.value_or(0));
}

int64_t EXDateOnly::encodedValueForYear(int64_t year, int64_t month, int64_t day)
{
    // For example, 2024, 3, 5 packs as 2024 * 65536 + 3 * 256 + 5 = 132645637.
    return EXPackedValue::pack(year, month, day);
}

QString EXDateOnly::stringFromDateOnly(const std::optional<EXDateOnly>& value)
{
    if (!value)
        return QString();
    return QString::asprintf("%04lld-%02lld-%02lld", (long long)value->year(),
                             (long long)value->month(), (long long)value->day());
}

std::optional<EXDateOnly> EXDateOnly::dateOnlyFromString(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    const auto parts =
        EXPackedValue::scan(text, u'-', -kLargestYear, kLargestYear, 1, 12, 1, 31);
    if (!parts)
        return std::nullopt;
    return EXDateOnly((*parts)[0], (*parts)[1], (*parts)[2]);
}

int64_t EXDateOnly::year() const
{
    return EXPackedValue::first(encodedValue_);
}

int64_t EXDateOnly::month() const
{
    return EXPackedValue::second(encodedValue_);
}

int64_t EXDateOnly::day() const
{
    return EXPackedValue::third(encodedValue_);
}

QDateTime EXDateOnly::date() const
{
    auto calendar = EXICU::createCurrentCalendar();
    // Clears the present time first, so minutes, seconds and milliseconds do not carry over into
    // noon.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, clampToInt32(year()));
    calendar->set(UCAL_MONTH, clampToInt32(month() - 1));
    calendar->set(UCAL_DATE, clampToInt32(day()));
    calendar->set(UCAL_HOUR_OF_DAY, 12);
    UErrorCode status = U_ZERO_ERROR;
    // The fields are resolved here: 30 February 2024 becomes noon on 1 March, while the packed
    // value stays unchanged.
    const UDate moment = calendar->getTime(status);
    return U_FAILURE(status) ? QDateTime() : EXICU::fromUDate(moment);
}

QString EXDateOnly::description() const
{
    return QString::asprintf("%lld-%02lld-%02lld", (long long)year(), (long long)month(),
                             (long long)day());
}

int EXDateOnly::compare(const std::optional<EXDateOnly>& other) const
{
    // The absent case is tested first, which makes the dereferences after it valid. For positive
    // years the packed order is date order, since the year fills the highest bits, then the month,
    // then the day.
    if (!other || encodedValue_ > other->encodedValue_)
        return 1;
    return encodedValue_ < other->encodedValue_ ? -1 : 0;
}
