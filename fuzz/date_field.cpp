// Fuzz target of the due-date field's and the date-only field's reading of typed text: any text
// gives no day or a day; a due date is always 08:00 of its day; what the field then shows (in the
// medium and the full style) reads back to the same day. The first byte picks the user's
// language and the clock (a Wednesday in October, or a night in late December).
#include "FuzzSetting.h"

#include "values/EXCalendar.h"
#include "values/EXDateFieldParser.h"
#include "values/EXDateOnlyCommandParser.h"
#include "values/EXDateStyleFormat.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void resetParsers()
{
    EXDateFieldParser::resetForTesting();
    EXDateOnlyCommandParser::resetForTesting();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSetting::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzSetting::useLocale(data[0], resetParsers);
    EXCalendar::setNowForTesting(QDateTime::fromString(
        data[0] & 0x80 ? "2026-12-29T23:30:00Z" : "2026-10-21T13:30:00Z", Qt::ISODate));
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const EXCalendar calendar = EXCalendar::currentCalendar();

    // Made per locale: a format keeps the locale it was made in.
    static std::unique_ptr<EXDateStyleFormat> medium, full;
    static QString formatsLocale;
    const QString locale = QString::fromLatin1(icu::Locale::getDefault().getName());
    if (locale != formatsLocale) {
        medium = std::make_unique<EXDateStyleFormat>(EXDateStyleFormat::Medium);
        full = std::make_unique<EXDateStyleFormat>(EXDateStyleFormat::Full);
        formatsLocale = locale;
    }
    for (const EXDateStyleFormat* format : {medium.get(), full.get()}) {
        const QDateTime date = EXDateFieldParser::dateFromDisplayString(text, *format);
        if (!date.isValid())
            continue;
        const auto parts = calendar.components(date);
        if (parts.hour != 8 || parts.minute != 0 || parts.second != 0)
            std::abort();
        const QString shown = EXDateFieldParser::displayStringForDate(date, *format);
        if (EXDateFieldParser::dateFromDisplayString(shown, *format) != date)
            std::abort();
    }
    if (const auto day = EXDateOnlyCommandParser::dateOnlyFromString(text)) {
        if (day->month() < 1 || day->month() > 12 || day->day() < 1
            || day->day() > calendar.numberOfDaysInMonthForDateOnly(day))
            std::abort();
    }
    return 0;
}
