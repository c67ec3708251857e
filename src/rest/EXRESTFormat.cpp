#include "rest/EXRESTFormat.h"

#include "values/EXICU.h"
#include "values/EXXMLText.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

// The three date forms, in the order a reader tries them; the first is the one written.
enum DateForm { kMilliseconds, kSeconds, kDayOnly, kDateFormCount };

const char16_t* const kDatePatterns[kDateFormCount] = {
    u"yyyy-MM-dd'T'HH:mm:ss.SSS'Z'",
    u"yyyy-MM-dd'T'HH:mm:ss'Z'",
    u"yyyy-MM-dd'Z'",
};

// One formatter per form and thread: ICU formatters keep a working calendar, so threads do not
// share them. Fixed en_US conventions and UTC, strict, whatever the user's locale and zone.
struct DateFormatter {
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::unique_ptr<icu::GregorianCalendar> calendar;
};

DateFormatter* dateFormatter(DateForm form)
{
    thread_local std::array<DateFormatter, kDateFormCount> formatters;
    DateFormatter& f = formatters[size_t(form)];
    if (!f.format) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale("en_US");
        auto format = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(kDatePatterns[form]), locale, status);
        auto calendar
            = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), locale, status);
        if (U_FAILURE(status))
            return nullptr;
        calendar->setLenient(false);
        format->setCalendar(*calendar);
        format->setLenient(false);
        f.format = std::move(format);
        f.calendar = std::move(calendar);
    }
    return &f;
}

// The written form (milliseconds) for the years 1583 to 9999, read and written without ICU: a
// sync batch carries several dates per object, and ICU's parser costs more than the rest of an
// object's reading. Within those years ICU's calendar is the Gregorian one throughout, as Qt's
// is; any other text, or a value out of its range, takes ICU's way.
constexpr int kFastFirstYear = 1583;
constexpr int kFastLastYear = 9999;

// Days from 1970-01-01 to a day of the proleptic Gregorian calendar, and back (Hinnant's
// civil-calendar algorithms). The fast writer works from the instant alone: no time zone, no
// formatting library.
constexpr int64_t daysFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDay {
    int64_t year;
    int month;
    int day;
};

constexpr CivilDay civilFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr int64_t kMillisecondsPerDay = 86400000;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool readDigits(QStringView text, qsizetype at, int count, int* value)
{
    int v = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (!isDigit(text[i]))
            return false;
        v = v * 10 + int(text[i].unicode() - u'0');
    }
    *value = v;
    return true;
}

std::optional<QDateTime> fastMillisecondDate(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss.SSSZ
    if (text.size() != 24 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T'
        || text[13] != u':' || text[16] != u':' || text[19] != u'.' || text[23] != u'Z')
        return std::nullopt;
    int year, month, day, hour, minute, second, millisecond;
    if (!readDigits(text, 0, 4, &year) || !readDigits(text, 5, 2, &month)
        || !readDigits(text, 8, 2, &day) || !readDigits(text, 11, 2, &hour)
        || !readDigits(text, 14, 2, &minute) || !readDigits(text, 17, 2, &second)
        || !readDigits(text, 20, 3, &millisecond))
        return std::nullopt;
    if (year < kFastFirstYear || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second, millisecond), Qt::UTC);
}

// ICU scales a fraction of a second by a power of ten of its digits in 32 bits: a run of 32 or
// more digits from a peer divides by zero and ends the process. No field of these forms needs
// more than nine digits.
bool hasLongDigitRun(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = isDigit(c) ? run + 1 : 0;
        if (run > 9)
            return true;
    }
    return false;
}

QDateTime parseDate(QStringView text, DateForm form)
{
    if (form == kMilliseconds) {
        if (const auto date = fastMillisecondDate(text))
            return *date;
    }
    // ICU lets the literal at the very end of a pattern go missing; the "Z" belongs to the form.
    if (!text.endsWith(u'Z') || hasLongDigitRun(text))
        return QDateTime();
    DateFormatter* f = dateFormatter(form);
    if (!f)
        return QDateTime();
    const icu::UnicodeString source(
        false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    f->calendar->clear();
    icu::ParsePosition position(0);
    f->format->parse(source, *f->calendar, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return QDateTime();
    UErrorCode status = U_ZERO_ERROR;
    const UDate date = f->calendar->getTime(status); // refuses a 13th month or a 30 February
    if (U_FAILURE(status))
        return QDateTime();
    return EXICU::fromUDate(date);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The en_US decimal form: optional "-", digits with "," only between digits, optional "." and
// digits; at least one digit; the whole text. False for anything else.
bool parseDecimal(QStringView text, double* value)
{
    // Most values are plain whole numbers: up to 18 digits are exact in 64 bits, and one
    // conversion rounds them as the full read below does.
    {
        const qsizetype sign = !text.isEmpty() && text[0] == u'-' ? 1 : 0;
        const qsizetype digits = text.size() - sign;
        if (digits >= 1 && digits <= 18) {
            int64_t whole = 0;
            qsizetype i = sign;
            for (; i < text.size() && isDigit(text[i]); ++i)
                whole = whole * 10 + (text[i].unicode() - u'0');
            if (i == text.size()) {
                const double magnitude = double(whole);
                *value = sign ? -magnitude : magnitude;
                return true;
            }
        }
    }
    std::string cleaned;
    cleaned.reserve(size_t(text.size()));
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == u'-') {
        cleaned += '-';
        ++i;
    }
    bool integerDigits = false;
    bool nonZeroInteger = false;
    bool afterComma = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            cleaned += char(c.unicode());
            integerDigits = true;
            nonZeroInteger = nonZeroInteger || c != u'0';
            afterComma = false;
        } else if (c == u',' && integerDigits && !afterComma) {
            afterComma = true;
        } else {
            break;
        }
    }
    if (afterComma)
        return false;
    bool fractionDigits = false;
    if (i < n && text[i] == u'.') {
        cleaned += '.';
        for (++i; i < n && isDigit(text[i]); ++i) {
            cleaned += char(text[i].unicode());
            fractionDigits = true;
        }
    }
    if (i != n || (!integerDigits && !fractionDigits))
        return false;
    const bool negative = cleaned.front() == '-';
    const char* begin = cleaned.data() + (negative ? 1 : 0);
    double magnitude = 0;
    const auto result = std::from_chars(
        begin, cleaned.data() + cleaned.size(), magnitude, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range)
        magnitude = nonZeroInteger ? std::numeric_limits<double>::infinity() : 0.0;
    else if (result.ec != std::errc())
        return false;
    *value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

QString EXRESTFormat::valueElement(const QString& name, const QString& text)
{
    QString out;
    out.reserve(2 * name.size() + text.size() + 5);
    appendValueElement(out, name, text);
    return out;
}

void EXRESTFormat::appendValueElement(QString& out, const QString& name, const QString& text)
{
    // Grown once and written in place: an object writes twenty-odd of these.
    const qsizetype start = out.size();
    out.resize(start + 2 * name.size() + text.size() + 5);
    QChar* at = out.data() + start;
    const auto put = [&at](const QString& part) {
        memcpy(at, part.constData(), size_t(part.size()) * sizeof(QChar));
        at += part.size();
    };
    *at++ = u'<';
    put(name);
    *at++ = u'>';
    put(text);
    *at++ = u'<';
    *at++ = u'/';
    put(name);
    *at = u'>';
}

QString EXRESTFormat::integerText(int64_t value)
{
    return QString::number(qlonglong(value));
}

QString EXRESTFormat::doubleText(double value)
{
    // Fixed notation prints every integer digit: up to 309 of them, the point and six more.
    char buffer[400];
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return QStringLiteral("0.000000");
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString EXRESTFormat::booleanText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString EXRESTFormat::dateText(const QDateTime& date)
{
    if (!date.isValid())
        return QString();
    // Every object of a sync batch writes several dates: written from the instant directly.
    static constexpr int64_t kFirst = daysFromCivil(kFastFirstYear, 1, 1) * kMillisecondsPerDay;
    static constexpr int64_t kEnd = daysFromCivil(kFastLastYear + 1, 1, 1) * kMillisecondsPerDay;
    const int64_t instant = date.toMSecsSinceEpoch();
    if (instant >= kFirst && instant < kEnd) {
        const int64_t days = (instant >= 0 ? instant : instant - (kMillisecondsPerDay - 1))
            / kMillisecondsPerDay;
        int64_t rest = instant - days * kMillisecondsPerDay;
        const CivilDay day = civilFromDays(days);
        char16_t text[24];
        const auto put = [&text](int at, int64_t value, int digits) {
            for (int i = at + digits - 1; i >= at; --i, value /= 10)
                text[i] = char16_t(u'0' + value % 10);
        };
        put(0, day.year, 4);
        text[4] = u'-';
        put(5, day.month, 2);
        text[7] = u'-';
        put(8, day.day, 2);
        text[10] = u'T';
        put(20, rest % 1000, 3);
        rest /= 1000;
        put(17, rest % 60, 2);
        rest /= 60;
        put(14, rest % 60, 2);
        put(11, rest / 60, 2);
        text[13] = text[16] = u':';
        text[19] = u'.';
        text[23] = u'Z';
        return QString(reinterpret_cast<const QChar*>(text), 24);
    }
    DateFormatter* f = dateFormatter(kMilliseconds);
    if (!f)
        return QString();
    icu::UnicodeString text;
    f->format->format(EXICU::toUDate(date), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString EXRESTFormat::rgbColorText(int64_t rgb)
{
    return QStringLiteral("#%1").arg(qulonglong(rgb) & 0xffffffu, 6, 16, QLatin1Char('0'));
}

QString EXRESTFormat::cdataText(const QString& text)
{
    return EXXMLText::cdataSection(text);
}

int32_t EXRESTFormat::integerFromElementText(QStringView text)
{
    double value = 0;
    if (!parseDecimal(text, &value))
        return 0;
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value); // cuts the fraction off
}

int32_t EXRESTFormat::bitPatternFromElementText(QStringView text)
{
    double value = 0;
    if (!parseDecimal(text, &value) || !std::isfinite(value))
        return 0;
    constexpr double kPatterns = 4294967296.0; // 2^32
    double low = std::fmod(std::trunc(value), kPatterns);
    if (low < 0)
        low += kPatterns;
    return int32_t(uint32_t(low));
}

double EXRESTFormat::doubleFromElementText(QStringView text)
{
    double value = 0;
    return parseDecimal(text, &value) ? value : 0.0;
}

bool EXRESTFormat::booleanFromText(QStringView text)
{
    return text == u"true" || text == u"TRUE";
}

QDateTime EXRESTFormat::dateFromElementText(QStringView text)
{
    for (int form = 0; form < kDateFormCount; ++form) {
        const QDateTime date = parseDate(text, DateForm(form));
        if (date.isValid())
            return date;
    }
    return QDateTime();
}

int64_t EXRESTFormat::rgbColorFromElementText(QStringView text)
{
    if (text.size() < 7 || text[0] != u'#')
        return -1;
    qsizetype i = 1;
    if ((text.sliced(i).startsWith(u"0x") || text.sliced(i).startsWith(u"0X"))
        && i + 2 < text.size() && hexDigit(text[i + 2]) >= 0)
        i += 2;
    if (hexDigit(text[i]) < 0)
        return -1;
    constexpr int64_t kMaximum = 0xffffffff;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        value = std::min(value * 16 + digit, kMaximum);
    }
    return value;
}

int64_t EXRESTFormat::integerFromArgumentText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulated as a negative number, whose range holds the most negative value too.
    constexpr int64_t kMinimum = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool clamped = false;
    for (; i < n && isDigit(text[i]); ++i) {
        const int digit = text[i].unicode() - u'0';
        if (value < (kMinimum + digit) / 10) {
            clamped = true;
            value = kMinimum;
        } else if (!clamped) {
            value = value * 10 - digit;
        }
    }
    if (negative)
        return value;
    return value == kMinimum ? std::numeric_limits<int64_t>::max() : -value;
}

QDateTime EXRESTFormat::dateFromArgumentText(QStringView text)
{
    return parseDate(text, kMilliseconds);
}
