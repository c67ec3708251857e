// BVCustomRepeatFactory: the vocabulary of custom repeat rules: frequency choices and titles, the
// meaning of the occurrence bits per frequency, the weekday order of the editor's grid, the grid
// labels, and the editing state that keeps an interval and occurrences per frequency.
#pragma once

#include "values/EXBitmaskFactory.h"
#include "values/EXCalendar.h"
#include "values/EXChoiceList.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Frequencies: 0 daily, 1 weekly, 2 monthly, 3 yearly. Stored occurrence bit n means weekday
// n + 1 (1 Sunday .. 7 Saturday) for weekly rules, day n + 1 of the month for monthly rules and
// month n + 1 for yearly ones. The editor's grid shows weekdays from the calendar's first weekday
// on: its display bitmask has bit i for the i-th weekday shown; for days and months it equals the
// stored mask. Bit toggling is the inherited EXBitmaskFactory::bitmask().
class BVCustomRepeatFactory : public EXBitmaskFactory {
public:
    enum Frequency : int64_t { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 3 };

    BVCustomRepeatFactory() = default; // every interval and occurrence set 0

    // The frequency's localised title; a null string for a frequency outside 0..3.
    static QString choiceTitleForFrequency(int64_t frequency);
    // A new list of the four frequencies in order: title, value = the frequency.
    static std::shared_ptr<EXChoiceList> choiceListForFrequencies();

    // Stored weekly occurrences to the display bitmask of `calendar`'s grid, and back. Other
    // frequencies, and a calendar whose week starts on Sunday, pass unchanged. Only the seven
    // weekday bits move; bits above them are kept where they are and never become weekdays.
    static int64_t bitmaskForRepeatOccurrences(int64_t occurrences, int64_t frequency,
                                               const EXCalendar& calendar);
    static int64_t repeatOccurrencesFromBitmask(int64_t bitmask, int64_t frequency,
                                                const EXCalendar& calendar);

    // Grid labels. Week: 7 texts in display order, the first character of each abbreviated
    // weekday name of the calendar's locale. Month: "1" .. "31". Year: 12 texts, January first,
    // the first three characters of each full month name, upper-cased in the calendar's locale.
    static QStringList bitLabelsForWeekOfCalendar(const EXCalendar& calendar);
    static QStringList bitLabelsForMonthOfCalendar(const EXCalendar& calendar);
    static QStringList bitLabelsForYearOfCalendar(const EXCalendar& calendar);

    // The occurrence bits that mean something for the frequency (7, 31 or 12 low bits); 0 for
    // daily rules and unknown frequencies.
    static int64_t validOccurrenceBits(int64_t frequency);
    // The valid bits of a stored mask as ascending numbers: weekdays 1..7, days 1..31 or months
    // 1..12; empty for daily rules and unknown frequencies.
    static QList<int64_t> occurrenceListFromBitmask(int64_t occurrences, int64_t frequency);
    // The stored mask of such numbers; numbers outside the frequency's range are left out.
    static int64_t bitmaskFromOccurrenceList(const QList<int64_t>& numbers, int64_t frequency);

    // Fills the editing state for an editor opened on `date` with the rule (frequency, interval,
    // occurrences): every interval 1 and every frequency's occurrences the bit of the date's
    // weekday, day or month; then the rule's own frequency keeps the rule's interval when it is
    // 1 or more and the rule's valid occurrence bits when there are any. Nothing for no date.
    void resetPerFrequencyDefaultsForDate(const QDateTime& date, int64_t frequency,
                                          int64_t interval, int64_t occurrences,
                                          const EXCalendar& calendar);
    // Stores the interval of the frequency and, for frequencies 1..3, its occurrences; any other
    // frequency is ignored.
    void updateWithFrequency(int64_t frequency, int64_t interval, int64_t occurrences);
    int64_t intervalForFrequency(int64_t frequency) const;    // 0 outside 0..3
    int64_t occurrencesForFrequency(int64_t frequency) const; // 0 outside 1..3

    int64_t dailyRepeatInterval() const { return dailyRepeatInterval_; }
    int64_t weeklyRepeatInterval() const { return weeklyRepeatInterval_; }
    int64_t weeklyRepeatOccurrences() const { return weeklyRepeatOccurrences_; }
    int64_t monthlyRepeatInterval() const { return monthlyRepeatInterval_; }
    int64_t monthlyRepeatOccurrences() const { return monthlyRepeatOccurrences_; }
    int64_t yearlyRepeatInterval() const { return yearlyRepeatInterval_; }
    int64_t yearlyRepeatOccurrences() const { return yearlyRepeatOccurrences_; }

private:
    int64_t dailyRepeatInterval_ = 0;
    int64_t weeklyRepeatInterval_ = 0;
    int64_t weeklyRepeatOccurrences_ = 0;
    int64_t monthlyRepeatInterval_ = 0;
    int64_t monthlyRepeatOccurrences_ = 0;
    int64_t yearlyRepeatInterval_ = 0;
    int64_t yearlyRepeatOccurrences_ = 0;
};
