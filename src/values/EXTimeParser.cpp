#include "values/EXTimeParser.h"

#include "core/Log.h"
#include "values/EXICU.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>
#include <memory>
#include <mutex>

namespace {

struct Pattern {
    const char16_t* text;
    bool tolerant;
};

// In the order of trial: the 12-hour forms first, so that "2 pm" is never read as 2:00.
constexpr std::array<Pattern, 6> kPatterns = {{
    {u"h:m:s a", true},
    {u"h:m a", true},
    {u"h a", true},
    {u"H:m:s", false},
    {u"H:m", false},
    {u"H", false},
}};

struct Formats {
    icu::Locale locale;
    std::array<std::unique_ptr<icu::SimpleDateFormat>, kPatterns.size()> parsers;
    std::unique_ptr<icu::DateFormat> display;
};

// ICU's formatters are not safe to share between threads; every use holds the mutex.
std::mutex formatsMutex;
std::unique_ptr<Formats> formatsState;

Formats& formats()
{
    if (formatsState)
        return *formatsState;
    formatsState = std::make_unique<Formats>();
    Formats& state = *formatsState;
    state.locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    for (size_t i = 0; i < kPatterns.size() && U_SUCCESS(status); ++i) {
        auto format = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(kPatterns[i].text), state.locale, status);
        if (U_FAILURE(status))
            break;
        // Tolerance is the reading of the text (blanks, separators, the marker's case); the
        // fields read must still lie in their ranges, which the strict calendar checks.
        format->setLenient(kPatterns[i].tolerant);
        state.parsers[i] = std::move(format);
    }
    if (U_FAILURE(status))
        platform::logf("ERROR: Could not create the time formats: %s", u_errorName(status));
    state.display.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, state.locale));
    return state;
}

// Blanks the short style writes (narrow and plain no-break spaces) read as plain blanks, so
// that a shown time reads back.
icu::UnicodeString normalizedBlanks(const QString& text)
{
    QString plain = text;
    plain.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    return EXICU::toUnicodeString(plain);
}

} // namespace

QDateTime EXTimeParser::timeFromCommand(const QString&)
{
    return QDateTime();
}

QDateTime EXTimeParser::timeFromString(const QString& text)
{
    const QDateTime command = timeFromCommand(text);
    if (command.isValid())
        return command;
    if (text.isEmpty())
        return QDateTime();
    const icu::UnicodeString source = normalizedBlanks(text);

    const std::lock_guard<std::mutex> lock(formatsMutex);
    Formats& state = formats();
    for (const auto& parser : state.parsers) {
        if (!parser)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        icu::GregorianCalendar fields(icu::TimeZone::createDefault(), state.locale, status);
        if (U_FAILURE(status))
            return QDateTime();
        fields.setLenient(false);
        fields.clear(); // the default day: 1970-01-01
        icu::ParsePosition position(0);
        parser->parse(source, fields, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
            continue;
        const UDate moment = fields.getTime(status); // refuses fields out of range
        if (U_FAILURE(status))
            continue;
        return EXICU::fromUDate(moment);
    }
    return QDateTime();
}

QString EXTimeParser::stringFromTime(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    const std::lock_guard<std::mutex> lock(formatsMutex);
    Formats& state = formats();
    if (!state.display)
        return QString();
    icu::UnicodeString text;
    state.display->format(EXICU::toUDate(time), text);
    return EXICU::fromUnicodeString(text);
}

void EXTimeParser::resetForTesting()
{
    const std::lock_guard<std::mutex> lock(formatsMutex);
    formatsState.reset();
}
