/*
 * Converts between moments, calendar fields and plain dates or times through one ICU calendar per
 * object. Most reads first place that calendar on a moment with setMoment and then take fields
 * from it, so the two steps must stay together and in that order. Date-only arithmetic turns the
 * date into a moment, lets ICU add to it and takes the date back. Invalid input travels through
 * these chains as an invalid QDateTime or an empty optional, ending as an empty result, 0 or a
 * default value.
 */
#include "values/EXCalendar.h"

#include "values/EXICU.h"

#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Means that no moment is pinned, so now() reads the system clock.
constexpr int64_t kRealClock = std::numeric_limits<int64_t>::min();
std::atomic<int64_t> pinnedNowMSecs{kRealClock};

// ICU takes 32-bit amounts. A plain cast could turn a huge value into an unrelated one, even of
// the other sign; clamping turns 3000000000 into 2147483647.
int32_t clampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

QString fromUnicodeString(const icu::UnicodeString& text)
{
    // QChar and ICU's UChar are both 16-bit UTF-16 units, so the buffer can be read as it is. The
    // length is passed because getBuffer() does not promise a terminating null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toUnicodeString(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// A format of `pattern` in `locale`, kept per thread: making one reads the locale's symbols and
// number format, and rows of task lists write weekday names through here. The caller sets the
// calendar before each use. Null when ICU cannot make it.
icu::SimpleDateFormat* sharedPatternFormat(const QString& pattern, const icu::Locale& locale)
{
    struct Shared {
        QString pattern;
        std::string locale;
        std::unique_ptr<icu::SimpleDateFormat> format;
    };
    constexpr size_t kShared = 8;
    thread_local std::vector<Shared> formats;
    // A hit does not move its entry, so the list stays in the order in which the formats were
    // made.
    for (const Shared& shared : formats)
        if (shared.pattern == pattern && std::strcmp(shared.locale.c_str(), locale.getName()) == 0)
            return shared.format.get();
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(toUnicodeString(pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // Drops the format made first. A pointer handed out earlier may be to that one, so callers
    // must finish with a format before asking for another.
    if (formats.size() == kShared)
        formats.erase(formats.begin());
    formats.push_back({pattern, locale.getName(), std::move(format)});
    return formats.back().format.get();
}

} // namespace

EXCalendar EXCalendar::currentCalendar()
{
    return EXCalendar(EXICU::createCurrentCalendar(), icu::Locale::getDefault());
}

EXCalendar::EXCalendar(std::unique_ptr<icu::Calendar> calendar, const icu::Locale& locale)
    : calendar_(std::move(calendar)), locale_(locale)
{
    // The other methods use calendar_ without a null check, so a null argument is replaced by the
    // current calendar.
    if (!calendar_)
        calendar_ = EXICU::createCurrentCalendar();
}

// An ICU calendar carries the moment it was last set to, so a copy needs a clone; with a shared
// one, a read through one object would move the other.
EXCalendar::EXCalendar(const EXCalendar& other)
    : calendar_(other.calendar_->clone()), locale_(other.locale_)
{
}

EXCalendar& EXCalendar::operator=(const EXCalendar& other)
{
    if (this != &other) {
        calendar_.reset(other.calendar_->clone());
        locale_ = other.locale_;
    }
    return *this;
}

EXCalendar::~EXCalendar() = default;

// The current moment for the methods here that depend on today or now, so pinning it steers them
// all together.
QDateTime EXCalendar::now()
{
    const int64_t pinned = pinnedNowMSecs.load(std::memory_order_relaxed);
    return pinned == kRealClock ? QDateTime::currentDateTimeUtc()
                                : QDateTime::fromMSecsSinceEpoch(pinned, Qt::UTC);
}

void EXCalendar::setNowForTesting(const QDateTime& moment)
{
    // An invalid moment removes the pin and brings back the real clock.
    pinnedNowMSecs.store(moment.isValid() ? moment.toMSecsSinceEpoch() : kRealClock,
                         std::memory_order_relaxed);
}

// Places the calendar on `date` for the field() calls that follow. Although const, it changes the
// ICU calendar, so one EXCalendar must not be used by two threads at once. False, with the
// calendar unmoved, for an invalid date.
bool EXCalendar::setMoment(const QDateTime& date) const
{
    if (!date.isValid())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(EXICU::toUDate(date), status);
    return U_SUCCESS(status);
}

// Reads from the moment set last; 0 when ICU fails, which a caller cannot tell from a real 0.
int32_t EXCalendar::field(UCalendarDateFields f) const
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = calendar_->get(f, status);
    return U_SUCCESS(status) ? value : 0;
}

EXDateComponents EXCalendar::components(const QDateTime& date) const
{
    EXDateComponents c;
    if (!setMoment(date))
        return c;
    // The extended year is one running number across eras, so it needs no era beside it.
    c.year = field(UCAL_EXTENDED_YEAR);
    // ICU counts months from 0; the components count January as 1.
    c.month = field(UCAL_MONTH) + 1;
    c.day = field(UCAL_DATE);
    c.hour = field(UCAL_HOUR_OF_DAY);
    c.minute = field(UCAL_MINUTE);
    c.second = field(UCAL_SECOND);
    c.weekday = field(UCAL_DAY_OF_WEEK);
    c.weekOfYear = field(UCAL_WEEK_OF_YEAR);
    return c;
}

QDateTime EXCalendar::dateFromComponents(const EXDateComponents& c) const
{
    // Removes what the last use left behind. Fields not set below take ICU's defaults, so in the
    // Gregorian calendar an hour of 9 alone gives 09:00 on 1 January 1970 in the calendar's zone.
    calendar_->clear();
    if (c.year)
        calendar_->set(UCAL_EXTENDED_YEAR, clampToInt32(*c.year));
    // A day wins over a week: week and weekday count only when no day is given, and the month is
    // then ignored. Setting both kinds would leave ICU to choose between conflicting fields.
    if (c.day || !c.weekOfYear) {
        if (c.month)
            calendar_->set(UCAL_MONTH, clampToInt32(*c.month - 1));
        if (c.day)
            calendar_->set(UCAL_DATE, clampToInt32(*c.day));
    } else {
        // Without a weekday the week's first day is taken: where weeks start on Monday, year 2024
        // and week 10 give 4 March 2024.
        calendar_->set(UCAL_WEEK_OF_YEAR, clampToInt32(*c.weekOfYear));
        calendar_->set(UCAL_DAY_OF_WEEK, clampToInt32(c.weekday.value_or(firstWeekday())));
    }
    if (c.hour)
        calendar_->set(UCAL_HOUR_OF_DAY, clampToInt32(*c.hour));
    if (c.minute)
        calendar_->set(UCAL_MINUTE, clampToInt32(*c.minute));
    if (c.second)
        calendar_->set(UCAL_SECOND, clampToInt32(*c.second));
    UErrorCode status = U_ZERO_ERROR;
    // ICU works out the moment only here. A lenient calendar, ICU's default, carries surplus days
    // over, so 30 February 2024 becomes 1 March 2024.
    const UDate moment = calendar_->getTime(status);
    return U_FAILURE(status) ? QDateTime() : EXICU::fromUDate(moment);
}

QDateTime EXCalendar::dateByAddingComponents(const EXDateComponents& c, const QDateTime& date) const
{
    if (!setMoment(date))
        return QDateTime();
    UErrorCode status = U_ZERO_ERROR;
    // The order affects the result, because ICU shortens a day that the new month lacks. 30
    // January 2023 plus one month and one day goes to 28 February, then 1 March; adding the day
    // first would end on 28 February.
    const std::pair<const std::optional<int64_t>*, UCalendarDateFields> steps[] = {
        {&c.year, UCAL_YEAR},          {&c.month, UCAL_MONTH},
        {&c.weekOfYear, UCAL_WEEK_OF_YEAR}, {&c.day, UCAL_DATE},
        {&c.hour, UCAL_HOUR_OF_DAY},   {&c.minute, UCAL_MINUTE},
        {&c.second, UCAL_SECOND},
    };
    // Absent and zero amounts are skipped. ICU calls do nothing once `status` holds a failure, so
    // one check after the loop covers every step.
    for (const auto& [amount, f] : steps)
        if (*amount && **amount != 0)
            calendar_->add(f, clampToInt32(**amount), status);
    const UDate moment = calendar_->getTime(status);
    return U_FAILURE(status) ? QDateTime() : EXICU::fromUDate(moment);
}

int64_t EXCalendar::ordinalityOfDay(const QDateTime& date) const
{
    // The Julian day is a running count of local days that does not restart at a month or year, so
    // the difference of two values is a number of days.
    return setMoment(date) ? field(UCAL_JULIAN_DAY) : 0;
}

int64_t EXCalendar::numberOfDaysInMonth(const QDateTime& date) const
{
    if (!setMoment(date))
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // Asks for the month the calendar stands in, so leap years count: 29 for February 2024, 28 for
    // February 2023.
    const int32_t days = calendar_->getActualMaximum(UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
}

QString EXCalendar::stringFromDate(const QDateTime& date, const QString& pattern) const
{
    if (!date.isValid())
        return QString();
    icu::SimpleDateFormat* formatter = sharedPatternFormat(pattern, locale_);
    if (!formatter)
        return QString();
    // Setting copies the calendar and its zone; the formatter keeps the last one set, and one
    // with the same rules and zone formats alike.
    if (!formatter->getCalendar()->isEquivalentTo(*calendar_))
        formatter->setCalendar(*calendar_);
    icu::UnicodeString text;
    formatter->format(EXICU::toUDate(date), text);
    return fromUnicodeString(text);
}

int64_t EXCalendar::firstWeekday() const
{
    UErrorCode status = U_ZERO_ERROR;
    const UCalendarDaysOfWeek first = calendar_->getFirstDayOfWeek(status);
    // ICU numbers weekdays from 1 for Sunday to 7 for Saturday; a failure falls back to Sunday.
    return U_SUCCESS(status) ? int64_t(first) : 1;
}

QDateTime EXCalendar::dateByStrippingSecondsFromDate(const QDateTime& date) const
{
    if (!setMoment(date))
        return QDateTime();
    // Subtracting keeps the moment in the right half of an hour that daylight saving repeats,
    // which rebuilding it from the wall clock time would not.
    const int64_t msecs = int64_t(field(UCAL_SECOND)) * 1000 + field(UCAL_MILLISECOND);
    // For 10:15:42.300 `msecs` is 42300, which leaves 10:15:00.000. The result is in UTC whatever
    // the spec of `date`.
    return date.toUTC().addMSecs(-msecs);
}

std::optional<EXDateOnly> EXCalendar::dateOnlyForDate(const QDateTime& date) const
{
    if (!setMoment(date))
        return std::nullopt;
    return EXDateOnly(field(UCAL_EXTENDED_YEAR), field(UCAL_MONTH) + 1, field(UCAL_DATE));
}

std::optional<EXTimeOnly> EXCalendar::timeOnlyForDate(const QDateTime& date) const
{
    if (!setMoment(date))
        return std::nullopt;
    return EXTimeOnly(field(UCAL_HOUR_OF_DAY), field(UCAL_MINUTE), field(UCAL_SECOND));
}

EXTimeOnly EXCalendar::timeOnlyForNow() const
{
    return timeOnlyForDate(now()).value_or(EXTimeOnly());
}

QDateTime EXCalendar::dateForDateOnly(const std::optional<EXDateOnly>& dateOnly,
                                      const std::optional<EXTimeOnly>& timeOnly) const
{
    // Without a time, the time fields stay cleared and the result is the start of the day.
    const auto c = dateComponentsForDateOnly(dateOnly, timeOnly);
    return c ? dateFromComponents(*c) : QDateTime();
}

QDateTime EXCalendar::dateForTimeOnly(const std::optional<EXTimeOnly>& timeOnly) const
{
    if (!timeOnly)
        return QDateTime();
    EXDateComponents c;
    c.hour = timeOnly->hour();
    c.minute = timeOnly->minute();
    c.second = timeOnly->second();
    // No date is set, so the moment falls on the cleared calendar's default day and only its time
    // of day has meaning.
    return dateFromComponents(c);
}

QDateTime EXCalendar::dateForStartOfDateOnly(const std::optional<EXDateOnly>& dateOnly) const
{
    return dateForDateOnly(dateOnly, EXTimeOnly(0, 0, 0));
}

QDateTime EXCalendar::dateForEndOfDateOnly(const std::optional<EXDateOnly>& dateOnly) const
{
    // The last whole second of the day; a moment within that second, such as 23:59:59.500, is
    // later than this.
    return dateForDateOnly(dateOnly, EXTimeOnly(23, 59, 59));
}

std::optional<EXDateComponents>
EXCalendar::dateComponentsForDateOnly(const std::optional<EXDateOnly>& dateOnly,
                                      const std::optional<EXTimeOnly>& timeOnly) const
{
    if (!dateOnly)
        return std::nullopt;
    EXDateComponents c;
    c.year = dateOnly->year();
    c.month = dateOnly->month();
    c.day = dateOnly->day();
    if (timeOnly) {
        c.hour = timeOnly->hour();
        c.minute = timeOnly->minute();
        c.second = timeOnly->second();
    }
    return c;
}

std::optional<EXDateOnly>
EXCalendar::normalizedDateOnly(const std::optional<EXDateOnly>& dateOnly) const
{
    // The trip through a moment turns an impossible date into a real one when the calendar is
    // lenient: 31 April 2024 becomes 1 May 2024. A missing date gives an invalid moment and so
    // comes back as no value.
    return dateOnlyForDate(dateForDateOnly(dateOnly));
}

EXDateOnly EXCalendar::dateOnlyForToday() const
{
    return dateOnlyForDate(now()).value_or(EXDateOnly());
}

EXDateOnly EXCalendar::dateOnlyForYesterday() const
{
    EXDateComponents c;
    // A calendar day rather than 24 hours, so the date is right even next to a day of 23 or 25
    // hours.
    c.day = -1;
    return dateOnlyForDate(dateByAddingComponents(c, now())).value_or(EXDateOnly());
}

EXDateOnly EXCalendar::dateOnlyForTomorrow() const
{
    EXDateComponents c;
    c.day = 1;
    return dateOnlyForDate(dateByAddingComponents(c, now())).value_or(EXDateOnly());
}

namespace {

// Shared path for adding days, months or years; `part` selects the component that receives
// `amount`. A month step can shorten the day: 31 January 2024 plus 1 month gives 29 February 2024.
std::optional<EXDateOnly> addToDateOnly(const EXCalendar& calendar,
                                        std::optional<int64_t> EXDateComponents::*part,
                                        int64_t amount, const std::optional<EXDateOnly>& dateOnly)
{
    if (!dateOnly)
        return std::nullopt;
    EXDateComponents c;
    c.*part = amount;
    return calendar.dateOnlyForDate(
        calendar.dateByAddingComponents(c, calendar.dateForDateOnly(dateOnly)));
}

} // namespace

std::optional<EXDateOnly>
EXCalendar::dateOnlyByAddingDays(int64_t days, const std::optional<EXDateOnly>& dateOnly) const
{
    return addToDateOnly(*this, &EXDateComponents::day, days, dateOnly);
}

std::optional<EXDateOnly>
EXCalendar::dateOnlyByAddingWeeks(int64_t weeks, const std::optional<EXDateOnly>& dateOnly) const
{
    return dateOnlyByAddingDays(7 * weeks, dateOnly);
}

std::optional<EXDateOnly>
EXCalendar::dateOnlyByAddingMonths(int64_t months, const std::optional<EXDateOnly>& dateOnly) const
{
    return addToDateOnly(*this, &EXDateComponents::month, months, dateOnly);
}

std::optional<EXDateOnly>
EXCalendar::dateOnlyByAddingYears(int64_t years, const std::optional<EXDateOnly>& dateOnly) const
{
    return addToDateOnly(*this, &EXDateComponents::year, years, dateOnly);
}

int64_t EXCalendar::daysFromDateOnly(const std::optional<EXDateOnly>& from,
                                     const std::optional<EXDateOnly>& to) const
{
    if (!from || !to)
        return 0;
    // Positive when `to` is later: from 28 February to 1 March 2024 is 2. Counting day numbers
    // instead of elapsed time keeps daylight saving changes out of the result.
    return ordinalityOfDay(dateForDateOnly(to)) - ordinalityOfDay(dateForDateOnly(from));
}

int64_t EXCalendar::weekdayForDateOnly(const std::optional<EXDateOnly>& dateOnly) const
{
    // A missing date becomes an invalid moment, which setMoment refuses; the answer is then 0,
    // which is no weekday.
    return setMoment(dateForDateOnly(dateOnly)) ? field(UCAL_DAY_OF_WEEK) : 0;
}

int64_t EXCalendar::nextWeekday(int64_t weekday)
{
    return weekday >= 7 ? 1 : weekday + 1;
}

// Counts the steps forward from one weekday to the other, 0 to 6: from 6 to 2 passes 7 and 1 and
// takes 3. If `to` is no weekday, such as 0, the limit of 7 ends the loop and the remainder gives
// 0.
int64_t EXCalendar::weekdaysFromWeekday(int64_t from, int64_t to)
{
    int64_t steps = 0;
    for (int64_t w = from; w != to && steps < 7; w = nextWeekday(w))
        ++steps;
    return steps % 7;
}

int64_t EXCalendar::weekForDateOnly(const std::optional<EXDateOnly>& dateOnly) const
{
    return setMoment(dateForDateOnly(dateOnly)) ? field(UCAL_WEEK_OF_YEAR) : 0;
}

int64_t EXCalendar::numberOfDaysInMonthForDateOnly(const std::optional<EXDateOnly>& dateOnly) const
{
    return numberOfDaysInMonth(dateForDateOnly(dateOnly));
}

QString EXCalendar::nameForMonthOfDateOnly(const std::optional<EXDateOnly>& dateOnly) const
{
    return stringFromDate(dateForDateOnly(dateOnly), QStringLiteral("MMMM"));
}

QStringList EXCalendar::createWeekdayStringsWithDateFormat(const QString& format) const
{
    const EXDateOnly today = dateOnlyForToday();
    // Goes forward to the next first day of the week, so the seven days from there come in the
    // calendar's own week order. On a Wednesday (4) with weeks starting on Monday (2) this is 5
    // days.
    const int64_t toFirst = weekdaysFromWeekday(weekdayForDateOnly(today), firstWeekday());
    const std::optional<EXDateOnly> first = dateOnlyByAddingDays(toFirst, today);

    QStringList strings;
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toUnicodeString(format), locale_, status);
    // The list is empty when ICU rejects the pattern or locale, so callers cannot count on seven
    // entries.
    if (U_FAILURE(status))
        return strings;
    formatter.setCalendar(*calendar_);
    for (int64_t i = 0; i < 7; ++i) {
        // At noon, a daylight saving shift of an hour cannot move the moment to a neighbouring day
        // and repeat or skip a name.
        const QDateTime noon =
            dateForDateOnly(dateOnlyByAddingDays(i, first), EXTimeOnly(12, 0, 0));
        icu::UnicodeString text;
        formatter.format(EXICU::toUDate(noon), text);
        strings.append(fromUnicodeString(text));
    }
    return strings;
}

QStringList EXCalendar::createWeekdayNames() const
{
    return createWeekdayStringsWithDateFormat(QStringLiteral("EEEE"));
}

QStringList EXCalendar::createWeekdayShortNames() const
{
    return createWeekdayStringsWithDateFormat(QStringLiteral("EEE"));
}

QStringList EXCalendar::createWeekdayInitials() const
{
    // Five letters ask ICU for the narrow form, which need not be unique: in English, Tuesday and
    // Thursday are both T.
    return createWeekdayStringsWithDateFormat(QStringLiteral("EEEEE"));
}
