// Fuzz target of the date-only field's parser: any text gives no day or a real day (month 1..12,
// a day the month has), and a day of the coming week that has a word reads back from that word.
// The first byte picks the user's language and the clock (a Wednesday in October or December).
#include "FuzzSetting.h"

#include "values/EXCalendar.h"
#include "values/EXDateOnlyCommandParser.h"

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
    FuzzSetting::useLocale(data[0], EXDateOnlyCommandParser::resetForTesting);
    EXCalendar::setNowForTesting(QDateTime::fromString(
        data[0] & 0x80 ? "2026-12-29T23:30:00Z" : "2026-10-20T22:30:00Z", Qt::ISODate));
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const auto day = EXDateOnlyCommandParser::dateOnlyFromString(text);
    if (!day)
        return 0;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    if (day->month() < 1 || day->month() > 12 || day->day() < 1
        || day->day() > calendar.numberOfDaysInMonthForDateOnly(day))
        std::abort();
    const QString word = EXDateOnlyCommandParser::commandForDateOnly(day);
    if (!word.isNull() && EXDateOnlyCommandParser::dateOnlyFromString(word) != day)
        std::abort();
    return 0;
}
