// Pins the clock of EXCalendar::now() for the lifetime of the object (test folders that link
// brivanta_values).
#pragma once

#include "values/EXCalendar.h"

class PinnedNow {
public:
    explicit PinnedNow(const QDateTime& moment) : moment_(moment)
    {
        EXCalendar::setNowForTesting(moment);
        current() = this;
    }
    ~PinnedNow()
    {
        EXCalendar::setNowForTesting(QDateTime());
        current() = nullptr;
    }
    PinnedNow(const PinnedNow&) = delete;
    PinnedNow& operator=(const PinnedNow&) = delete;

    // Moves the pinned clock on by `ms` (nothing when none is pinned), for fixtures whose steps
    // must get stamps in the order they were made, as a running clock gives them.
    static void tick(int ms = 1)
    {
        if (PinnedNow* pinned = current()) {
            pinned->moment_ = pinned->moment_.addMSecs(ms);
            EXCalendar::setNowForTesting(pinned->moment_);
        }
    }

private:
    static PinnedNow*& current()
    {
        static PinnedNow* pinned = nullptr;
        return pinned;
    }

    QDateTime moment_;
};
