// The setting of the fuzz targets for typed text: a quiet log, Berlin's time zone (with daylight
// saving) and a user's language chosen by the input's first byte.
#pragma once

#include "core/Log.h"
#include "values/EXICU.h"

#include <unicode/locid.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace FuzzSetting {

inline void setUp()
{
    platform::setLogSink([](const QString&) {});
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXICU::resetDefaultTimeZone();
}

// Makes en_US, de_DE or fr_FR ICU's default locale; `reset` drops what was made for the
// previous one; nothing happens while the locale stays.
template <typename Reset>
void useLocale(uint8_t choice, Reset reset)
{
    static const char* const kLocales[] = {"en_US", "de_DE", "fr_FR"};
    static const char* current = nullptr;
    const char* wanted = kLocales[choice % 3];
    if (wanted == current)
        return;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(wanted), status);
    reset();
    current = wanted;
}

} // namespace FuzzSetting
