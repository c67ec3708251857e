// The shared cookie jar: which cookies go to which URL, and its bounds against a flood.
#include "httpclient/NXCookieStorage.h"

#include <gtest/gtest.h>

// Follows cookies from Set-Cookie text to the list a request would get: parseCookies reads the
// text, setCookies judges each cookie against the URL it came from, and cookiesForURL picks those
// that fit another URL. The storage tests each build a jar of their own, so they share no state.
// Parsing is also checked without a jar, and so is the list of public suffixes, which keeps a
// cookie from claiming a domain as wide as com or co.uk.
TEST(CookieStorage, DomainPathAndSecureMatching)
{
    NXCookieStorage storage;
    const QUrl origin(QStringLiteral("https://www.example.com/app/login"));
    const QList<NXHTTPCookie> set
        = NXHTTPCookie::parseCookies("host=1; Path=/\n"
                                     "wide=2; Domain=example.com; Path=/\n"
                                     "app=3; Path=/app\n"
                                     "safe=4; Path=/; Secure\n"
                                     "foreign=5; Domain=other.org; Path=/\n"
                                     "suffix=6; Domain=com; Path=/");
    storage.setCookies(set, origin);

    struct Case {
        const char* url;
        QList<QByteArray> names;
    };
    const Case cases[] = {
        {"https://www.example.com/app/x", {"app", "host", "wide", "safe"}},
        {"http://www.example.com/", {"host", "wide"}},
        {"http://api.example.com/", {"wide"}},
        {"http://other.org/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        QList<QByteArray> names;
        for (const NXHTTPCookie& cookie : storage.cookiesForURL(QUrl(QString::fromLatin1(c.url))))
            names.append(cookie.name());
        std::sort(names.begin(), names.end());
        QList<QByteArray> expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

TEST(CookieStorage, FloodsAndOversizedCookiesAreBounded)
{
    NXCookieStorage storage;
    const QUrl origin(QStringLiteral("http://example.com/"));
    QList<NXHTTPCookie> many;
    // The names count up in the order of adding, so with a maximum of M the last one is c followed
    // by M + 49, and it must be last in the jar.
    for (int i = 0; i < NXCookieStorage::MaximumCookies + 50; ++i)
        many.append(NXHTTPCookie("c" + QByteArray::number(i), "v"));
    storage.setCookies(many, origin);
    const QList<NXHTTPCookie> kept = storage.allCookies();
    ASSERT_EQ(kept.size(), NXCookieStorage::MaximumCookies);
    // The newest stay.
    EXPECT_EQ(kept.last().name(), "c" + QByteArray::number(NXCookieStorage::MaximumCookies + 49));

    storage.removeAllCookies();
    // The value alone fills the limit and the name adds three bytes; the empty jar shows that such
    // a cookie is dropped, not cut to fit.
    storage.setCookies({NXHTTPCookie("big", QByteArray(NXCookieStorage::MaximumCookieLength, 'x'))},
                       origin);
    EXPECT_TRUE(storage.allCookies().isEmpty());
}

TEST(HTTPCookie, SetCookieValuesReadAsServersWriteThem)
{
    // name=value, domain, path, flags ("s" secure, "h" HttpOnly), expiry in UTC (empty: session).
    struct Case {
        const char* text;
        QStringList cookies;
    };
    // A cookie ended by Max-Age gets the date 1970-01-01T00:00:00Z, whether the value is 0 or -5.
    const QString past = QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toString(Qt::ISODate);
    // Bars divide the five fields: a=1|||-| has no domain, no path, no flags (the dash) and no
    // expiry. A domain is put in lower case and given a leading dot, which an IP address does not
    // get, and an empty Domain after a good one changes nothing. A path that does not start with a
    // slash is ignored.
    const Case cases[] = {
        {"a=1", {"a=1|||-|"}},
        {" a = x y ; Path=/x; Domain=.Example.COM; Secure; HttpOnly",
         {"a=x y|.example.com|/x|sh|"}},
        {"a=1; Domain=example.com; Path=relative", {"a=1|.example.com||-|"}},
        {"a=1; Domain=10.0.0.1; Domain=", {"a=1|10.0.0.1||-|"}},
        // A header's fields joined with commas: the comma after a weekday stays in the date.
        {"a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT, b=2; Path=/",
         {"a=1|||-|2037-10-21T07:28:00Z", "b=2||/|-|"}},
        {"a=1; expires=Wednesday, 21-Oct-37 07:28:00 GMT", {"a=1|||-|2037-10-21T07:28:00Z"}},
        {"a=1; Expires=Wed Oct 21 07:28:00 2037", {"a=1|||-|2037-10-21T07:28:00Z"}},
        {"a=1; Expires=Mon, 01 Jan 1990 00:00:00 GMT", {"a=1|||-|1990-01-01T00:00:00Z"}},
        // Dates that are no dates leave a session cookie.
        {"a=1; Expires=Wed, 30 Feb 2037 07:28:00 GMT", {"a=1|||-|"}},
        {"a=1; Expires=Wed, 21 Oct 2037 24:00:00 GMT", {"a=1|||-|"}},
        {"a=1; Expires=tomorrow", {"a=1|||-|"}},
        // Max-Age wins, whichever comes first; zero or less ends the cookie.
        {"a=1; Max-Age=0; Expires=Wed, 21 Oct 2037 07:28:00 GMT", {"a=1|||-|" + past}},
        {"a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT; max-age=-5", {"a=1|||-|" + past}},
        {"a=1; Max-Age=soon", {"a=1|||-|"}},
        // One to a line; values without a name are dropped.
        {"a=1\nnovalue\n=2; Path=/\r\nb=", {"a=1|||-|", "b=|||-|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QStringList read;
        for (const NXHTTPCookie& cookie : NXHTTPCookie::parseCookies(c.text)) {
            QString flags
                = QString(cookie.isSecure() ? "s" : "") + (cookie.isHttpOnly() ? "h" : "");
            read.append(QString::fromLatin1(cookie.name() + '=' + cookie.value()) + u'|'
                        + cookie.domain() + u'|' + cookie.path() + u'|'
                        + (flags.isEmpty() ? QStringLiteral("-") : flags) + u'|'
                        + cookie.expirationDate().toString(Qt::ISODate));
        }
        EXPECT_EQ(read, c.cookies);
    }
    // A long Max-Age is a date ahead, not a wrapped one.
    const QList<NXHTTPCookie> lasting = NXHTTPCookie::parseCookies("a=1; Max-Age=99999999999999");
    ASSERT_EQ(lasting.size(), 1);
    EXPECT_GT(lasting[0].expirationDate(), QDateTime::currentDateTimeUtc().addYears(100));
}

TEST(CookieStorage, ExpiryReplacementAndPublicSuffixes)
{
    NXCookieStorage storage;
    const QUrl origin(QStringLiteral("https://www.example.co.uk/a/b"));
    // Only id and site are kept: gone has already expired, and shared claims co.uk, which is a
    // public suffix.
    storage.setCookies(NXHTTPCookie::parseCookies("id=1\n"
                                                  "gone=1; Expires=Mon, 01 Jan 1990 00:00:00 GMT\n"
                                                  "shared=1; Domain=co.uk; Path=/\n"
                                                  "site=1; Domain=example.co.uk; Path=/"),
                       origin);
    // The list is not sorted here, so the expectations below check the order of the cookies too.
    const auto names = [&storage](const char* url) {
        QList<QByteArray> names;
        for (const NXHTTPCookie& cookie : storage.cookiesForURL(QUrl(QString::fromLatin1(url))))
            names.append(cookie.name() + '=' + cookie.value());
        return names;
    };
    // The cookie without a path belongs to the folder it was set from.
    EXPECT_EQ(names("https://www.example.co.uk/a/c"), (QList<QByteArray> {"id=1", "site=1"}));
    EXPECT_EQ(names("https://www.example.co.uk/"), QList<QByteArray> {"site=1"});
    EXPECT_EQ(names("https://other.co.uk/"), QList<QByteArray> {});

    // The same name, domain and path replaces; an expired one removes.
    storage.setCookies(NXHTTPCookie::parseCookies("id=2"), origin);
    // Without a Path, id=2 gets the folder /a from the same origin just as id=1 did, and that
    // makes it the same cookie.
    EXPECT_EQ(names("https://www.example.co.uk/a/"), (QList<QByteArray> {"id=2", "site=1"}));
    storage.setCookies(NXHTTPCookie::parseCookies("id=3; Max-Age=0"), origin);
    EXPECT_EQ(names("https://www.example.co.uk/a/"), QList<QByteArray> {"site=1"});
    // A host's own cookie does not reach its subdomains.
    storage.setCookies(NXHTTPCookie::parseCookies("own=1; Path=/"), QUrl("http://example.co.uk/"));
    EXPECT_EQ(names("http://www.example.co.uk/"), QList<QByteArray> {"site=1"});
    EXPECT_EQ(names("http://example.co.uk/"), (QList<QByteArray> {"site=1", "own=1"}));
}

TEST(HTTPCookie, PublicSuffixesComeFromTheBuiltInListWithItsWildcardsAndExceptions)
{
    const struct {
        const char* domain;
        bool suffix;
    } cases[] = {
        {"com", true},       {"co.uk", true},         {"example.co.uk", false},
        {"github.io", true}, {"me.github.io", false}, {"anything.ck", true}, // "*.ck"
        {"www.ck", false}, // "!www.ck"
        {"公司.cn", true},   {"example.com", false},  {"localhost", true},
    };
    // The Chinese label needs fromUtf8; fromLatin1 would turn each of its bytes into a character
    // of its own.
    for (const auto& c : cases)
        EXPECT_EQ(NXHTTPCookie::isPublicSuffix(QString::fromUtf8(c.domain)), c.suffix) << c.domain;
}
