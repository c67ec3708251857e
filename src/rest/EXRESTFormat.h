// EXRESTFormat: the one written form and the accepted read forms of every value a REST message
// carries (integers, doubles, booleans, dates, colours, strings), all locale-independent.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>

class EXRESTFormat {
public:
    EXRESTFormat() = delete;

    // "<name>" text "</name>", the text as it is.
    static QString valueElement(const QString& name, const QString& text);
    // The same appended to `out`, without a text of its own.
    static void appendValueElement(QString& out, const QString& name, const QString& text);

    // Written forms.
    static QString integerText(int64_t value); // decimal, "-" for negatives, no grouping
    static QString doubleText(double value); // six digits after the point, like "%f"
    static QString booleanText(bool value); // "true" or "false"
    // "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC, Gregorian; a null string for an invalid date.
    static QString dateText(const QDateTime& date);
    // "#" and six lower-case hexadecimal digits of the low 24 bits.
    static QString rgbColorText(int64_t rgb);
    // The text as CDATA; the empty string for null or empty text. A "]]>" inside the text ends
    // the section and opens a new one around it, and characters XML 1.0 forbids become U+FFFD,
    // so the document stays well-formed and a parser reads back the same text.
    static QString cdataText(const QString& text);

    // Read forms of element text (the caller trims it).
    // en_US decimal ("-", digits with "," grouping, "." fraction), fraction cut off, clamped to
    // 32 bits; 0 for anything else.
    static int32_t integerFromElementText(QStringView text);
    // The same form read as a 32-bit pattern (bit masks): the low 32 bits of the integer, in
    // two's complement, so that 2147483649 reads as bits 31 and 0 rather than as the clamped
    // 2147483647 (every bit up to 30). 0 for anything else.
    static int32_t bitPatternFromElementText(QStringView text);
    static double doubleFromElementText(QStringView text); // same form; 0 for anything else
    // Exactly "true" or "TRUE".
    static bool booleanFromText(QStringView text);
    // "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", "yyyy-MM-dd'T'HH:mm:ss'Z'" or "yyyy-MM-dd'Z'" (midnight),
    // all UTC, the whole text; an invalid QDateTime otherwise.
    static QDateTime dateFromElementText(QStringView text);
    // At least 7 characters starting with "#", then an optional "0x" and hexadecimal digits up
    // to the first other character (clamped to 32 unsigned bits); -1 for anything else.
    static int64_t rgbColorFromElementText(QStringView text);

    // Read forms of query argument values (taken as they are, untrimmed).
    // Leading white space, an optional sign, the decimal digits up to the first other character;
    // 0 without digits, clamped to 64 bits.
    static int64_t integerFromArgumentText(QStringView text);
    // Only the millisecond form, the whole text.
    static QDateTime dateFromArgumentText(QStringView text);
};
