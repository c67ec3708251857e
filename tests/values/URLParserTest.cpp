/*
 * Checks percent-encoding, its decoding and the splitting of query strings, each against fixed
 * texts and then against one another by round trip. Two rules run through the cases. A null string
 * stays distinct from an empty one, which is how a query key without "=" is told from one with an
 * empty value. Malformed input is never rejected: whatever can't be decoded is handed back as it
 * was written.
 */
#include "values/EXURLParser.h"

#include <gtest/gtest.h>

namespace {

// Besides plain text these hold characters that encoding has to hide, such as "&", "=", "+" and
// "%", and text that already looks encoded, such as "50%25 off".
const QString kSamples[] = {
    QStringLiteral("plain"),
    QStringLiteral("a b&c/ä"),
    QStringLiteral("100%"),
    QStringLiteral("50%25 off"),
    QStringLiteral("a+b=c?d#e"),
    QStringLiteral("!*'();:@&=+$,/?#[]"),
    QStringLiteral("Grüße, 東京 😀"),
    QStringLiteral("line\nbreak\ttab"),
    QStringLiteral("-._~"),
    QStringLiteral(""),
};

} // namespace

TEST(URLParser, EncodesEveryByteButTheUnreservedOnes)
{
    // The two encoders differ in the blank alone: "+" here and "%20" in the next check. Other
    // characters are escaped byte by byte from UTF-8, so "ä" gives two escapes.
    EXPECT_EQ(EXURLParser::percentPlusEncodeString("a b&c/ä"), "a+b%26c%2F%C3%A4");
    EXPECT_EQ(EXURLParser::percentEncodeParameter("a b&c/ä"), "a%20b%26c%2F%C3%A4");
    EXPECT_EQ(EXURLParser::percentEncodeParameter("100%+1"), "100%25%2B1");
    EXPECT_EQ(EXURLParser::percentEncodeParameter("!*'();:@&=+$,/?#[]"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D");
    EXPECT_EQ(EXURLParser::percentEncodeParameter("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(EXURLParser::percentPlusEncodeString("😀"), "%F0%9F%98%80");
    EXPECT_TRUE(EXURLParser::percentEncodeParameter(QString()).isNull());
    EXPECT_TRUE(EXURLParser::percentPlusEncodeString(QString()).isNull());
    // Empty input must give an empty string that is not null, unlike the null input above.
    const QString empty = EXURLParser::percentEncodeParameter(QLatin1String(""));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
}

TEST(URLParser, DecodingKeepsWhatItCannotDecode)
{
    // After an escape that can't be read, scanning goes on at the next character: in "%%41" the
    // first "%" stays and "%41" becomes "A". In "%C3%28" the byte C3 needs a continuation byte,
    // which 28 is not, so C3 returns as its escape while 28 becomes "(". Escapes that stay keep
    // their letter case, as "%c3" shows.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a%20b", "a b"},
        {"%C3%A4", "ä"},
        {"%c3%a4", "ä"},
        {"%E2%82%AC", "€"},
        {"%F0%9F%98%80", "😀"},
        {"%25", "%"},
        {"%2541", "%41"}, // decoded once only
        {"a+b", "a+b"},   // "+" is the query parser's business
        // Malformed escapes stay as written.
        {"100%", "100%"},
        {"%", "%"},
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"%4g", "%4g"},
        {"%%41", "%A"},
        // Bytes that are no UTF-8 stay as their escapes; what is valid around them decodes.
        {"%FF", "%FF"},
        {"%C3", "%C3"},
        {"%c3", "%c3"},
        {"%C3%28", "%C3("},
        {"%E2%82", "%E2%82"},
        {"%E2%82x", "%E2%82x"},
        {"%C0%AF", "%C0%AF"},         // overlong "/"
        {"%E0%80%AF", "%E0%80%AF"},   // overlong "/" in three bytes
        {"%F0%80%80%80", "%F0%80%80%80"}, // overlong NUL in four bytes
        {"a%E0%80%AFb", "a%E0%80%AFb"},
        {"%ED%A0%80", "%ED%A0%80"},   // a surrogate
        {"%F4%90%80%80", "%F4%90%80%80"}, // above U+10FFFF
        {"%A4%C3%A4%FF", "%A4ä%FF"},
        {"ä%zz%C3%A4%", "ä%zzä%"},
    };
    for (const auto& c : cases) {
        const QString decoded = EXURLParser::percentDecodeParameter(QString::fromUtf8(c.in));
        EXPECT_FALSE(decoded.isNull()) << c.in;
        EXPECT_EQ(decoded, QString::fromUtf8(c.out)) << c.in;
    }
    EXPECT_TRUE(EXURLParser::percentDecodeParameter(QString()).isNull());
    EXPECT_FALSE(EXURLParser::percentDecodeParameter(QLatin1String("")).isNull());
}

TEST(URLParser, EncodedTextsComeBackUnchanged)
{
    for (const QString& text : kSamples) {
        EXPECT_EQ(EXURLParser::percentDecodeParameter(EXURLParser::percentEncodeParameter(text)),
                  text)
            << qPrintable(text);
        // The sample stands once as a value and once as a key, so a separator left unescaped would
        // split the query in the wrong place. The empty sample gives "k=&=v".
        const QString query = QStringLiteral("k=") + EXURLParser::percentPlusEncodeString(text)
            + QStringLiteral("&") + EXURLParser::percentPlusEncodeString(text)
            + QStringLiteral("=v");
        const auto entries = EXURLParser::parseQuery(query);
        EXPECT_EQ(entries.value(QStringLiteral("k")), text) << qPrintable(query);
        EXPECT_TRUE(entries.contains(text)) << qPrintable(query);
    }
}

TEST(URLParser, ParsesQueries)
{
    auto entries = EXURLParser::parseQuery("subject=Buy+milk&notes=a%26b&flag");
    EXPECT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.value("subject"), "Buy milk");
    EXPECT_EQ(entries.value("notes"), "a&b");
    ASSERT_TRUE(entries.contains("flag"));
    EXPECT_TRUE(entries.value("flag").isNull()); // the null marker

    // A repeated key keeps its last value, and only the first "=" of a piece separates. "+" has to
    // become a blank before the escapes are decoded; the other way round, "%2B" would end up as a
    // blank instead of "+".
    entries = EXURLParser::parseQuery("a=1&a=2&empty=&=x&eq=b=c&plus=%2B&sp+ace=c+d");
    EXPECT_EQ(entries.value("a"), "2");
    // Both checks are needed: "empty=" has an empty value, whereas a bare key has a null one.
    EXPECT_TRUE(entries.value("empty").isEmpty());
    EXPECT_FALSE(entries.value("empty").isNull());
    EXPECT_EQ(entries.value(""), "x");
    EXPECT_EQ(entries.value("eq"), "b=c");
    EXPECT_EQ(entries.value("plus"), "+");
    EXPECT_EQ(entries.value("sp ace"), "c d");

    // An empty query still counts as one piece, with an empty key and no value, whereas a null
    // query has no entries.
    entries = EXURLParser::parseQuery(QLatin1String(""));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries.firstKey().isNull());
    EXPECT_TRUE(entries.firstKey().isEmpty());
    EXPECT_TRUE(entries.first().isNull());
    EXPECT_TRUE(EXURLParser::parseQuery(QString()).isEmpty());

    // Malformed input never gives a null key or value.
    entries = EXURLParser::parseQuery("k%zz=100%&%C3=%FF&bare%&&x=%E2%82");
    EXPECT_EQ(entries.value("k%zz"), "100%");
    EXPECT_EQ(entries.value("%C3"), "%FF");
    EXPECT_TRUE(entries.contains("bare%"));
    EXPECT_EQ(entries.value("x"), "%E2%82");
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        EXPECT_FALSE(it.key().isNull());
        // Two entries have no "=" and so a null value: "bare%" and the empty piece between the two
        // "&".
        if (it.key() != "bare%" && !it.key().isEmpty()) {
            EXPECT_FALSE(it.value().isNull()) << qPrintable(it.key());
        }
    }
}
