// ETCustomRepeat: one custom repeat rule of a task: every `interval` days, weeks, months or years,
// for the last three on the weekdays, month days or months of an occurrence bitmask.
#pragma once

#include <QList>

#include <cstdint>

// A plain value; any numbers may be held (a peer can send any), and hasOccurrences() tells
// whether they make a rule that yields dates. Frequencies: 0 daily, 1 weekly, 2 monthly,
// 3 yearly. Occurrence bit n: weekly, weekday n + 1 (1 Sunday .. 7 Saturday); monthly, day
// n + 1 of the month; yearly, month n + 1. Daily rules have no occurrence bits.
class ETCustomRepeat {
public:
    ETCustomRepeat() = default; // daily, every 1 day, no occurrences
    ETCustomRepeat(int16_t frequency, int64_t interval, int64_t occurrences)
        : frequency_(frequency), interval_(interval), occurrences_(occurrences)
    {
    }

    int16_t frequency() const { return frequency_; }
    void setFrequency(int16_t frequency) { frequency_ = frequency; }
    int64_t interval() const { return interval_; }
    void setInterval(int64_t interval) { interval_ = interval; }
    int64_t occurrences() const { return occurrences_; }
    void setOccurrences(int64_t occurrences) { occurrences_ = occurrences; }

    // The occurrence bits that mean something for the frequency; 0 for a daily rule or an
    // unknown frequency.
    int64_t validOccurrences() const;
    // Whether the rule yields any date at all: a known frequency, an interval of 1 or more and,
    // except for daily rules, at least one valid occurrence bit. A rule without occurrences must
    // be left alone by whoever computes its dates: searching its mask would never end.
    bool hasOccurrences() const;
    // The valid occurrences as ascending numbers: weekdays 1..7, days 1..31 or months 1..12;
    // empty for a daily rule or an unknown frequency.
    QList<int64_t> occurrenceList() const;

    friend bool operator==(const ETCustomRepeat&, const ETCustomRepeat&) = default;

private:
    int16_t frequency_ = 0;
    int64_t interval_ = 1;
    int64_t occurrences_ = 0;
};
