/*
 * Escapes text for URLs, undoes it, and splits a query into keys and values. Both encoders share
 * encode(), which works on UTF-8 bytes, and differ only in how a blank is written. Decoding
 * gathers neighbouring escapes into a run, since one character may take up to four of them, and
 * leaves escapes that are not valid UTF-8 as they were written. parseQuery() splits first and
 * decodes each piece afterwards, so an escaped "&" or "=" stays part of its text.
 */
#include "values/EXURLParser.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

QString encode(const QString& text, bool blankAsPlus)
{
    if (text.isEmpty())
        return text; // null stays null, empty stays empty
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    // Room for the worst case, three characters for each byte: "é" is C3 A9 and becomes "%C3%A9".
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // char may be signed, and a negative one would give an index outside hex.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += QLatin1Char(char(c));
        } else if (c == ' ' && blankAsPlus) {
            // A plus sign in the text is itself escaped, as "%2B", so the two stay apart.
            out += u'+';
        } else {
            out += u'%';
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xf]);
        }
    }
    return out;
}

int hexValue(QChar c)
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

// The length of the valid UTF-8 sequence at bytes[i], or 0 when it is not one.
size_t validSequenceLength(const std::vector<uint8_t>& bytes, size_t i)
{
    const uint8_t b = bytes[i];
    size_t length;
    uint8_t low = 0x80, high = 0xBF; // bounds of the second byte
    if (b < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte sequences start at C2.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0; // no overlong forms
        if (b == 0xED)
            high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        if (b == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below, since a run may end inside a sequence.
    if (i + length > bytes.size())
        return 0;
    if (bytes[i + 1] < low || bytes[i + 1] > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
            return 0;
    return length;
}

// Decodes one run of consecutive escapes; `escapes` holds the original text of each.
void appendDecodedRun(QString& out, const std::vector<uint8_t>& bytes,
                      const std::vector<QStringView>& escapes)
{
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = validSequenceLength(bytes, i);
        if (length == 0) {
            // bytes[i] and escapes[i] belong together. In "%C3%41" the C3 lacks its second byte
            // and stays "%C3", then 41 becomes "A".
            out += escapes[i];
            ++i;
            continue;
        }
        out += QString::fromUtf8(reinterpret_cast<const char*>(&bytes[i]), qsizetype(length));
        i += length;
    }
}

} // namespace

QString EXURLParser::percentPlusEncodeString(const QString& text)
{
    return encode(text, true);
}

QString EXURLParser::percentEncodeParameter(const QString& text)
{
    return encode(text, false);
}

QString EXURLParser::percentDecodeParameter(const QString& text)
{
    if (text.isEmpty())
        return text; // null stays null, empty stays empty
    QString out;
    out.reserve(text.size());
    std::vector<uint8_t> bytes;
    std::vector<QStringView> escapes;
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size();) {
        // An escape needs two characters after its sign, so "%4" at the end is copied as it
        // stands.
        const int high = view[i] == u'%' && i + 2 < view.size() ? hexValue(view[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(view[i + 2]) : -1;
        if (low >= 0) {
            bytes.push_back(uint8_t(high * 16 + low));
            escapes.push_back(view.mid(i, 3));
            i += 3;
            continue;
        }
        // The run must go out before the character that ends it, or the order of the text would
        // change.
        if (!bytes.empty()) {
            appendDecodedRun(out, bytes, escapes);
            bytes.clear();
            escapes.clear();
        }
        out += view[i];
        ++i;
    }
    if (!bytes.empty())
        appendDecodedRun(out, bytes, escapes);
    return out;
}

QMap<QString, QString> EXURLParser::parseQuery(const QString& query)
{
    QMap<QString, QString> entries;
    if (query.isNull())
        return entries;
    const auto decode = [](QStringView part) {
        QString text = part.toString();
        // Done before decoding, so that "%2B" still yields a plus sign.
        text.replace(u'+', u' ');
        return percentDecodeParameter(text);
    };
    for (QStringView part : QStringView(query).split(u'&')) {
        // Only the first equals sign divides: "a=b=c" gives the key "a" and the value "b=c".
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0) {
            // A key of no characters must still be an empty text, never a null one.
            QString key = decode(part);
            if (key.isNull())
                key = QLatin1String("");
            entries.insert(key, QString());
            continue;
        }
        QString key = decode(part.left(equals));
        QString value = decode(part.mid(equals + 1));
        if (key.isNull())
            key = QLatin1String("");
        if (value.isNull())
            value = QLatin1String("");
        // A key that comes again replaces the earlier value: "a=1&a=2" gives "2".
        entries.insert(key, value);
    }
    return entries;
}
