/*
 * Converts a time of day between its packed integer, text and moments on the calendar. The packed
 * integer is the only state: hour(), minute() and second() unpack it at each call, and the text
 * forms and date() go through them. Reading text checks the ranges of a clock; the constructors
 * and encodedValueForHour() check nothing.
 */
#include "values/EXTimeOnly.h"

#include "values/EXCalendar.h"
#include "values/EXICU.h"
#include "values/EXPackedValue.h"

EXTimeOnly EXTimeOnly::timeOnlyFromDate(const QDateTime& date)
{
    auto calendar = EXICU::createCurrentCalendar();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(EXICU::toUDate(date.isValid() ? date : EXCalendar::now()),
                      status);
    return EXTimeOnly(calendar->get(UCAL_HOUR_OF_DAY, status), calendar->get(UCAL_MINUTE, status),
                      calendar->get(UCAL_SECOND, status));
}

int64_t EXTimeOnly::encodedValueForHour(int64_t hour, int64_t minute, int64_t second)
{
    return EXPackedValue::pack(hour, minute, second);
}

QString EXTimeOnly::stringFromTimeOnly(const std::optional<EXTimeOnly>& value)
{
    if (!value)
        return QString();
    // %lld takes a long long, and int64_t may be a different type of the same width, hence the
    // casts.
    return QString::asprintf("%02lld:%02lld:%02lld", (long long)value->hour(),
                             (long long)value->minute(), (long long)value->second());
}

std::optional<EXTimeOnly> EXTimeOnly::timeOnlyFromString(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    const auto parts = EXPackedValue::scan(text, u':', 0, 23, 0, 59, 0, 59);
    if (!parts)
        return std::nullopt;
    return EXTimeOnly((*parts)[0], (*parts)[1], (*parts)[2]);
}

int64_t EXTimeOnly::hour() const
{
    return EXPackedValue::first(encodedValue_);
}

int64_t EXTimeOnly::minute() const
{
    return EXPackedValue::second(encodedValue_);
}

int64_t EXTimeOnly::second() const
{
    return EXPackedValue::third(encodedValue_);
}

QDateTime EXTimeOnly::date() const
{
    auto calendar = EXICU::createCurrentCalendar();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(EXICU::toUDate(EXCalendar::now()), status);
    const int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
    const int32_t month = calendar->get(UCAL_MONTH, status);
    const int32_t day = calendar->get(UCAL_DATE, status);
    // Today's fields must be read before this call, which drops them all, milliseconds included,
    // so that the moment falls on a whole second.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, year);
    calendar->set(UCAL_MONTH, month);
    calendar->set(UCAL_DATE, day);
    calendar->set(UCAL_HOUR_OF_DAY, int32_t(hour()));
    calendar->set(UCAL_MINUTE, int32_t(minute()));
    calendar->set(UCAL_SECOND, int32_t(second()));
    const UDate moment = calendar->getTime(status);
    // ICU calls given a failed status return without working, so one check here covers them all.
    return U_FAILURE(status) ? QDateTime() : EXICU::fromUDate(moment);
}

QString EXTimeOnly::description() const
{
    return QString::asprintf("%lld:%02lld:%02lld", (long long)hour(), (long long)minute(),
                             (long long)second());
}

int EXTimeOnly::compare(const std::optional<EXTimeOnly>& other) const
{
    // The hour holds the highest bits, so packed order is clock order: 8:30:00 is 531968 and
    // 8:30:01 is 531969. An absent time sorts before a present one.
    if (!other || encodedValue_ > other->encodedValue_)
        return 1;
    return encodedValue_ < other->encodedValue_ ? -1 : 0;
}
