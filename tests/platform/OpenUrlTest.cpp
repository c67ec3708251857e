// Opening URLs through the desktop: a composed mailto: link reaches the mail client (here a
// handler of the test) with subject and body that decode to the texts that were put in.
#include "platform/DesktopServices.h"
#include "values/EXURLParser.h"

#include "UrlHandlerRecorder.h"

#include <QDesktopServices>
#include <QUrlQuery>

#include <gtest/gtest.h>

TEST(OpenUrlTest, AMailtoLinkReachesTheMailClientWithItsTextsIntact)
{
    UrlHandlerRecorder mailClient;
    // Qt calls the slot named "open" on this object for each mailto: URL, instead of starting a
    // mail program.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mailClient, "open");

    const QString subject = QStringLiteral("Brivanta: Salt & Pepper + 100% #1 \u00fcber");
    // Holds the characters that would break a query if left bare (&, =, ;, %, +, #), both kinds of
    // line ending, a character beyond 16 bits and a link that is itself already encoded, which
    // must not be decoded twice.
    const QString body = QString::fromUtf8(
        "Notes: a=b&c=d; 50%+5% off #tag\r\n\nL\u00ednea dos \u2014 \u65e5\u672c "
        "\U0001F600\nbrivanta://addTask?subject=Salt+%26+Pepper\n\n");
    // All texts go into one arg() call: in chained calls an escape such as %26 within the subject
    // would be taken for a place marker.
    const QString link = QStringLiteral("mailto:%1?SUBJECT=%2&BODY=%3")
                             .arg(QString(), EXURLParser::percentEncodeParameter(subject),
                                  EXURLParser::percentEncodeParameter(body));
    ASSERT_TRUE(platform::openUrl(QUrl(link, QUrl::StrictMode)));

    ASSERT_EQ(mailClient.urls.size(), 1u);
    const QUrl received = mailClient.urls.front();
    EXPECT_EQ(received.scheme(), QStringLiteral("mailto"));
    const QUrlQuery query(received);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("SUBJECT"), QUrl::FullyDecoded), subject);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("BODY"), QUrl::FullyDecoded), body);
    // A bare & in either text would have split it into further items.
    EXPECT_EQ(query.queryItems().size(), 2);

    // The handler object is a local, so Qt must forget it before it goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
}

TEST(OpenUrlTest, AnInvalidUrlIsNotHandedOn)
{
    UrlHandlerRecorder handler;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &handler, "open");
    EXPECT_FALSE(platform::openUrl(QUrl()));
    // Strict mode rejects the space and the malformed escape, which leaves an invalid URL; the
    // tolerant mode would try to repair them.
    EXPECT_FALSE(platform::openUrl(QUrl(QStringLiteral("mailto:a b%zz"), QUrl::StrictMode)));
    EXPECT_TRUE(handler.urls.empty());
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
}
