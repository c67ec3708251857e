// Digests, hexadecimal and Base64 text, the number parsers and byte ranges.
#include "httpserver/NXData.h"
#include "httpserver/NXNumber.h"
#include "httpserver/NXRange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(HTTPUtilitiesTest, DigestsAndHexText)
{
    // The explicit length is needed because the data starts with a zero byte, which would
    // otherwise end the literal at once. It also shows that a byte below 0x10 keeps its leading
    // zero.
    EXPECT_EQ(NXData::hexStringValue(QByteArray("\x00\xab", 2)), QStringLiteral("00ab"));
    EXPECT_EQ(NXData::hexStringValue(NXData::md5Digest("abc")),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(NXData::hexStringValue(NXData::sha1Digest("abc")),
              QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST(HTTPUtilitiesTest, Base64RoundTripsTheRfcVectorsAndDecodesLeniently)
{
    // Lengths 0 to 6 cover each remainder modulo 3: "f" needs two pad characters, "fo" one and
    // "foo" none.
    const std::pair<QByteArray, QByteArray> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
        {"ab", "YWI="},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(NXData::base64Encoded(plain), encoded) << plain.constData();
        EXPECT_EQ(NXData::base64Decoded(encoded), plain) << encoded.constData();
    }
    // Decoded only, since encoding the result would not give these texts back. In the last row "Y"
    // stands for 24, and its six bits shifted left by two give 96, the backquote.
    const std::pair<QByteArray, QByteArray> lenient[] = {
        {"Zm9v\r\nYmFy", "foobar"},   // line breaks skipped
        {"Zm 9v*Ym!Fy", "foobar"},     // junk skipped
        {"Zm9vYg==ignored", "foob"},   // stops at "="
        {"Zm9vYm", "foo"},             // unfinished group without "=" dropped
        {"Zm9vY=", "foo`"},            // a lone character before "=" gives one byte
    };
    for (const auto& [text, plain] : lenient)
        EXPECT_EQ(NXData::base64Decoded(text), plain) << text.constData();
}

TEST(HTTPUtilitiesTest, NumberParsersFollowTheCConversions)
{
    uint64_t u = 7;
    // Leading space is skipped and parsing stops at the first non-digit, so trailing letters do
    // not make it fail.
    EXPECT_TRUE(NXNumber::parseStringIntoUInt64(QStringLiteral(" 42abc"), &u));
    EXPECT_EQ(u, 42u);
    EXPECT_FALSE(NXNumber::parseStringIntoUInt64(QStringLiteral("abc"), &u));
    EXPECT_FALSE(NXNumber::parseStringIntoUInt64(QStringLiteral(""), &u));
    EXPECT_FALSE(NXNumber::parseStringIntoUInt64(QStringLiteral("1234567890123456789012345"), &u));
    EXPECT_FALSE(NXNumber::parseStringIntoUInt64(QString(), &u));
    // Checked only after the null string, which leaves 0 and not the 42 parsed earlier; what the
    // other failing calls store is not pinned down.
    EXPECT_EQ(u, 0u);
    // Why request lengths are parsed strictly elsewhere: "-1" passes as all bits set.
    EXPECT_TRUE(NXNumber::parseStringIntoUInt64(QStringLiteral("-1"), &u));
    EXPECT_EQ(u, UINT64_MAX);

    int64_t s = 0;
    EXPECT_TRUE(NXNumber::parseStringIntoSInt64(QStringLiteral("-17"), &s));
    EXPECT_EQ(s, -17);
    // Twenty digits exceed the signed 64-bit range, and overflow is reported as failure.
    EXPECT_FALSE(NXNumber::parseStringIntoSInt64(QStringLiteral("99999999999999999999"), &s));
    long l = 0;
    EXPECT_TRUE(NXNumber::parseStringIntoNSInteger(QStringLiteral("+5"), &l));
    EXPECT_EQ(l, 5);
    unsigned long ul = 0;
    EXPECT_TRUE(NXNumber::parseStringIntoNSUInteger(QStringLiteral("12"), &ul));
    EXPECT_EQ(ul, 12u);
}

TEST(HTTPUtilitiesTest, RangeOperations)
{
    struct Case {
        NXRange a, b, intersection, unionRange;
    };
    // Pairs are location and length. Ranges that only touch meet in an empty range at the touching
    // point, {10, 0}, while ranges apart give {0, 0}. The union also spans the gap: {0, 5} and
    // {20, 5} give {0, 25}.
    const Case cases[] = {
        {{0, 10}, {10, 5}, {10, 0}, {0, 15}},
        {{0, 10}, {5, 10}, {5, 5}, {0, 15}},
        {{0, 5}, {20, 5}, {0, 0}, {0, 25}},
        {{3, 4}, {0, 100}, {3, 4}, {0, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NXRangeIntersection(c.a, c.b), c.intersection);
        EXPECT_EQ(NXRangeUnion(c.a, c.b), c.unionRange);
    }
    EXPECT_EQ(NXRangeToString({12, 34}), QStringLiteral("{12, 34}"));
    // The parentheses around the expected range keep the macro from splitting its arguments at the
    // comma inside the braces.
    EXPECT_EQ(NXRangeParse(NXRangeToString({12, 34})), (NXRange{12, 34}));
    // Text before the first number is skipped, and a missing length counts as 0.
    EXPECT_EQ(NXRangeParse(QStringLiteral("x7")), (NXRange{7, 0}));
    EXPECT_EQ(NXRangeParse(QString()), (NXRange{0, 0}));
    std::vector<NXRange> ranges{{5, 1}, {0, 9}, {5, 0}, {1, 1}};
    std::sort(ranges.begin(), ranges.end());
    // Location decides first, then length, so {5, 0} comes before {5, 1}.
    EXPECT_EQ(ranges, (std::vector<NXRange>{{0, 9}, {1, 1}, {5, 0}, {5, 1}}));
    EXPECT_EQ(NXRangeOrder({1, 2}, {1, 2}), 0);
}
