/*
 * Translates between typed words and date-only values in both directions. Reading tries the
 * application's day words, then weekday abbreviations and full names, and at last a typed short
 * date; writing gives a word only for today and the six days after it. Weekday tables and day
 * words live in one shared state, created by whichever call needs it first and guarded by one
 * mutex. Setting a day word therefore also builds the weekday tables, and a reset drops both.
 */
#include "values/EXDateOnlyCommandParser.h"

#include "values/EXBimap.h"
#include "values/EXCalendar.h"
#include "values/EXICU.h"
#include "values/EXTypedDateParser.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace {

// Full names need both directions, for reading text and for showing a day; abbreviations are only
// read, so a one-way table is enough.
struct State {
    EXBimap<QString, int64_t> names; // full weekday name <-> 1 Sunday .. 7 Saturday
    QHash<QString, int64_t> shortNames; // abbreviation -> weekday
    QString todayName, todayShortName, tomorrowName, tomorrowShortName;
};

std::mutex stateMutex;
std::unique_ptr<State> sharedState;

// Call with stateMutex held.
State& state()
{
    // The function does not lock, because its callers already hold stateMutex and a std::mutex
    // must not be locked twice by one thread.
    if (sharedState)
        return *sharedState;
    sharedState = std::make_unique<State>();
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const QStringList names = calendar.createWeekdayNames();
    const QStringList shortNames = calendar.createWeekdayShortNames();
    // The loop relies on both name lists starting at the calendar's first weekday. With Monday
    // first, entry 0 gets 2, entry 5 gets 7 and entry 6 gets 1.
    int64_t weekday = calendar.firstWeekday();
    for (qsizetype i = 0; i < names.size() && i < shortNames.size(); ++i) {
        sharedState->names.setObject(weekday, EXICU::lowercased(names.at(i)));
        EXTypedDateParser::addWeekdayWord(sharedState->shortNames,
                                          EXICU::lowercased(shortNames.at(i)), weekday);
        weekday = EXCalendar::nextWeekday(weekday);
    }
    return *sharedState;
}

bool matches(const QString& word, const QString& dayWord)
{
    // The stored word is lower-cased only for the comparison, so the getters still return it as it
    // was set. `word` must already be lower-cased.
    return !dayWord.isEmpty() && word == EXICU::lowercased(dayWord);
}

// The result refers into the shared state, so it may be used only while stateMutex is held.
QString& dayWord(QString State::*word)
{
    return state().*word;
}

QString readDayWord(QString State::*word)
{
    const std::lock_guard<std::mutex> lock(stateMutex);
    // The word is copied into the return value before the lock is released, so the caller never
    // holds a reference into the state.
    return dayWord(word);
}

void writeDayWord(QString State::*word, const QString& value)
{
    const std::lock_guard<std::mutex> lock(stateMutex);
    dayWord(word) = value;
}

} // namespace

std::optional<EXDateOnly> EXDateOnlyCommandParser::dateOnlyFromCommand(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString word = EXICU::lowercased(text);
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const EXDateOnly today = calendar.dateOnlyForToday();

    const std::lock_guard<std::mutex> lock(stateMutex);
    const State& s = state();
    // Today is tested before tomorrow, and both before the weekdays, so a word set for several of
    // them takes the earliest meaning.
    if (matches(word, s.todayName) || matches(word, s.todayShortName))
        return today;
    if (matches(word, s.tomorrowShortName) || matches(word, s.tomorrowName))
        return calendar.dateOnlyForTomorrow();
    std::optional<int64_t> weekday;
    const auto shortName = s.shortNames.constFind(word);
    if (shortName != s.shortNames.constEnd())
        weekday = *shortName;
    else
        weekday = s.names.objectForKey(word);
    if (!weekday)
        return std::nullopt;
    const int64_t ahead
        = EXCalendar::weekdaysFromWeekday(calendar.weekdayForDateOnly(today), *weekday);
    // An offset of 0 is kept, unlike in EXDateFieldParser: on a Wednesday, "wed" gives today and
    // "tue" gives the day 6 days ahead.
    return calendar.dateOnlyByAddingDays(ahead, today);
}

std::optional<EXDateOnly> EXDateOnlyCommandParser::dateOnlyFromString(const QString& text)
{
    // dateOnlyFromCommand() does not trim, so " fri" is recognised as a command only through this
    // method.
    const QString trimmed = text.trimmed();
    if (const auto command = dateOnlyFromCommand(trimmed))
        return command;
    return EXTypedDateParser::dateOnlyFromString(trimmed);
}

QString EXDateOnlyCommandParser::commandForDateOnly(const std::optional<EXDateOnly>& dateOnly)
{
    if (!dateOnly)
        return QString();
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const int64_t days = calendar.daysFromDateOnly(calendar.dateOnlyForToday(), dateOnly);

    const std::lock_guard<std::mutex> lock(stateMutex);
    const State& s = state();
    // With no today or tomorrow word set, days 0 and 1 fall through to the range test and give a
    // null string, not a weekday name.
    if (days == 0 && !s.todayName.isEmpty())
        return s.todayName;
    if (days == 1 && !s.tomorrowName.isEmpty())
        return s.tomorrowName;
    // Seven days ahead is left out because dateOnlyFromCommand() would read that weekday's name as
    // today.
    if (days < 2 || days > 6)
        return QString();
    return s.names.keyForObject(calendar.weekdayForDateOnly(dateOnly)).value_or(QString());
}

QString EXDateOnlyCommandParser::todayName()
{
    return readDayWord(&State::todayName);
}
QString EXDateOnlyCommandParser::todayShortName()
{
    return readDayWord(&State::todayShortName);
}
QString EXDateOnlyCommandParser::tomorrowName()
{
    return readDayWord(&State::tomorrowName);
}
QString EXDateOnlyCommandParser::tomorrowShortName()
{
    return readDayWord(&State::tomorrowShortName);
}

void EXDateOnlyCommandParser::setTodayName(const QString& name)
{
    // Replaces the earlier word, and an empty name turns off matching for it. The same holds for
    // the other three setters.
    writeDayWord(&State::todayName, name);
}

void EXDateOnlyCommandParser::setTodayShortName(const QString& name)
{
    writeDayWord(&State::todayShortName, name);
}

void EXDateOnlyCommandParser::setTomorrowName(const QString& name)
{
    writeDayWord(&State::tomorrowName, name);
}

void EXDateOnlyCommandParser::setTomorrowShortName(const QString& name)
{
    writeDayWord(&State::tomorrowShortName, name);
}

void EXDateOnlyCommandParser::resetForTesting()
{
    {
        const std::lock_guard<std::mutex> lock(stateMutex);
        // The next use starts with unset day words, so the application has to set them again after
        // this.
        sharedState.reset();
    }
    EXTypedDateParser::resetForTesting();
}
