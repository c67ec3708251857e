/*
 * Reads a typed day by trying the locale's short date patterns in turn and taking the first that
 * reads the whole text as a real day. formats() builds the patterns at first use and keeps them in
 * formatsState; it takes no lock itself, so callers must hold formatsMutex for as long as they use
 * the result. addWeekdayWord() stands apart and touches only the caller's table.
 */
#include "values/EXTypedDateParser.h"

#include "core/Log.h"
#include "values/EXCalendar.h"
#include "values/EXICU.h"

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>
#include <memory>
#include <mutex>

namespace {

// In the order of trial; the first two carry a year.
constexpr std::array<const char16_t*, 5> kSkeletons
    = {u"dMyy", u"dMMMyy", u"dM", u"dMMM", u"EdMMM"};
constexpr size_t kFormatsWithYear = 2;

struct Formats {
    icu::Locale locale;
    std::array<std::unique_ptr<icu::SimpleDateFormat>, kSkeletons.size()> formats;
};

// ICU's formatters are not safe to share between threads; every use holds the mutex.
std::mutex formatsMutex;
std::unique_ptr<Formats> formatsState;

Formats& formats()
{
    if (formatsState)
        return *formatsState;
    // Stored before the patterns are built: after a failure the unbuilt ones are null, are skipped
    // when reading, and stay so until resetForTesting().
    formatsState = std::make_unique<Formats>();
    Formats& state = *formatsState;
    state.locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(state.locale, status));
    // The status is tested before the generator is used, since its creation may have failed.
    for (size_t i = 0; i < kSkeletons.size() && U_SUCCESS(status); ++i) {
        const icu::UnicodeString pattern
            = generator->getBestPattern(icu::UnicodeString(kSkeletons[i]), status);
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, state.locale, status);
        if (U_SUCCESS(status)) {
            format->setLenient(false);
            state.formats[i] = std::move(format);
        }
    }
    if (U_FAILURE(status))
        platform::logf("ERROR: Could not create the date formats: %s", u_errorName(status));
    return state;
}

} // namespace

std::optional<EXDateOnly> EXTypedDateParser::dateOnlyFromString(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const EXCalendar calendar = EXCalendar::currentCalendar();
    const EXDateOnly today = calendar.dateOnlyForToday();
    const icu::UnicodeString source = EXICU::toUnicodeString(text);

    const std::lock_guard<std::mutex> lock(formatsMutex);
    Formats& state = formats();
    for (size_t i = 0; i < state.formats.size(); ++i) {
        if (!state.formats[i])
            continue;
        // The fields are read in UTC, where every wall time exists, from noon of today: a text
        // without a year takes this year, and no daylight-saving change can make a day fail.
        UErrorCode status = U_ZERO_ERROR;
        icu::GregorianCalendar fields(*icu::TimeZone::getGMT(), state.locale, status);
        if (U_FAILURE(status))
            return std::nullopt;
        fields.setLenient(false);
        fields.clear();
        // ICU counts months from 0, EXDateOnly from 1.
        fields.set(int32_t(today.year()), int32_t(today.month() - 1), int32_t(today.day()), 12, 0,
                   0);
        icu::ParsePosition position(0);
        state.formats[i]->parse(source, fields, position);
        // A pattern may match just the start of the text, so the position must also have reached
        // the end.
        if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
            continue;
        fields.getTime(status); // refuses a 31 February, which a strict calendar does not carry
        const EXDateOnly day(fields.get(UCAL_EXTENDED_YEAR, status),
                             fields.get(UCAL_MONTH, status) + 1, fields.get(UCAL_DATE, status));
        if (U_FAILURE(status))
            continue;
        if (i < kFormatsWithYear || !(day < today))
            return day;
        // On 10 May 2024 a text for 3 April gives 3 April 2025, while one for 10 May stays in
        // 2024.
        return calendar.dateOnlyByAddingYears(1, day);
    }
    return std::nullopt;
}

void EXTypedDateParser::addWeekdayWord(QHash<QString, int64_t>& words, const QString& word,
                                       int64_t weekday)
{
    if (word.isEmpty())
        return;
    // value() answers the weekday already stored, if there is one, so this insert changes nothing
    // for a known word.
    words.insert(word, words.value(word, weekday));
    // The size test keeps a lone full stop from adding an empty word.
    if (word.size() > 1 && word.endsWith(u'.')) {
        const QString bare = word.chopped(1);
        words.insert(bare, words.value(bare, weekday));
    }
}

void EXTypedDateParser::resetForTesting()
{
    // Waits for a running parse, which uses the formats by reference.
    const std::lock_guard<std::mutex> lock(formatsMutex);
    formatsState.reset();
}
