#include "values/EXICU.h"

#include "core/Log.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <string>

namespace EXICU {

namespace {

std::unique_ptr<icu::Calendar> makeCurrentCalendar()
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

} // namespace

std::unique_ptr<icu::Calendar> createCurrentCalendar()
{
    // Making a calendar looks the locale's week rules up; a copy of one made for the same locale
    // and zone costs a fraction of that (every date shown in a list row asks for a calendar).
    // Per thread: the copy is taken while no other thread can change the original.
    struct Made {
        std::string locale;
        std::unique_ptr<icu::Calendar> calendar;
    };
    thread_local Made made;
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    const char* locale = icu::Locale::getDefault().getName();
    if (!made.calendar || made.locale != locale || !zone
        || !(*zone == made.calendar->getTimeZone()))
        made = {locale, makeCurrentCalendar()};
    std::unique_ptr<icu::Calendar> calendar(made.calendar->clone());
    // A new calendar stands at the present moment, as a freshly made one would.
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icu::Calendar::getNow(), status);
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

QString timeLocaleId(const QByteArray& lcAll, const QByteArray& lcTime, const QByteArray& lang)
{
    const QByteArray& name = !lcAll.isEmpty() ? lcAll : !lcTime.isEmpty() ? lcTime : lang;
    if (name.isEmpty())
        return QString();
    QByteArray base = name;
    for (const char separator : {'.', '@'})
        if (const qsizetype at = base.indexOf(separator); at >= 0)
            base.truncate(at);
    if (base.isEmpty() || base == "C" || base == "POSIX")
        return QStringLiteral("en_US_POSIX");
    return QString::fromLatin1(icu::Locale::createCanonical(base.constData()).getName());
}

void adoptTimeLocaleOfEnvironment()
{
    const QString id = timeLocaleId(qgetenv("LC_ALL"), qgetenv("LC_TIME"), qgetenv("LANG"));
    if (id.isEmpty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(id.toLatin1().constData()), status);
    if (U_FAILURE(status))
        platform::logf("WARNING: Could not use the date locale %s: %s", qUtf8Printable(id),
                       u_errorName(status));
}

void loadLocaleData()
{
    std::unique_ptr<icu::Calendar> calendar = createCurrentCalendar();
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
    icu::UnicodeString text;
    if (format) {
        const UDate now = calendar->getNow();
        // As the lists' formats are given each date's calendar: that looks the symbols up for the
        // calendar's own locale, which ICU keeps apart from the format's.
        format->adoptCalendar(calendar.release());
        format->format(now, text);
    }
}

} // namespace EXICU
