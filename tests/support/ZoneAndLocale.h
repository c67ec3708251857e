// Switches the process to another time zone and ICU default locale for the lifetime of the object
// (both for ICU and for Qt's local time), and restores the previous ones afterwards.
#pragma once

#include "values/EXICU.h"

#include <QByteArray>

#include <unicode/locid.h>

#include <cstdlib>
#include <ctime>

class ZoneAndLocale {
public:
    ZoneAndLocale(const char* zone, const char* locale)
        : previousZone_(qgetenv("TZ")), previousLocale_(icu::Locale::getDefault())
    {
        apply(zone, icu::Locale(locale));
    }
    ~ZoneAndLocale() { apply(previousZone_.constData(), previousLocale_); }
    ZoneAndLocale(const ZoneAndLocale&) = delete;
    ZoneAndLocale& operator=(const ZoneAndLocale&) = delete;

private:
    static void apply(const char* zone, const icu::Locale& locale)
    {
        setenv("TZ", zone, 1);
        tzset();
        EXICU::resetDefaultTimeZone();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
    }

    QByteArray previousZone_;
    icu::Locale previousLocale_;
};
