/*
 * Converts the occurrence masks of repeat rules between the stored order, the order of a weekday
 * grid that starts on the calendar's first weekday, and lists of numbers counted from 1. The
 * static methods keep no state; the object holds an interval for each frequency and a mask for
 * each but daily. resetPerFrequencyDefaultsForDate() fills these from a date, then lays the given
 * rule over them through updateWithFrequency(). Masks in that state use the stored order and are
 * not rotated on the way in or out.
 */
#include "model/BVCustomRepeatFactory.h"

#include "values/EXLocalizable.h"

#include <QVariant>

#include <unicode/unistr.h>

namespace {

const int64_t kWeekdayBits = 0x7F;

// Indexed by the frequency itself, so the order must stay that of the enum, Daily = 0 to Yearly =
// 3.
const char* const kFrequencyKeys[] = {"RepeatDaily", "RepeatWeekly", "RepeatMonthly",
                                      "RepeatYearly"};

// The calendar's first weekday when the weekday grid is rotated against the stored order (2..7);
// 0 when it is not (Sunday first, or a value no calendar should give).
int64_t rotation(int64_t frequency, const EXCalendar& calendar)
{
    if (frequency != BVCustomRepeatFactory::Weekly)
        return 0;
    const int64_t first = calendar.firstWeekday();
    // Keeps f within 2..7, so the callers' shifts by f - 1 and 8 - f stay between 1 and 6.
    return first >= 2 && first <= 7 ? first : 0;
}

// The first `count` characters of the text, never splitting a surrogate pair.
QString leadingCharacters(const QString& text, int count)
{
    qsizetype end = 0;
    // A surrogate pair counts as one character but moves end by two units: with count 1, a text
    // that starts with a pair gives end = 2.
    for (int i = 0; i < count && end < text.size(); ++i)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end);
}

// ICU follows the case rules of the given locale, which QString::toUpper() does not: in Turkish,
// "i" becomes a dotted capital I.
QString upperCase(const QString& text, const icu::Locale& locale)
{
    icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()),
                               int32_t(text.size()));
    unicode.toUpper(locale);
    // The length is read after the conversion because case mapping can change it: a sharp s
    // becomes "SS".
    return QString(reinterpret_cast<const QChar*>(unicode.getBuffer()), unicode.length());
}

} // namespace

QString BVCustomRepeatFactory::choiceTitleForFrequency(int64_t frequency)
{
    if (frequency < Daily || frequency > Yearly)
        return QString();
    return EXLocalizable::localize(QLatin1String(kFrequencyKeys[frequency]));
}

std::shared_ptr<EXChoiceList> BVCustomRepeatFactory::choiceListForFrequencies()
{
    auto list = std::make_shared<EXChoiceList>();
    for (int64_t frequency = Daily; frequency <= Yearly; ++frequency)
        list->addItemWithTitle(choiceTitleForFrequency(frequency), QVariant(qint64(frequency)));
    return list;
}

int64_t BVCustomRepeatFactory::bitmaskForRepeatOccurrences(int64_t occurrences, int64_t frequency,
                                                           const EXCalendar& calendar)
{
    const int64_t f = rotation(frequency, calendar);
    if (f == 0)
        return occurrences;
    // Rotate the seven weekday bits right by f - 1: the first weekday becomes display bit 0.
    const int64_t days = occurrences & kWeekdayBits;
    // Weekdays before the first one, which go to the end of the grid. With Monday first (f = 2)
    // and Sunday and Monday stored (3), wrapped is 1 and moves to bit 6, Monday moves to bit 0,
    // and the result is 65.
    const int64_t wrapped = days & ((int64_t(1) << (f - 1)) - 1);
    return (wrapped << (8 - f)) | (days >> (f - 1)) | (occurrences & ~kWeekdayBits);
}

int64_t BVCustomRepeatFactory::repeatOccurrencesFromBitmask(int64_t bitmask, int64_t frequency,
                                                            const EXCalendar& calendar)
{
    const int64_t f = rotation(frequency, calendar);
    if (f == 0)
        return bitmask;
    // Rotate left by f - 1: the top f - 1 display bits are the weekdays before the first one.
    const int64_t days = bitmask & kWeekdayBits;
    // For f = 2 this is bit 6 alone. The display mask 65 then gives 1 from the top part and 2 from
    // the rest, which is the stored 3 again.
    const int64_t top = kWeekdayBits & ~((int64_t(1) << (8 - f)) - 1);
    return ((days & top) >> (8 - f)) | ((days & ~top) << (f - 1)) | (bitmask & ~kWeekdayBits);
}

QStringList BVCustomRepeatFactory::bitLabelsForWeekOfCalendar(const EXCalendar& calendar)
{
    QStringList labels;
    // Nothing is rotated here, so the names must already come in the display order that
    // bitmaskForRepeatOccurrences() produces.
    for (const QString& name : calendar.createWeekdayStringsWithDateFormat(QStringLiteral("E")))
        labels.append(leadingCharacters(name, 1));
    return labels;
}

QStringList BVCustomRepeatFactory::bitLabelsForMonthOfCalendar(const EXCalendar&)
{
    QStringList labels;
    for (int day = 1; day <= 31; ++day)
        labels.append(QString::number(day));
    return labels;
}

QStringList BVCustomRepeatFactory::bitLabelsForYearOfCalendar(const EXCalendar& calendar)
{
    QStringList labels;
    for (int64_t month = 1; month <= 12; ++month) {
        const QString name = calendar.nameForMonthOfDateOnly(EXDateOnly(2001, month, 1));
        labels.append(upperCase(leadingCharacters(name, 3), calendar.locale()));
    }
    return labels;
}

int64_t BVCustomRepeatFactory::validOccurrenceBits(int64_t frequency)
{
    switch (frequency) {
    case Weekly: return kWeekdayBits;
    // The 64-bit 1 matters: bit 31 does not fit a 32-bit signed int.
    case Monthly: return (int64_t(1) << 31) - 1;
    case Yearly: return (int64_t(1) << 12) - 1;
    default: return 0;
    }
}

QList<int64_t> BVCustomRepeatFactory::occurrenceListFromBitmask(int64_t occurrences,
                                                                int64_t frequency)
{
    const int64_t valid = occurrences & validOccurrenceBits(frequency);
    QList<int64_t> numbers;
    // 31 is the widest range, that of days; the mask has already dropped bits beyond a shorter
    // one. Weekly 34 (bits 1 and 5) gives 2 and 6, Monday and Friday.
    for (int64_t bit = 0; bit < 31; ++bit) {
        if (valid & (int64_t(1) << bit))
            numbers.append(bit + 1);
    }
    return numbers;
}

int64_t BVCustomRepeatFactory::bitmaskFromOccurrenceList(const QList<int64_t>& numbers,
                                                         int64_t frequency)
{
    const int64_t valid = validOccurrenceBits(frequency);
    int64_t mask = 0;
    for (int64_t number : numbers) {
        // Tested before the shift, as a negative shift count is undefined. A 13 for a yearly rule
        // passes here and is removed by the valid mask below.
        if (number >= 1 && number <= 31)
            mask |= int64_t(1) << (number - 1);
    }
    return mask & valid;
}

void BVCustomRepeatFactory::resetPerFrequencyDefaultsForDate(const QDateTime& date,
                                                             int64_t frequency, int64_t interval,
                                                             int64_t occurrences,
                                                             const EXCalendar& calendar)
{
    if (!date.isValid())
        return;
    const EXDateComponents c = calendar.components(date);
    dailyRepeatInterval_ = weeklyRepeatInterval_ = monthlyRepeatInterval_ =
        yearlyRepeatInterval_ = 1;
    // A missing component becomes 0, which the conversion skips, leaving an empty mask. Wednesday
    // 15 May gives 8 here, then 16384 for the day and 16 for the month.
    weeklyRepeatOccurrences_ = bitmaskFromOccurrenceList({c.weekday.value_or(0)}, Weekly);
    monthlyRepeatOccurrences_ = bitmaskFromOccurrenceList({c.day.value_or(0)}, Monthly);
    yearlyRepeatOccurrences_ = bitmaskFromOccurrenceList({c.month.value_or(0)}, Yearly);

    if (frequency < Daily || frequency > Yearly)
        return;
    // Interval and occurrences are taken over in separate steps, so an unusable one does not cost
    // the rule the other. This step passes the date's own bits back unchanged.
    if (interval >= 1)
        updateWithFrequency(frequency, interval, occurrencesForFrequency(frequency));
    // A mask with no bit that means anything here (a peer can send one) keeps the date's bit, so
    // the editor never opens on an empty grid for a rule it cannot show.
    const int64_t valid = occurrences & validOccurrenceBits(frequency);
    if (valid != 0)
        updateWithFrequency(frequency, intervalForFrequency(frequency), valid);
}

void BVCustomRepeatFactory::updateWithFrequency(int64_t frequency, int64_t interval,
                                                int64_t occurrences)
{
    // Values are stored as given, without range checks; for Daily the occurrences are dropped.
    switch (frequency) {
    case Daily: dailyRepeatInterval_ = interval; break;
    case Weekly:
        weeklyRepeatInterval_ = interval;
        weeklyRepeatOccurrences_ = occurrences;
        break;
    case Monthly:
        monthlyRepeatInterval_ = interval;
        monthlyRepeatOccurrences_ = occurrences;
        break;
    case Yearly:
        yearlyRepeatInterval_ = interval;
        yearlyRepeatOccurrences_ = occurrences;
        break;
    default: break;
    }
}

int64_t BVCustomRepeatFactory::intervalForFrequency(int64_t frequency) const
{
    switch (frequency) {
    case Daily: return dailyRepeatInterval_;
    case Weekly: return weeklyRepeatInterval_;
    case Monthly: return monthlyRepeatInterval_;
    case Yearly: return yearlyRepeatInterval_;
    default: return 0;
    }
}

int64_t BVCustomRepeatFactory::occurrencesForFrequency(int64_t frequency) const
{
    switch (frequency) {
    case Weekly: return weeklyRepeatOccurrences_;
    case Monthly: return monthlyRepeatOccurrences_;
    case Yearly: return yearlyRepeatOccurrences_;
    default: return 0;
    }
}
