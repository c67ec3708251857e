// Pins the clock of EXCalendar::now() for the lifetime of the object (test folders that link
// brivanta_values).
#pragma once

#include "values/EXCalendar.h"

class PinnedNow {
public:
    explicit PinnedNow(const QDateTime& moment) { EXCalendar::setNowForTesting(moment); }
    ~PinnedNow() { EXCalendar::setNowForTesting(QDateTime()); }
    PinnedNow(const PinnedNow&) = delete;
    PinnedNow& operator=(const PinnedNow&) = delete;
};
