// Byte ranges and authentication without a connection: the Range field against a 1000-byte
// reply, the multipart layout, the Authorization field, the nonce table and the digest.
#include "httpserver/NXHTTPAuthenticationRequest.h"
#include "httpserver/NXHTTPDigest.h"
#include "httpserver/NXHTTPNonces.h"
#include "httpserver/NXHTTPRanges.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

// Calls the range, authentication, nonce and digest helpers directly and compares their results
// with fixed values, often from tables. Ranges are parsed into pairs of start and length, and the
// multipart layout works out its part heads and total length from such pairs. Authorization fields
// are read into optional values, so an absent parameter differs from an empty one. The nonce table
// is shared state that outlasts a single call, so the steps of the nonce test depend on their
// order.
TEST(HTTPRanges, FieldsAgainstAThousandBytes)
{
    using Ranges = std::vector<NXRange>;
    // `0-499` gives {0, 500}, and `-200` counts from the end: 1000 - 200 = 800. Ranges come back
    // sorted; touching ones stay separate, while an overlap fails the whole field.
    // 18446744073709551615 is the largest 64-bit value, where last + 1 would wrap to 0, and the
    // longer number does not fit at all.
    const struct {
        const char* field;
        std::optional<Ranges> ranges;
    } cases[] = {
        {"bytes=0-499", Ranges {{0, 500}}},
        {"bytes=-200", Ranges {{800, 200}}},
        {"bytes=900-", Ranges {{900, 100}}},
        {"bytes=5", Ranges {{5, 1}}},
        {"BYTES = 0-0", Ranges {{0, 1}}},
        {"bytes=-1000", Ranges {{0, 1000}}},
        {"bytes=0-9,10-19", Ranges {{0, 10}, {10, 10}}},
        {"bytes=500-599,0-99", Ranges {{0, 100}, {500, 100}}},
        {"bytes=1000-", std::nullopt},
        {"bytes=-1001", std::nullopt},
        {"bytes=-0", std::nullopt},
        {"bytes=0-10,5-20", std::nullopt},
        {"bytes=0-0,0-0", std::nullopt},
        {"bytes=9-5", std::nullopt},
        {"bytes=0-18446744073709551615", std::nullopt},
        {"bytes=0-99999999999999999999", std::nullopt},
        {"bytes=a-b", std::nullopt},
        {"bytes=+5-6", std::nullopt},
        {"bytes=-", std::nullopt},
        {"bytes=0-1,", std::nullopt},
        {"items=0-1", std::nullopt},
        {"0-1", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(NXHTTPRanges::parse(QString::fromLatin1(test.field), 1000), test.ranges)
            << test.field;
}

TEST(HTTPRanges, MultipartBodiesCountEveryByte)
{
    EXPECT_EQ(NXHTTPRanges::contentRange({800, 200}, 1000), QStringLiteral("bytes 800-999/1000"));
    const std::vector<NXRange> ranges {{0, 100}, {500, 100}};
    const auto body = NXHTTPRanges::multiRangeBody(ranges, 1000, QStringLiteral("B0UND"));
    ASSERT_EQ(body.partHeads.size(), 2u);
    // The leading CRLF ends the data of the range before, so it counts towards the head and not
    // the data.
    EXPECT_EQ(body.partHeads[1], "\r\n--B0UND\r\nContent-Range: bytes 500-599/1000\r\n\r\n");
    EXPECT_EQ(body.closing, "\r\n--B0UND--\r\n");
    // The 200 stands for the data of the two ranges, 100 bytes each, which the layout counts but
    // does not hold.
    EXPECT_EQ(
        body.contentLength,
        uint64_t(body.partHeads[0].size() + body.partHeads[1].size() + body.closing.size() + 200));
    // Each reply gets a boundary of its own.
    EXPECT_NE(NXHTTPRanges::multiRangeBody(ranges, 1000).boundary,
              NXHTTPRanges::multiRangeBody(ranges, 1000).boundary);
}

TEST(HTTPAuthentication, AuthorizationFieldsAreReadAsTheirLists)
{
    using Request = NXHTTPAuthenticationRequest;
    const Request basic = Request::fromAuthorizationField("basic  QWgmTVQrizupeAZnTFYvy4DjXS== ");
    EXPECT_TRUE(basic.isBasic());
    EXPECT_EQ(basic.base64Credentials(), "QWgmTVQrizupeAZnTFYvy4DjXS==");

    // The client may order the parameters as it likes, and quote what it likes.
    const Request digest = Request::fromAuthorizationField(
        "Digest cnonce=\"0a4f113b\", NC=00000001, username=\"Mu\\\"fasa\", "
        "realm=\"nc=1, nonce=x\", nonce=\"dcd98b\", uri=\"/dir/index.html\", qop=auth, "
        "response=\"6629fae4\",opaque=\"\"");
    ASSERT_TRUE(digest.isDigest());
    EXPECT_EQ(digest.username(), "Mu\"fasa");
    // The comma and the `nc=` inside the quotes are text; splitting there would bring in a false
    // count and nonce.
    EXPECT_EQ(digest.realm(), "nc=1, nonce=x");
    EXPECT_EQ(digest.nonce(), "dcd98b");
    EXPECT_EQ(digest.cnonce(), "0a4f113b");
    // Parameter names match in any case, and the count stays text with its leading zeros, the form
    // in which it enters the digest.
    EXPECT_EQ(digest.nc(), "00000001");
    EXPECT_EQ(digest.qop(), "auth");
    EXPECT_EQ(digest.uri(), "/dir/index.html");
    EXPECT_EQ(digest.response(), "6629fae4");

    const Request empty = Request::fromAuthorizationField("Digest username=\"\", nc=");
    ASSERT_TRUE(empty.isDigest());
    EXPECT_EQ(empty.username(), "");
    EXPECT_EQ(empty.nonce(), std::nullopt);

    // In order: an unclosed quote, a name without `=`, a missing comma, one name given twice in
    // different case, a field over the length limit, another scheme, and Basic without
    // credentials.
    for (const QString& malformed :
         {QStringLiteral("Digest username=\"open"), QStringLiteral("Digest username"),
          QStringLiteral("Digest a=1 b=2"), QStringLiteral("Digest nonce=1, Nonce=2"),
          QStringLiteral("Digest ")
              + QString(NXHTTPAuthenticationRequest::MaximumFieldLength, u','),
          QStringLiteral("Bearer abc"), QStringLiteral("Basic")}) {
        const Request request = Request::fromAuthorizationField(malformed);
        EXPECT_FALSE(request.isDigest() || request.isBasic()) << qPrintable(malformed.left(40));
    }
    // A long list of empty elements is still read quickly, as an answer without parameters.
    const Request commas
        = Request::fromAuthorizationField(QStringLiteral("Digest ") + QString(8000, u','));
    EXPECT_TRUE(commas.isDigest());
    EXPECT_EQ(commas.username(), std::nullopt);
}

TEST(HTTPAuthentication, NoncesLiveForTheirLifetimeAndEachCountIsAcceptedOnce)
{
    const QString nonce = NXHTTPNonces::generateNonce();
    EXPECT_EQ(nonce.size(), 36);
    EXPECT_TRUE(NXHTTPNonces::hasRecentNonce(nonce));
    EXPECT_FALSE(NXHTTPNonces::hasRecentNonce(QStringLiteral("made-up")));
    // An accepted count must be higher than the last one accepted. Gaps are fine, so 3 may follow
    // 1, but 2 is then too late.
    EXPECT_TRUE(NXHTTPNonces::acceptNonceCount(nonce, 1));
    EXPECT_FALSE(NXHTTPNonces::acceptNonceCount(nonce, 1)); // a replay, from any connection
    EXPECT_TRUE(NXHTTPNonces::acceptNonceCount(nonce, 3));
    EXPECT_FALSE(NXHTTPNonces::acceptNonceCount(nonce, 2));
    EXPECT_FALSE(NXHTTPNonces::acceptNonceCount(QStringLiteral("made-up"), 1));

    // The lifetime is fixed when a nonce is made: the one generated under 20 ms expires even
    // though the setting changes right after, and the earlier `nonce` lives on.
    NXHTTPNonces::setLifetimeForTesting(std::chrono::milliseconds(20));
    const QString shortLived = NXHTTPNonces::generateNonce();
    NXHTTPNonces::setLifetimeForTesting(std::chrono::milliseconds(0));
    // The 5-second bound turns a nonce that never expires into a failure below instead of an
    // endless loop.
    QElapsedTimer timer;
    timer.start();
    while (NXHTTPNonces::hasRecentNonce(shortLived) && timer.elapsed() < 5000)
        std::this_thread::yield();
    EXPECT_FALSE(NXHTTPNonces::acceptNonceCount(shortLived, 1));
    EXPECT_TRUE(NXHTTPNonces::hasRecentNonce(nonce));

    // A peer provoking challenges cannot grow the table without bound: the oldest go first.
    for (qsizetype made = 0; made < NXHTTPNonces::MaximumNonces; ++made)
        NXHTTPNonces::generateNonce();
    EXPECT_FALSE(NXHTTPNonces::hasRecentNonce(nonce));
}

TEST(HTTPAuthentication, DigestArithmetic)
{
    // The worked example of RFC 2617, section 3.5.
    EXPECT_EQ(NXHTTPDigest::expectedResponse(
                  "Mufasa", "testrealm@host.com", "Circle Of Life", "GET", "/dir/index.html",
                  "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b", "auth"),
              "6629fae49393a05397450978507c4ef1");
    EXPECT_TRUE(NXHTTPDigest::secretsEqual("secret", "secret"));
    EXPECT_FALSE(NXHTTPDigest::secretsEqual("secret", "secreT"));
    EXPECT_FALSE(NXHTTPDigest::secretsEqual("secret", "secret2"));

    // Counts are hexadecimal, so `ff` is 15 * 16 + 15 = 255. Reading stops at the first other
    // character, which leaves 1 for `1g` and 0 for `zz`. Seventeen digits need 68 bits, more than
    // an `int64_t` has, and give 0.
    const struct {
        const char* nc;
        int64_t count;
    } counts[] = {{"00000001", 1},         {"ff", 255}, {"1A", 26}, {"1g", 1}, {"", 0}, {"zz", 0},
                  {"fffffffffffffffff", 0}};
    for (const auto& test : counts)
        EXPECT_EQ(NXHTTPDigest::nonceCount(QString::fromLatin1(test.nc)), test.count) << test.nc;
}
