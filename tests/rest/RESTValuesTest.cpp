// The written and read forms of REST values, through the element readers of parsed messages.
#include "RESTTestObjects.h"
#include "rest/EXRESTFormat.h"
#include "rest/EXRESTNode.h"
#include "values/EXICU.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// The element <v> holding the given text, parsed.
std::unique_ptr<EXRESTNode> element(const QString& text)
{
    // The text goes in raw, so callers can pass CDATA sections and have them parsed as markup. A
    // bare "<" or "&" in it would break the message.
    EXRESTContent content;
    content.appendRawString(QStringLiteral("<v>") + text + QStringLiteral("</v>"));
    auto node = parseXML(content.content().toUtf8());
    // EXPECT is used because ASSERT cannot return from a function with a result. A failed parse is
    // therefore reported here and still returns null, and callers that dereference the result rely
    // on it having worked.
    EXPECT_NE(node, nullptr) << text.toStdString();
    return node;
}

// A self-closed element has no text at all, which the string reader tells apart from an element
// holding only white space.
std::unique_ptr<EXRESTNode> emptyElement()
{
    return parseXML("<v/>");
}

} // namespace

TEST(RESTValues, IntegersReadInTheEnglishDecimalForm)
{
    // Text is accepted or refused as a whole after trimming: "12abc" gives 0, not 12. Commas may
    // group digits but need digits on both sides, so "1,,2", ",1" and "1," give 0. A fraction is
    // cut towards zero, which makes "-12.9" -12 and not -13.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        { "3", 3 },
        { "-7", -7 },
        { " 42\n", 42 },
        { "12.9", 12 },
        { "-12.9", -12 },
        { "1,234", 1234 },
        { "1,234,567.5", 1234567 },
        { "12.", 12 },
        { ".9", 0 },
        { "abc", 0 },
        { "12abc", 0 },
        { "1,,2", 0 },
        { ",1", 0 },
        { "1,", 0 },
        { "-", 0 },
        { "+5", 0 },
        { "1e3", 0 },
        { "1 234", 0 },
        { "2147483647", 2147483647 },
        { "-2147483648", std::numeric_limits<int32_t>::min() },
        // Beyond 32 bits the value is clamped rather than wrapped into a different number.
        { "2147483648", std::numeric_limits<int32_t>::max() },
        { "99999999999999999999999", std::numeric_limits<int32_t>::max() },
        { "-99999999999", std::numeric_limits<int32_t>::min() },
        { "007", 7 },
        { "-0", 0 },
        { "999999999999999999", std::numeric_limits<int32_t>::max() },
        { "-1234567890123456789", std::numeric_limits<int32_t>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(element(QString::fromUtf8(c.text))->integerValueFromContent(), c.value) << c.text;
    // No text and only white space both read as 0, the same result as unreadable text, so the
    // value alone does not tell these cases apart.
    EXPECT_EQ(emptyElement()->integerValueFromContent(), 0);
    EXPECT_EQ(element(QStringLiteral("   "))->integerValueFromContent(), 0);
}

TEST(RESTValues, DoublesWriteSixDecimalsAndReadTheIntegerForm)
{
    EXPECT_EQ(EXRESTFormat::doubleText(1.5), "1.500000");
    EXPECT_EQ(EXRESTFormat::doubleText(-0.25), "-0.250000");
    EXPECT_EQ(EXRESTFormat::doubleText(0), "0.000000");
    // The sixth decimal is rounded, not cut: 0.6666666... ends in 7.
    EXPECT_EQ(EXRESTFormat::doubleText(2.0 / 3.0), "0.666667");
    EXPECT_EQ(EXRESTFormat::doubleText(1e20), "100000000000000000000.000000");
    // The largest double has 309 digits before the point; the point and six decimals add 7, giving
    // 316 characters. The writer must have room for that length.
    EXPECT_EQ(EXRESTFormat::doubleText(std::numeric_limits<double>::max()).size(), 309 + 7);

    EXPECT_DOUBLE_EQ(element(QStringLiteral("1,234.5"))->doubleValueFromContent(), 1234.5);
    EXPECT_DOUBLE_EQ(element(QStringLiteral("-0.125"))->doubleValueFromContent(), -0.125);
    EXPECT_DOUBLE_EQ(element(QStringLiteral("x1"))->doubleValueFromContent(), 0);
    EXPECT_DOUBLE_EQ(emptyElement()->doubleValueFromContent(), 0);
    // These values need no more than six decimals, so the written text loses nothing. 1e-6 is the
    // smallest step the form can hold; 1e-7 would be written as zero.
    for (const double value : { 0.5, -3.25, 123456.125, 1e-6 })
        EXPECT_DOUBLE_EQ(element(EXRESTFormat::doubleText(value))->doubleValueFromContent(), value);

    // Long whole numbers round once, to the nearest double, as the compiler rounds a literal;
    // adding up digit by digit in doubles would land one step off for these.
    const struct {
        const char* text;
        double value;
    } whole[] = {
        { "123456789012345678", 123456789012345678.0 },
        { "-987654321987654321", -987654321987654321.0 },
        { "999999999999999999", 999999999999999999.0 },
        { "12345678901234567890", 12345678901234567890.0 },
    };
    // EXPECT_EQ demands the exact double here, since EXPECT_DOUBLE_EQ tolerates a few steps and
    // would hide the very difference this table looks for.
    for (const auto& c : whole)
        EXPECT_EQ(element(QString::fromUtf8(c.text))->doubleValueFromContent(), c.value) << c.text;
    // Negative zero compares equal to zero, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(element(QStringLiteral("-0"))->doubleValueFromContent()));
}

TEST(RESTValues, BooleansAreTrueOnlyInTwoSpellings)
{
    EXPECT_EQ(EXRESTFormat::booleanText(true), "true");
    EXPECT_EQ(EXRESTFormat::booleanText(false), "false");
    EXPECT_TRUE(element(QStringLiteral("true"))->booleanValueFromContent());
    EXPECT_TRUE(element(QStringLiteral(" TRUE "))->booleanValueFromContent());
    // The match is exact once white space is trimmed: "True" in mixed case is false, and unknown
    // words read as false without any sign of an error.
    for (const char* text : { "True", "false", "1", "yes", "" })
        EXPECT_FALSE(element(QLatin1String(text))->booleanValueFromContent()) << text;
    EXPECT_FALSE(emptyElement()->booleanValueFromContent());
}

TEST(RESTValues, DatesWriteMillisecondsInUTCAndReadThreeForms)
{
    const QDateTime moment = utc(2014, 3, 5, 10, 20, 30, 123);
    EXPECT_EQ(EXRESTFormat::dateText(moment), "2014-03-05T10:20:30.123Z");
    // The same instant given as 05:20:30 in New York must come out as 10:20:30 UTC, so the zone a
    // date carries does not reach the text.
    EXPECT_EQ(EXRESTFormat::dateText(moment.toTimeZone(QTimeZone("America/New_York"))),
        "2014-03-05T10:20:30.123Z");
    EXPECT_TRUE(EXRESTFormat::dateText(QDateTime()).isNull());

    // The accepted forms are milliseconds, whole seconds and the date alone, each ending in "Z";
    // an offset or a missing "Z" is refused. Fields are not rolled over, so 30 February does not
    // become 2 March. 2000 has a 29 February because it divides by 400, and 1700 has none. Refused
    // text is expected as an invalid date.
    const struct {
        const char* text;
        QDateTime date;
    } cases[] = {
        { "2014-03-05T10:20:30.123Z", moment },
        { " 2014-03-05T10:20:30Z\n", utc(2014, 3, 5, 10, 20, 30) },
        { "2014-03-05Z", utc(2014, 3, 5) },
        { "1969-12-31T23:59:59.999Z", utc(1969, 12, 31, 23, 59, 59, 999) },
        { "2014-03-05T10:20:30+01:00", QDateTime() },
        { "2014-03-05T10:20:30.123", QDateTime() },
        { "2014-03-05", QDateTime() },
        { "2014-02-30Z", QDateTime() },
        { "2014-13-01Z", QDateTime() },
        { "2014-03-05T25:00:00Z", QDateTime() },
        { "2000-02-29T23:59:59.999Z", utc(2000, 2, 29, 23, 59, 59, 999) },
        { "1700-02-29T00:00:00.000Z", QDateTime() },
        { "2014-04-31T00:00:00.000Z", QDateTime() },
        { "2014-03-05T24:00:00.000Z", QDateTime() },
        { "2014-03-05T10:60:00.000Z", QDateTime() },
        { "2014-03-05T10:20:30.1x3Z", QDateTime() },
        { "2014-03-05 10:20:30.123Z", QDateTime() },
        { "2014-03-05T10:20:30.123Zjunk", QDateTime() },
        { "yesterday", QDateTime() },
        // Other than the written form takes ICU's reader, where a fraction of 32 or more digits
        // once divided by zero.
        { "-427-01-01T10:00:00.00111111111111111111111111111111111Z", QDateTime() },
        { "2014-03-05T10:20:30.00111111111111111111111111111111111Z", QDateTime() },
        { "00000000000000000000000000000000002014-03-05Z", QDateTime() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(element(QLatin1String(c.text))->dateValueFromContent(), c.date) << c.text;
    EXPECT_FALSE(emptyElement()->dateValueFromContent().isValid());

    // The round trips take in dates before 1970, whose millisecond count is negative, and a 4 ms
    // part, which has to be padded to ".004" to read back as 4.
    for (const QDateTime& date : { utc(1970, 1, 1), utc(2000, 2, 29, 23, 59, 59, 999),
             utc(1601, 1, 1, 12), utc(9999, 12, 31, 1, 2, 3, 4) })
        EXPECT_EQ(element(EXRESTFormat::dateText(date))->dateValueFromContent(), date)
            << EXRESTFormat::dateText(date).toStdString();
}

TEST(RESTValues, DatesAtTheTurnOfTheYearKeepTheirCalendarYear)
{
    // Days that belong to the next year's first week (or the last week of the year before): a
    // week-year pattern would write the wrong year here.
    const struct {
        // 30 December 2024 is a Monday in ISO week 1 of 2025, so a week-year would write 2025. 28
        // December 2025 is a Sunday, which starts the first week of 2026 only where weeks begin on
        // Sunday, and the 29th does so where they begin on Monday. 3 January 2021 still lies in
        // the last ISO week of 2020.
        QDateTime date;
        const char* text;
    } cases[] = {
        { utc(2024, 12, 30, 10), "2024-12-30T10:00:00.000Z" },
        { utc(2025, 12, 28, 8, 30), "2025-12-28T08:30:00.000Z" },
        { utc(2025, 12, 29), "2025-12-29T00:00:00.000Z" },
        { utc(2026, 12, 31, 23, 59, 59, 999), "2026-12-31T23:59:59.999Z" },
        { utc(2027, 1, 1, 0, 0, 0, 1), "2027-01-01T00:00:00.001Z" },
        { utc(2021, 1, 3, 12), "2021-01-03T12:00:00.000Z" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EXRESTFormat::dateText(c.date), QLatin1String(c.text)) << c.text;
        EXPECT_EQ(element(QLatin1String(c.text))->dateValueFromContent(), c.date) << c.text;
    }
}

TEST(RESTValues, AWrittenDateIsItsInstantInGregorianUTCWhateverItsZone)
{
    // Qt's own Gregorian calendar as the reference: instants a prime number of milliseconds
    // apart across the years 1583 to 9999 (every field's digits, months and leap days come
    // round, before and after 1970), every day of years whose leap rule differs, and the edges
    // of that range. Some are handed over in a fixed offset: the instant is what is written.
    const auto reference = [](const QDateTime& date) {
        // T and Z are quoted because they are literal letters in the pattern; the conversion to
        // UTC before it is what makes the Z true.
        return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    };
    std::vector<QDateTime> dates;
    const qint64 first = utc(1583, 1, 1).toMSecsSinceEpoch();
    const qint64 last = utc(9999, 12, 31, 23, 59, 59, 999).toMSecsSinceEpoch();
    // The step is a little over 60 days and leaves 27 ms beyond whole seconds, so the time of day
    // and the milliseconds shift with each date instead of repeating. This yields about 51,000
    // dates.
    for (qint64 at = first; at <= last; at += 5'200'000'027)
        dates.push_back(QDateTime::fromMSecsSinceEpoch(at, Qt::UTC));
    // 1700, 1900 and 2100 divide by 100 but not by 400 and have 365 days, while 1600 and 2000 are
    // leap years. Using the last millisecond of each day means that any rounding upwards would
    // show as the next date.
    for (const int year : {1600, 1700, 1900, 1969, 1970, 2000, 2024, 2100}) {
        for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1))
            dates.push_back(QDateTime(day, QTime(23, 59, 59, 999), Qt::UTC));
    }
    for (const QDateTime& edge : {utc(1583, 1, 1), utc(1969, 12, 31, 23, 59, 59, 999),
                                  utc(1970, 1, 1), utc(9999, 12, 31, 23, 59, 59, 999)})
        dates.push_back(edge);
    for (size_t i = 0; i < dates.size(); ++i) {
        QDateTime date = dates[i];
        // Every third date is shifted: index 1 gets +5:30 and index 4 gets -3:00. For a time of
        // 23:59:59.999 the first offset moves the local date to the next day, so writing local
        // fields would be noticed.
        if (i % 3 == 1)
            date = date.toOffsetFromUtc(i % 2 ? 5 * 3600 + 1800 : -3 * 3600);
        // ASSERT stops at the first mismatch, as a systematic error would otherwise be reported
        // for thousands of dates.
        ASSERT_EQ(EXRESTFormat::dateText(date).toStdString(), reference(date).toStdString())
            << date.toMSecsSinceEpoch();
    }
}

TEST(RESTValues, ColoursAreSixHexDigitsAfterAHash)
{
    EXPECT_EQ(EXRESTFormat::rgbColorText(0xff8800), "#ff8800");
    EXPECT_EQ(EXRESTFormat::rgbColorText(5), "#000005");
    EXPECT_EQ(EXRESTFormat::rgbColorText(0x1abcdef), "#abcdef"); // the low 24 bits
    // All bits of -1 are set, so its low 24 bits are ffffff.
    EXPECT_EQ(EXRESTFormat::rgbColorText(-1), "#ffffff");

    // The text needs a hash and at least six characters after it, so "#fff" gives -1. Hex digits
    // are then read up to the first other character: "#12345g" gives 0x12345, and a "0x" prefix is
    // allowed. More digits than 32 bits can hold are clamped to 0xffffffff. 16746496 is 255 *
    // 65536 + 136 * 256.
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        { "#ff8800", 16746496 },
        { "#FF8800", 16746496 },
        { "#0xff8800", 16746496 },
        { "#12345g", 0x12345 },
        { "#fff", -1 },
        { "ff8800f", -1 },
        { "#zzzzzz", -1 },
        { "red", -1 },
        { "#ffffffffff", 0xffffffff },
    };
    for (const auto& c : cases)
        EXPECT_EQ(element(QLatin1String(c.text))->rgbColorValueFromContent(), c.value) << c.text;
    // Absence is -1 and not 0, because 0 is a real colour, black.
    EXPECT_EQ(element(QStringLiteral("   "))->rgbColorValueFromContent(), -1);
    EXPECT_EQ(emptyElement()->rgbColorValueFromContent(), -1);
}

TEST(RESTValues, StringsTravelAsCDATAAndReadBackTrimmed)
{
    EXPECT_EQ(EXRESTFormat::cdataText(QStringLiteral("Groceries")), "<![CDATA[Groceries]]>");
    // Null and empty text both produce no CDATA section at all, so the difference between them is
    // lost in the element form.
    EXPECT_TRUE(EXRESTFormat::cdataText(QString()).isEmpty());
    EXPECT_TRUE(EXRESTFormat::cdataText(QLatin1String("")).isEmpty());

    // "]]>" ends a CDATA section wherever it occurs, so the writer has to break it up and the
    // reader has to join the pieces again. No sample starts or ends with white space, since
    // trimming would make the comparison fail.
    const QString samples[] = {
        QStringLiteral("Groceries"),
        QStringLiteral("<b>&amp; \"quoted\" 'single'</b>"),
        QStringLiteral("Grüße, 東京 😀"),
        QStringLiteral("line one\nline two\ttab"),
        QStringLiteral("]]>"),
        QStringLiteral("a]]>b]]>c"),
        QStringLiteral("]]]>]]"),
        QStringLiteral("<![CDATA[nested]]>"),
    };
    for (const QString& text : samples) {
        auto node = element(EXRESTFormat::cdataText(text));
        ASSERT_NE(node, nullptr) << text.toStdString();
        EXPECT_EQ(node->stringValueFromContent(), text);
    }

    // White space at both ends is not part of a value; an element with only white space holds
    // the empty text, one without any text none.
    EXPECT_EQ(
        element(EXRESTFormat::cdataText(QStringLiteral("  padded \n")))->stringValueFromContent(),
        "padded");
    const QString blank = element(QStringLiteral(" \n "))->stringValueFromContent();
    EXPECT_TRUE(blank.isEmpty());
    // isEmpty also holds for a null text, so this second check is what separates blank from
    // absent.
    EXPECT_FALSE(blank.isNull());
    EXPECT_TRUE(emptyElement()->stringValueFromContent().isNull());
}

TEST(RESTValues, CharactersXMLCannotCarryAreReplaced)
{
    // The characters are a NUL, an escape control, a noncharacter and two unpaired surrogates:
    // D800 is followed by "c", and DC00 has nothing before it to pair with. Each becomes one
    // U+FFFD, so the text keeps its eight units. A proper pair, like the emoji in the samples
    // above, is left alone.
    QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0x1b)
        + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("c") + QChar(0xDC00);
    const QString replaced = QStringLiteral("a\uFFFDb\uFFFD\uFFFD\uFFFDc\uFFFD");
    auto node = element(EXRESTFormat::cdataText(text));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->stringValueFromContent(), replaced);
}

TEST(RESTValues, ArgumentIntegersReadTheLeadingNumber)
{
    // More lenient than the element reader: a leading plus is taken and trailing text ignored, so
    // "+8" is 8 and "  -17x" is -17, where an element holding "+5" or "12abc" gives 0. Clamping
    // happens at 64 bits instead of 32.
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        { "42", 42 },
        { "  -17x", -17 },
        { "+8", 8 },
        { "12.9", 12 },
        { "abc", 0 },
        { "", 0 },
        { "9223372036854775807", std::numeric_limits<int64_t>::max() },
        { "-9223372036854775808", std::numeric_limits<int64_t>::min() },
        { "99999999999999999999", std::numeric_limits<int64_t>::max() },
        { "-99999999999999999999", std::numeric_limits<int64_t>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EXRESTFormat::integerFromArgumentText(QString::fromLatin1(c.text)), c.value)
            << c.text;
    // The magnitude of the smallest value does not fit in 64 signed bits, so a writer that negates
    // first would fail on it.
    EXPECT_EQ(
        EXRESTFormat::integerText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

TEST(RESTValues, WireFormsIgnoreTheUsersLocaleAndZone)
{
    const QByteArray zone = qgetenv("TZ");
    setenv("TZ", "Asia/Kolkata", 1);
    // The C library picks up the changed variable here. ICU keeps a default zone of its own, hence
    // the separate reset after it.
    tzset();
    EXICU::resetDefaultTimeZone();
    UErrorCode status = U_ZERO_ERROR;
    // Held by value, because getDefault returns a reference and the default is replaced on the
    // next line.
    const icu::Locale locale = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // when the system has it

    EXPECT_EQ(EXRESTFormat::dateText(utc(2014, 3, 5, 10, 20, 30, 123)), "2014-03-05T10:20:30.123Z");
    // Taken as local midnight in Kolkata, this date would be 18:30 UTC on 4 March.
    EXPECT_EQ(EXRESTFormat::dateFromElementText(u"2014-03-05Z"), utc(2014, 3, 5));
    EXPECT_EQ(EXRESTFormat::doubleText(1234.5), "1234.500000");
    EXPECT_EQ(EXRESTFormat::integerText(1234567), "1234567");
    // German rules read the comma as the decimal sign, which would give 1 in place of 1234; in the
    // same way 1234.5 would be written with a comma.
    EXPECT_EQ(EXRESTFormat::integerFromElementText(u"1,234"), 1234);
    EXPECT_DOUBLE_EQ(EXRESTFormat::doubleFromElementText(u"1.5"), 1.5);

    // These settings belong to the whole process, so they are put back for the tests that run
    // later. The checks above use EXPECT, which lets control reach this point even after a
    // mismatch.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    icu::Locale::setDefault(locale, status);
    setenv("TZ", zone.constData(), 1);
    tzset();
    EXICU::resetDefaultTimeZone();
}
