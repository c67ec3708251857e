// Fuzz target of the time fields' parser: any text gives no time or a time of day on the
// default day (1970-01-01 local), and the time as shown in the short style reads back to itself.
// The first byte picks the user's language (en_US, de_DE or fr_FR).
#include "FuzzSetting.h"

#include "values/EXTimeParser.h"

#include <QTimeZone>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSetting::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzSetting::useLocale(data[0], EXTimeParser::resetForTesting);
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const QDateTime time = EXTimeParser::timeFromString(text);
    if (!time.isValid())
        return 0;
    const QDateTime local = time.toLocalTime();
    if (local.date() != QDate(1970, 1, 1))
        std::abort();
    const QString shown = EXTimeParser::stringFromTime(time);
    // The short style drops the seconds.
    const QDateTime minute = time.addSecs(-local.time().second());
    if (shown.isEmpty() || EXTimeParser::timeFromString(shown) != minute)
        std::abort();
    return 0;
}
