/*
 * Checks the conversions behind the custom-repeat editor and the rules it produces. A rule is a
 * frequency, an interval and a bit mask of weekdays, days or months. Stored weekly masks start
 * with Sunday at bit 0, while the grid starts with the calendar's first weekday, so weekly masks
 * are rotated in both directions and other masks pass through. The static functions convert masks,
 * lists and labels without state; a factory object holds one interval and mask per frequency,
 * filled from a date and a rule and then updated by edits.
 */
#include "RecordingImageManager.h"

#include "model/BVCustomRepeatFactory.h"
#include "model/ETCustomRepeat.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>

#include <gtest/gtest.h>

namespace {

using F = BVCustomRepeatFactory;

// Builds a Gregorian calendar whatever calendar the locale prefers, and passes the locale on as
// well, since the labels depend on it. The first weekday comes from the locale's data.
EXCalendar calendarFor(const char* localeName)
{
    const icu::Locale locale(localeName);
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(locale, status);
    EXPECT_TRUE(U_SUCCESS(status));
    return EXCalendar(std::move(calendar), locale);
}

EXCalendar calendarStartingOn(int64_t firstWeekday)
{
    EXCalendar calendar = calendarFor("en_US");
    // ICU counts weekdays from 1 for Sunday to 7 for Saturday.
    calendar.calendar().setFirstDayOfWeek(UCalendarDaysOfWeek(firstWeekday));
    return calendar;
}

int64_t bit(int n)
{
    // The 64-bit operand is needed: the tests shift by up to 62, which a plain int cannot hold.
    return int64_t(1) << n;
}

QDateTime noon(int y, int m, int d)
{
    // Noon keeps the local date well away from midnight, so the conversion to UTC and back cannot
    // change the day.
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::LocalTime).toUTC();
}

} // namespace

TEST(CustomRepeat, WeekdaysRotateByTheFirstWeekday)
{
    // Grid bit i is the weekday i steps after the first one: stored bit (i + f - 1) mod 7.
    for (int64_t f = 1; f <= 7; ++f) {
        const EXCalendar calendar = calendarStartingOn(f);
        ASSERT_EQ(calendar.firstWeekday(), f);
        // All 128 weekday masks are tried for each first weekday, so the formula is checked
        // completely and not by samples.
        for (int64_t mask = 0; mask < 128; ++mask) {
            int64_t expected = 0;
            for (int i = 0; i < 7; ++i) {
                // With f = 2 and mask 10 (Monday and Wednesday, bits 1 and 3), i = 0 reads bit 1
                // and i = 2 reads bit 3, which gives 1 + 4 = 5.
                if (mask & bit((i + f - 1) % 7))
                    expected |= bit(i);
            }
            const int64_t shown = F::bitmaskForRepeatOccurrences(mask, F::Weekly, calendar);
            ASSERT_EQ(shown, expected) << "f " << f << " mask " << mask;
            // Converting back must give the stored mask again, or opening and saving a rule would
            // move its weekdays.
            ASSERT_EQ(F::repeatOccurrencesFromBitmask(shown, F::Weekly, calendar), mask)
                << "f " << f << " mask " << mask;
        }
    }

    // Monday first: Monday and Wednesday are shown first and third; Sunday is shown last.
    const EXCalendar german = calendarFor("de_DE");
    EXPECT_EQ(german.firstWeekday(), 2);
    EXPECT_EQ(F::bitmaskForRepeatOccurrences(10, F::Weekly, german), 5);
    // Sunday, stored as bit 0, is six steps after Monday, so it is shown at bit 6, which is 64.
    EXPECT_EQ(F::bitmaskForRepeatOccurrences(1, F::Weekly, german), 64);
    EXPECT_EQ(F::repeatOccurrencesFromBitmask(64, F::Weekly, german), 1);
    const EXCalendar american = calendarFor("en_US");
    // With Sunday first the shift is zero.
    EXPECT_EQ(F::bitmaskForRepeatOccurrences(10, F::Weekly, american), 10);

    // Day and month masks, and everything of other frequencies, pass unchanged.
    for (int64_t frequency : {int64_t(0), int64_t(2), int64_t(3), int64_t(4), int64_t(-1)}) {
        // Masks with high bits or a negative sign are included to show that nothing is cut off on
        // the way.
        for (int64_t mask : {int64_t(10), bit(30), int64_t(-1), bit(40) | 3}) {
            EXPECT_EQ(F::bitmaskForRepeatOccurrences(mask, frequency, german), mask);
            EXPECT_EQ(F::repeatOccurrencesFromBitmask(mask, frequency, german), mask);
        }
    }
}

TEST(CustomRepeat, BitsAboveTheWeekdaysNeverBecomeWeekdays)
{
    const EXCalendar calendar = calendarStartingOn(2);
    // -128 has all bits above the seven weekday bits set, including the sign.
    for (int64_t stray : {bit(7), bit(8) | bit(40), int64_t(-128)}) {
        SCOPED_TRACE(stray);
        const int64_t shown = F::bitmaskForRepeatOccurrences(stray | 2, F::Weekly, calendar);
        EXPECT_EQ(shown & 0x7F, 1); // Monday alone, shown first
        // The stray bits are carried through the round trip; they are neither dropped nor rotated
        // into the week.
        EXPECT_EQ(F::repeatOccurrencesFromBitmask(shown, F::Weekly, calendar), stray | 2);
    }
}

TEST(CustomRepeat, OccurrenceListsByFrequency)
{
    // Numbers are bit positions plus one. The upper limit depends on the frequency: 7 weekdays, 31
    // days, 12 months. Daily and unknown frequencies have no occurrences, whatever the mask says.
    const struct {
        int64_t frequency;
        int64_t mask;
        QList<int64_t> numbers;
    } cases[] = {
        {F::Weekly, bit(0) | bit(6), {1, 7}},        // Sunday and Saturday
        {F::Weekly, bit(7), {}},                     // no weekday
        {F::Weekly, -1, {1, 2, 3, 4, 5, 6, 7}},
        {F::Monthly, bit(0) | bit(30), {1, 31}},     // the first and the 31st
        {F::Monthly, bit(31) | bit(62), {}},         // no day
        {F::Yearly, bit(1) | bit(11), {2, 12}},      // February and December
        {F::Yearly, bit(12), {}},                    // no month
        {F::Daily, 0xFF, {}},
        {4, 0xFF, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " " << c.mask);
        EXPECT_EQ(F::occurrenceListFromBitmask(c.mask, c.frequency), c.numbers);
        EXPECT_EQ(ETCustomRepeat(c.frequency, 1, c.mask).occurrenceList(), c.numbers);
        // The way back returns only usable bits: the weekly mask -1 gives the list 1 to 7 and then
        // 127, not -1.
        EXPECT_EQ(F::bitmaskFromOccurrenceList(c.numbers, c.frequency),
                  c.mask & F::validOccurrenceBits(c.frequency));
    }
    // Numbers outside the frequency's range are left out.
    EXPECT_EQ(F::bitmaskFromOccurrenceList({0, 8, 3, -1}, F::Weekly), bit(2));
    EXPECT_EQ(F::bitmaskFromOccurrenceList({31, 32, 64}, F::Monthly), bit(30));
    EXPECT_EQ(F::bitmaskFromOccurrenceList({12, 13}, F::Yearly), bit(11));
    EXPECT_EQ(F::bitmaskFromOccurrenceList({1}, F::Daily), 0);
    // Toggling a grid bit: the 31st on and off; bits above 30 are not toggled.
    EXPECT_EQ(F::bitmask(0, 30), bit(30));
    EXPECT_EQ(F::bitmask(bit(30), 30), 0);
    // Position 31 is beyond the longest grid, so the mask 5 comes back as it was.
    EXPECT_EQ(F::bitmask(5, 31), 5);
}

TEST(CustomRepeat, RulesWithoutOccurrences)
{
    // The default rule is daily, with interval 1 and an empty mask.
    const ETCustomRepeat plain;
    EXPECT_EQ(plain, ETCustomRepeat(0, 1, 0));
    // A rule needs an interval of at least 1. Daily rules need nothing more and ignore the mask.
    // The other frequencies also need at least one bit in their range: monthly with bit 30 is
    // usable, with bit 31 alone it is not. Frequencies outside 0 to 3 have no occurrences.
    const struct {
        int16_t frequency;
        int64_t interval;
        int64_t occurrences;
        bool hasOccurrences;
    } rules[] = {
        {0, 1, 0, true},         {0, 3, bit(40), true},    {0, 0, 0, false},
        {0, -2, 0, false},       {1, 2, bit(1), true},     {1, 1, 0, false},
        {1, 1, bit(7), false},   {1, 0, bit(1), false},    {2, 1, bit(30), true},
        {2, 1, bit(31), false},  {2, INT64_MIN, bit(3), false}, {3, 1, bit(11), true},
        {3, 1, bit(12), false},  {3, 1, -1, true},         {4, 1, 1, false},
        {-1, 1, 1, false},
    };
    for (const auto& r : rules) {
        const ETCustomRepeat rule(r.frequency, r.interval, r.occurrences);
        EXPECT_EQ(rule.hasOccurrences(), r.hasOccurrences)
            << r.frequency << " " << r.interval << " " << r.occurrences;
    }
    // The mask -1 is reduced to the twelve month bits, 0xFFF.
    EXPECT_EQ(ETCustomRepeat(3, 1, -1).validOccurrences(), 0xFFF);
    EXPECT_EQ(ETCustomRepeat(0, 1, 7).validOccurrences(), 0);
}

TEST(CustomRepeat, GridLabelsFromTheLocale)
{
    const QStringList english = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    EXPECT_EQ(F::bitLabelsForYearOfCalendar(calendarFor("en_US")), english);
    // The weekday labels start with the calendar's first weekday, in line with the rotated weekly
    // masks: Sunday here, Monday for the German calendar below.
    EXPECT_EQ(F::bitLabelsForWeekOfCalendar(calendarFor("en_US")),
              QStringList({"S", "M", "T", "W", "T", "F", "S"}));

    const QStringList german = {"JAN", "FEB", "MÄR", "APR", "MAI", "JUN",
                                "JUL", "AUG", "SEP", "OKT", "NOV", "DEZ"};
    EXPECT_EQ(F::bitLabelsForYearOfCalendar(calendarFor("de_DE")), german);
    EXPECT_EQ(F::bitLabelsForWeekOfCalendar(calendarFor("de_DE")),
              QStringList({"M", "D", "M", "D", "F", "S", "S"}));
    // Turkish upper-cases the dotted i as İ.
    EXPECT_EQ(F::bitLabelsForYearOfCalendar(calendarFor("tr_TR"))[9], QString::fromUtf8("EKİ"));

    const QStringList days = F::bitLabelsForMonthOfCalendar(calendarFor("de_DE"));
    // One label for each usable day bit, 0 to 30. The size is asserted before first and last are
    // read.
    ASSERT_EQ(days.size(), 31);
    EXPECT_EQ(days.first(), "1");
    EXPECT_EQ(days.last(), "31");
}

TEST(CustomRepeat, FrequencyChoices)
{
    // The position in this array is the frequency number, so the order matters.
    const char* const keys[] = {"RepeatDaily", "RepeatWeekly", "RepeatMonthly", "RepeatYearly"};
    const auto list = F::choiceListForFrequencies();
    ASSERT_EQ(list->itemCount(), 4);
    for (int frequency = 0; frequency < 4; ++frequency) {
        // Checked separately, because the next comparison calls localize itself and would not show
        // on its own that the text exists.
        EXPECT_TRUE(textTableHas(keys[frequency]));
        EXPECT_EQ(F::choiceTitleForFrequency(frequency), EXLocalizable::localize(keys[frequency]));
        EXPECT_EQ(list->titleForItemAtIndex(frequency), F::choiceTitleForFrequency(frequency));
        // Row and value agree, so a selected row can be used directly as the frequency.
        EXPECT_EQ(list->valueForItemAtIndex(frequency), QVariant(qint64(frequency)));
    }
    EXPECT_TRUE(F::choiceTitleForFrequency(4).isNull());
    EXPECT_TRUE(F::choiceTitleForFrequency(-1).isNull());
}

TEST(CustomRepeat, EditingStatePerFrequency)
{
    // The same local calendar day must come out as went into noon, so the current calendar is used
    // and not one of a fixed locale.
    const EXCalendar calendar = EXCalendar::currentCalendar();
    F factory;
    // The range goes one beyond the four frequencies at each end: unknown ones read as 0, just
    // like unset ones.
    for (int64_t frequency = -1; frequency <= 4; ++frequency) {
        EXPECT_EQ(factory.intervalForFrequency(frequency), 0);
        EXPECT_EQ(factory.occurrencesForFrequency(frequency), 0);
    }
    // The weekly rule passed here is usable, yet without a valid date not even its own values are
    // taken over.
    factory.resetPerFrequencyDefaultsForDate(QDateTime(), 1, 2, 2, calendar);
    EXPECT_EQ(factory.weeklyRepeatInterval(), 0); // no date, nothing filled

    // Tuesday, 31 March 2015: the date's weekday, day and month for the frequencies the rule
    // does not use, the rule's own values for its own.
    factory.resetPerFrequencyDefaultsForDate(noon(2015, 3, 31), F::Monthly, 3, bit(14), calendar);
    EXPECT_EQ(factory.dailyRepeatInterval(), 1);
    EXPECT_EQ(factory.weeklyRepeatInterval(), 1);
    // Tuesday is bit 2 counted from Sunday. The state holds stored masks, not rotated grid masks.
    EXPECT_EQ(factory.weeklyRepeatOccurrences(), bit(2));
    EXPECT_EQ(factory.monthlyRepeatInterval(), 3);
    EXPECT_EQ(factory.monthlyRepeatOccurrences(), bit(14));
    EXPECT_EQ(factory.yearlyRepeatInterval(), 1);
    // March is bit 2 counted from January.
    EXPECT_EQ(factory.yearlyRepeatOccurrences(), bit(2));

    // A rule without a usable interval or mask opens on the date's defaults; the month's end is
    // its last bit.
    factory.resetPerFrequencyDefaultsForDate(noon(2015, 3, 31), F::Monthly, 0, bit(31), calendar);
    EXPECT_EQ(factory.monthlyRepeatInterval(), 1);
    EXPECT_EQ(factory.monthlyRepeatOccurrences(), bit(30));
    // Interval and mask are repaired independently: the bad interval -4 becomes 1, while the
    // usable bit 5 is kept.
    factory.resetPerFrequencyDefaultsForDate(noon(2015, 3, 31), F::Weekly, -4, bit(9) | bit(5),
                                             calendar);
    EXPECT_EQ(factory.weeklyRepeatInterval(), 1);
    EXPECT_EQ(factory.weeklyRepeatOccurrences(), bit(5)); // the stray bit is dropped
    // An unknown frequency owns no values, so the weekly mask comes from the date again and bit 5
    // of the previous rule is gone.
    factory.resetPerFrequencyDefaultsForDate(noon(2015, 3, 31), 7, 5, 1, calendar);
    EXPECT_EQ(factory.weeklyRepeatOccurrences(), bit(2));
    EXPECT_EQ(factory.intervalForFrequency(7), 0);

    // Updates store per frequency; a daily update keeps only the interval.
    factory.updateWithFrequency(F::Daily, 5, 99);
    EXPECT_EQ(factory.dailyRepeatInterval(), 5);
    EXPECT_EQ(factory.occurrencesForFrequency(F::Daily), 0);
    EXPECT_EQ(factory.weeklyRepeatOccurrences(), bit(2));
    factory.updateWithFrequency(F::Yearly, 2, bit(11));
    EXPECT_EQ(factory.intervalForFrequency(F::Yearly), 2);
    EXPECT_EQ(factory.occurrencesForFrequency(F::Yearly), bit(11));
    // An unknown frequency is ignored; nothing is stored that could be read back.
    factory.updateWithFrequency(4, 9, 9);
    EXPECT_EQ(factory.intervalForFrequency(4), 0);
    EXPECT_EQ(factory.occurrencesForFrequency(4), 0);
}
