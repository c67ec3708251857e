// The shared cookie jar: which cookies go to which URL, and its bounds against a flood.
#include "httpclient/NXCookieStorage.h"

#include <gtest/gtest.h>

TEST(CookieStorage, DomainPathAndSecureMatching)
{
    NXCookieStorage storage;
    const QUrl origin(QStringLiteral("https://www.example.com/app/login"));
    const QList<QNetworkCookie> set = QNetworkCookie::parseCookies(
        "host=1; Path=/\n"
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
        for (const QNetworkCookie& cookie : storage.cookiesForURL(QUrl(QString::fromLatin1(c.url))))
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
    QList<QNetworkCookie> many;
    for (int i = 0; i < NXCookieStorage::MaximumCookies + 50; ++i)
        many.append(QNetworkCookie("c" + QByteArray::number(i), "v"));
    storage.setCookies(many, origin);
    const QList<QNetworkCookie> kept = storage.allCookies();
    ASSERT_EQ(kept.size(), NXCookieStorage::MaximumCookies);
    // The newest stay.
    EXPECT_EQ(kept.last().name(), "c" + QByteArray::number(NXCookieStorage::MaximumCookies + 49));

    storage.removeAllCookies();
    storage.setCookies({QNetworkCookie("big", QByteArray(NXCookieStorage::MaximumCookieLength, 'x'))},
                       origin);
    EXPECT_TRUE(storage.allCookies().isEmpty());
}
