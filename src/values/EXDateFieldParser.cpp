/*
 * Reads the text of a due-date field as a day and produces the text such a field shows. Reading
 * tries a table of day words first, which yields a number of days ahead that is added to today,
 * and then a typed short date; both routes end at 08:00. Display chooses words only for today and
 * the six days after it, so that the reading side can find the same day again. The word table is
 * shared by all threads, built at first use under a mutex and kept until it is reset.
 */
#include "values/EXDateFieldParser.h"

#include "core/Log.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/EXDateStyleFormat.h"
#include "values/EXICU.h"
#include "values/EXLocalizable.h"
#include "values/EXTypedDateParser.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace {

// All words are stored lower-cased, and typed text is lower-cased before lookup, so the
// comparisons themselves can be exact.
struct Words {
    QStringList today; // in the order of comparison
    QStringList tomorrow;
    QHash<QString, int64_t> weekdays; // word -> 1 Sunday .. 7 Saturday
};

// Guards wordsState. Hold it while building, searching or resetting the table, including while an
// iterator into it is in use.
std::mutex wordsMutex;
std::unique_ptr<Words> wordsState;

QString localizedWord(const char* key)
{
    return EXICU::lowercased(EXLocalizable::localize(QLatin1String(key), QString()));
}

// For each weekday from Sunday 6 January 2013 on, the words of the user's language and then the
// English ones; a word that two weekdays share keeps the first.
std::unique_ptr<Words> makeWords()
{
    // The first column only labels the debug line; the other two are the English words that are
    // added to the table.
    static const char* const kEnglish[7][3] = {
        {"Sunday", "sun", "sunday"},     {"Monday", "mon", "monday"},
        {"Tuesday", "tue", "tuesday"},   {"Wednesday", "wed", "wednesday"},
        {"Thurday", "thu", "thursday"},  {"Friday", "fri", "friday"},
        {"Saturday", "sat", "saturday"},
    };
    auto words = std::make_unique<Words>();
    words->today = {localizedWord("DateTodayShort"), localizedWord("DateToday"),
                    QStringLiteral("tod"), QStringLiteral("today")};
    words->tomorrow = {localizedWord("DateTomorrowShort"), localizedWord("DateTomorrow"),
                       QStringLiteral("tom"), QStringLiteral("tomorrow")};
    const EXCalendar calendar = EXCalendar::currentCalendar();
    for (int64_t i = 0; i < 7; ++i) {
        // Day i after the Sunday has weekday number i + 1, so i = 0 gives 1 and i = 6 gives 7.
        // Noon keeps the moment well inside the day whose name is formatted.
        const QDateTime day = calendar.dateForDateOnly(
            calendar.dateOnlyByAddingDays(i, EXDateOnly(2013, 1, 6)), EXTimeOnly(12, 0, 0));
        const QString name
            = EXICU::lowercased(calendar.stringFromDate(day, QStringLiteral("EEEE")));
        const QString shortName
            = EXICU::lowercased(calendar.stringFromDate(day, QStringLiteral("E")));
        platform::logf("DEBUG: %s localized as '%s' and short '%s'", kEnglish[i][0],
                       qUtf8Printable(name), qUtf8Printable(shortName));
        // Local words go in before the English ones. Since the first entry for a word is kept, a
        // local word wins if an English one for another weekday is spelled the same.
        EXTypedDateParser::addWeekdayWord(words->weekdays, shortName, i + 1);
        EXTypedDateParser::addWeekdayWord(words->weekdays, name, i + 1);
        for (int j = 1; j < 3; ++j)
            EXTypedDateParser::addWeekdayWord(words->weekdays, QLatin1String(kEnglish[i][j]),
                                              i + 1);
    }
    return words;
}

// Days from today to the day the text names: 0 today, 1 tomorrow, 1..7 for a weekday; nothing
// for any other text.
std::optional<int64_t> daysAheadForCommand(const QString& text, const EXCalendar& calendar)
{
    // Empty text is refused before the search, so an empty entry in a word list could not match
    // it.
    if (text.isEmpty())
        return std::nullopt;
    const QString word = EXICU::lowercased(text);
    // The lock is held to the end of the function, so two first callers cannot both build the
    // table and a reset cannot free it during the search.
    const std::lock_guard<std::mutex> lock(wordsMutex);
    if (!wordsState)
        wordsState = makeWords();
    // The lists are searched before the weekdays: a word found in both means today or tomorrow,
    // not the weekday.
    if (wordsState->today.contains(word))
        return 0;
    if (wordsState->tomorrow.contains(word))
        return 1;
    const auto weekday = wordsState->weekdays.constFind(word);
    if (weekday == wordsState->weekdays.constEnd())
        return std::nullopt;
    const int64_t todayWeekday = calendar.weekdayForDateOnly(calendar.dateOnlyForToday());
    const int64_t ahead = EXCalendar::weekdaysFromWeekday(todayWeekday, *weekday);
    // A weekday always means a later day here. On a Wednesday, "fri" gives 2, while "wed" gives 0
    // and becomes 7.
    return ahead == 0 ? 7 : ahead;
}

} // namespace

QDateTime EXDateFieldParser::dateFromCommand(const QString& text)
{
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const auto days = daysAheadForCommand(text, calendar);
    // Tests whether a value is present, not whether it is zero: 0 is a real answer and means
    // today.
    if (!days)
        return QDateTime();
    return EXDateFactory::dateByAddingDays(calendar, *days, EXDateFactory::today(calendar));
}

QDateTime EXDateFieldParser::dateFromString(const QString& text)
{
    const QDateTime command = dateFromCommand(text);
    if (command.isValid())
        return command;
    const auto day = EXTypedDateParser::dateOnlyFromString(text);
    if (!day)
        return QDateTime();
    const EXCalendar calendar = EXCalendar::currentCalendar();
    // Uses 08:00 as the command route does, so a typed date and a day word for the same day give
    // the same standardised time.
    return calendar.dateForDateOnly(day, EXTimeOnly(8, 0, 0));
}

QString EXDateFieldParser::displayStringForDate(const QDateTime& date,
                                               const EXDateStyleFormat& format)
{
    if (!date.isValid())
        return QString(QLatin1String(""));
    // Tested before the day count, so the full style never shows a day word, even for today.
    if (format.dateStyle() == EXDateStyleFormat::Full)
        return format.stringFromDate(date);
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const int64_t days = EXDateFactory::daysFromDate(calendar, EXDateFactory::today(calendar), date);
    if (days == 0)
        return EXLocalizable::localize(QStringLiteral("DateToday"));
    if (days == 1)
        return EXLocalizable::localize(QStringLiteral("DateTomorrow"));
    // Stops at 6 because 7 days ahead has the same weekday name as today. Past days have a
    // negative count and fall through to the format's text.
    if (days >= 2 && days <= 6)
        return calendar.stringFromDate(EXDateFactory::standardizeDate(date, calendar),
                                       QStringLiteral("EEEE"));
    return format.stringFromDate(date);
}

QDateTime EXDateFieldParser::dateFromDisplayString(const QString& text,
                                                   const EXDateStyleFormat& format)
{
    // The given format goes first because its text may differ from the locale's short date that
    // dateFromString() reads; day words reach the second step.
    if (const auto day = format.dateOnlyFromString(text))
        return EXCalendar::currentCalendar().dateForDateOnly(day, EXTimeOnly(8, 0, 0));
    return dateFromString(text);
}

void EXDateFieldParser::resetForTesting()
{
    {
        // The inner block releases the lock before the other parser is reset, so wordsMutex is not
        // held during that call.
        const std::lock_guard<std::mutex> lock(wordsMutex);
        wordsState.reset();
    }
    EXTypedDateParser::resetForTesting();
}
