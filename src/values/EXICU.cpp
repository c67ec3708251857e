#include "values/EXICU.h"

#include "platform/Log.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>

namespace EXICU {

std::unique_ptr<icu::Calendar> createCurrentCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(status);
    if (U_FAILURE(status)) {
        // Only an ICU without data fails here; the root locale still computes correctly.
        platform::logf("ERROR: Could not create calendar: %s", u_errorName(status));
        status = U_ZERO_ERROR;
        calendar = std::make_unique<icu::GregorianCalendar>(icu::Locale::getRoot(), status);
    }
    calendar->setLenient(true);
    return calendar;
}

UDate toUDate(const QDateTime& date)
{
    return UDate(date.toMSecsSinceEpoch());
}

QDateTime fromUDate(UDate date)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(date)), Qt::UTC);
}

icu::UnicodeString toUnicodeString(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromUnicodeString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString lowercased(const QString& text)
{
    if (text.isNull())
        return QString();
    icu::UnicodeString unicode = toUnicodeString(text);
    unicode.toLower(icu::Locale::getDefault());
    return fromUnicodeString(unicode);
}

void resetDefaultTimeZone()
{
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
}

} // namespace EXICU
