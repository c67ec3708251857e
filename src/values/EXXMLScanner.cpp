/*
 * Turns the text of one XML element into a typed value. The constructor trims the text once, and
 * the scans only read it, so they can run repeatedly and in any order. Each typed scan deals with
 * empty text first, then parses, and writes to the caller only after it has succeeded. Callers may
 * pass a null pointer to test the text without taking the value. scanValueContent sits on top: it
 * picks a scan by type number and packs the outcome into a QVariant.
 */
#include "values/EXXMLScanner.h"

#include "core/Log.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Only the ASCII digits count. QChar::isDigit also accepts digits of other scripts, for which the
// subtraction of u'0' in the number scans would give wrong values.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The length of the run of decimal digits at `i`.
qsizetype digitRun(const QString& text, qsizetype i)
{
    qsizetype n = 0;
    // A start at or past the end gives 0, which the callers rely on for texts such as "-" or "5.".
    while (i + n < text.size() && isDigit(text[i + n]))
        ++n;
    return n;
}

// Answers true in every case, so that a scan can store its value and report success in one return
// statement.
template <typename T>
bool store(std::optional<T>* out, const std::optional<T>& value)
{
    if (out)
        *out = value;
    return true;
}

template <typename T>
QVariant variant(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

EXXMLScanner::EXXMLScanner(const QString& text) : string_(text.trimmed())
{
    // Keeps string() from ever being null; only scanStringContent turns empty text into a null
    // string.
    if (string_.isNull())
        string_ = QLatin1String("");
}

bool EXXMLScanner::scanStringContent(QString* value) const
{
    if (value)
        *value = scanNilContent() ? QString() : string_;
    return true;
}

bool EXXMLScanner::scanBoolContent(std::optional<bool>* value) const
{
    if (scanNilContent())
        return store<bool>(value, std::nullopt);
    // The comparison is exact, so "TRUE" and "1" are refused.
    if (string_ == u"true" || string_ == u"false")
        return store<bool>(value, string_ == u"true");
    return false;
}

bool EXXMLScanner::scanInt64Content(std::optional<int64_t>* value) const
{
    if (scanNilContent())
        return store<int64_t>(value, std::nullopt);
    qsizetype i = 0;
    bool negative = false;
    // The first character exists, because empty text has already returned above.
    if (string_[0] == u'-' || string_[0] == u'+') {
        negative = string_[0] == u'-';
        ++i;
    }
    const qsizetype digits = digitRun(string_, i);
    if (digits == 0)
        return false;
    // Accumulated as a negative number, whose range holds the most negative value too.
    constexpr int64_t kMinimum = std::numeric_limits<int64_t>::min();
    int64_t number = 0;
    for (qsizetype end = i + digits; i < end; ++i) {
        const int digit = string_[i].unicode() - u'0';
        // Tests before multiplying whether the next digit still fits. The division rounds towards
        // zero: after -922337203685477580 a digit 8 passes and gives exactly the minimum, while a
        // digit 9 makes the bound -922337203685477579 and clamps.
        if (number < (kMinimum + digit) / 10) {
            number = kMinimum;
            break;
        }
        number = number * 10 - digit;
    }
    // The minimum has no positive counterpart, so negating it would overflow.
    // "9223372036854775808" arrives here as the minimum and becomes the maximum,
    // 9223372036854775807.
    if (!negative)
        number = number == kMinimum ? std::numeric_limits<int64_t>::max() : -number;
    return store<int64_t>(value, number);
}

bool EXXMLScanner::scanDoubleContent(std::optional<double>* value) const
{
    if (scanNilContent())
        return store<double>(value, std::nullopt);
    // The longest prefix of the form [+-] digits [. digits] [(e|E) [+-] digits].
    qsizetype i = 0;
    // The sign is kept apart and applied at the end, because std::from_chars accepts no leading
    // "+".
    const bool negative = string_[0] == u'-';
    if (negative || string_[0] == u'+')
        ++i;
    const qsizetype integerStart = i;
    const qsizetype integerDigits = digitRun(string_, i);
    qsizetype end = i + integerDigits;
    qsizetype fractionDigits = 0;
    if (end < string_.size() && string_[end] == u'.') {
        fractionDigits = digitRun(string_, end + 1);
        end += 1 + fractionDigits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-e5" do not.
    if (integerDigits + fractionDigits == 0)
        return false;
    const qsizetype mantissaEnd = end;
    int64_t exponent = 0;
    if (end < string_.size() && (string_[end] == u'e' || string_[end] == u'E')) {
        qsizetype e = end + 1;
        const bool negativeExponent = e < string_.size() && string_[e] == u'-';
        if (e < string_.size() && (negativeExponent || string_[e] == u'+'))
            ++e;
        // An exponent mark without digits is not part of the number, so "5e+" reads as 5.
        if (const qsizetype exponentDigits = digitRun(string_, e); exponentDigits > 0) {
            // The cap keeps a very long exponent from overflowing. It affects only the choice
            // between infinity and zero below, since std::from_chars reads the exponent from the
            // text itself.
            for (qsizetype d = e; d < e + exponentDigits; ++d)
                exponent = std::min<int64_t>(exponent * 10 + (string_[d].unicode() - u'0'),
                                             1000000000);
            exponent = negativeExponent ? -exponent : exponent;
            end = e + exponentDigits;
        }
    }
    const std::string number = string_.sliced(integerStart, end - integerStart).toStdString();
    double magnitude = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: an infinity when the number is large, else a zero. Its
        // decimal order is the exponent plus the place of its first significant digit.
        const QStringView mantissa = QStringView(string_).sliced(integerStart,
                                                                 mantissaEnd - integerStart);
        qsizetype firstSignificant = 0;
        while (firstSignificant < mantissa.size()
               && (mantissa[firstSignificant] == u'0' || mantissa[firstSignificant] == u'.'))
            ++firstSignificant;
        const qsizetype point = mantissa.indexOf(u'.');
        const qsizetype integerLength = point < 0 ? mantissa.size() : point;
        // The point takes up one index, hence the + 1 for digits behind it. "123e400" has order
        // 400 + 3 = 403 and becomes an infinity; "0.001e-400" has order -400 + (1 - 4 + 1) = -402
        // and becomes zero.
        const int64_t order = exponent + (firstSignificant < integerLength
                                              ? integerLength - firstSignificant
                                              : integerLength - firstSignificant + 1);
        magnitude = order > 0 ? std::numeric_limits<double>::infinity()
                                                       : 0.0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    return store<double>(value, negative ? -magnitude : magnitude);
}

bool EXXMLScanner::scanDateContent(QDateTime* value) const
{
    if (scanNilContent()) {
        if (value)
            *value = QDateTime();
        return true;
    }
    const QDateTime date = isoDateFormatter().dateFromString(string_);
    if (!date.isValid())
        return false;
    if (value)
        *value = date;
    return true;
}

bool EXXMLScanner::scanDateOnlyContent(std::optional<EXDateOnly>* value) const
{
    if (scanNilContent())
        return store<EXDateOnly>(value, std::nullopt);
    const std::optional<EXDateOnly> date = EXDateOnly::dateOnlyFromString(string_);
    // A failed parse stops at the first operand, so the caller's value stays untouched.
    return date && store(value, date);
}

bool EXXMLScanner::scanTimeOnlyContent(std::optional<EXTimeOnly>* value) const
{
    if (scanNilContent())
        return store<EXTimeOnly>(value, std::nullopt);
    const std::optional<EXTimeOnly> time = EXTimeOnly::timeOnlyFromString(string_);
    return time && store(value, time);
}

bool EXXMLScanner::scanEnumContent(std::optional<int64_t>* value, const EXXMLEnumMap* map) const
{
    if (!map)
        return scanInt64Content(value);
    if (scanNilContent())
        return store<int64_t>(value, std::nullopt);
    const std::optional<int64_t> number = map->keyForObject(string_);
    // A name the map does not hold fails the scan; it is not tried as a number.
    return number && store(value, number);
}

bool EXXMLScanner::scanValueContent(QVariant* value, int64_t type, const EXXMLEnumMap* map) const
{
    QVariant result;
    bool scanned = false;
    // Each case scans into a local of its own type and turns an absent value into a null QVariant.
    // A failed scan also leaves that local empty, so scanned, not result, tells failure from
    // absence.
    switch (type) {
    case EXXMLTypeUndefined:
        platform::log(QStringLiteral("ERROR: EXXMLTypeUndefined cannot be scanned"));
        return false;
    case EXXMLTypeString:
    case EXXMLTypeCDATA: {
        QString text;
        scanned = scanStringContent(&text);
        result = text.isNull() ? QVariant() : QVariant(text);
        break;
    }
    case EXXMLTypeBool: {
        std::optional<bool> flag;
        scanned = scanBoolContent(&flag);
        result = variant(flag);
        break;
    }
    case EXXMLTypeInt64:
    case EXXMLTypeEnum: {
        std::optional<int64_t> number;
        scanned = type == EXXMLTypeEnum ? scanEnumContent(&number, map)
                                        : scanInt64Content(&number);
        // The cast makes the variant hold a qint64 whichever type int64_t stands for on the
        // platform.
        result = number ? QVariant(qint64(*number)) : QVariant();
        break;
    }
    case EXXMLTypeDouble: {
        std::optional<double> number;
        scanned = scanDoubleContent(&number);
        result = variant(number);
        break;
    }
    case EXXMLTypeDate: {
        QDateTime date;
        scanned = scanDateContent(&date);
        result = date.isValid() ? QVariant(date) : QVariant();
        break;
    }
    case EXXMLTypeDateOnly: {
        std::optional<EXDateOnly> date;
        scanned = scanDateOnlyContent(&date);
        result = variant(date);
        break;
    }
    case EXXMLTypeTimeOnly: {
        std::optional<EXTimeOnly> time;
        scanned = scanTimeOnlyContent(&time);
        result = variant(time);
        break;
    }
    default:
        return false;
    }
    if (scanned && value)
        *value = result;
    return scanned;
}
