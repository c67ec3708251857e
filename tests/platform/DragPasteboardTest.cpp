// The flavours of dragged data as other applications send them: browsers' URL-and-title
// flavours (UTF-16 with a terminating NUL, CRLF line ends, UTF-8 on X11), URI lists and texts.
#include "platform/DragPasteboard.h"

#include <QMimeData>

#include <gtest/gtest.h>

using platform::DragPasteboard;

namespace {

// QString::utf16() ends in a NUL, but size() * 2 leaves it out, so a case that wants a terminator
// appends QChar(0) itself. The units are in the machine's byte order, and QByteArray copies them,
// so a temporary text is fine.
QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

TEST(DragPasteboard, UrlsAndTheirNamesAsBrowsersSendThem)
{
    struct Case {
        const char* name;
        const char* type;
        QByteArray bytes;
        QStringList urls;
        // A null string means that the flavour carries no name.
        QString urlName;
    } cases[] = {
        {"moz-url with title", "text/x-moz-url", utf16("https://a.example/x\nPlans"),
         {"https://a.example/x"}, "Plans"},
        {"moz-url with CRLF and NUL", "text/x-moz-url",
         utf16(QStringLiteral("https://a.example/x\r\nPlans") + QChar(0)), {"https://a.example/x"},
         "Plans"},
        {"moz-url without title", "text/x-moz-url", utf16("https://a.example/x"),
         {"https://a.example/x"}, QString()},
        {"netscape url", "_NETSCAPE_URL", QByteArray("https://a.example/y\nGarden \xc3\xa9t\xc3\xa9"),
         {"https://a.example/y"}, QStringLiteral("Garden \u00e9t\u00e9")},
        {"a relative link is no URL", "text/x-moz-url", utf16("plans.html\nPlans"), {}, "Plans"},
        {"an odd byte count", "text/x-moz-url", utf16("https://a.example/x\nP") + "z",
         {"https://a.example/x"}, "P"},
        {"uri list", "text/uri-list", QByteArray("# comment\r\nfile:///tmp/a.txt\r\n"),
         {"file:///tmp/a.txt"}, QString()},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setData(QString::fromLatin1(c.type), c.bytes);
        QStringList urls;
        for (const QUrl& url : DragPasteboard::readURLs(data))
            urls.append(url.toString());
        EXPECT_EQ(urls, c.urls) << c.name;
        // Addresses and name are read independently: the relative link gives no URL, yet its title
        // "Plans" still comes back.
        EXPECT_EQ(DragPasteboard::readURLName(data), c.urlName) << c.name;
        // QString's == takes null and empty as equal, so the comparison above cannot tell a
        // missing name from an empty one.
        EXPECT_EQ(DragPasteboard::readURLName(data).isNull(), c.urlName.isNull()) << c.name;
    }
}

TEST(DragPasteboard, WrittenUrlsReadBackWithTheirNameAndAsText)
{
    QMimeData data;
    DragPasteboard::writeURL(data, QUrl("https://a.example/z"), QStringLiteral("Zed"));
    EXPECT_EQ(DragPasteboard::readURLs(data), QList<QUrl>({QUrl("https://a.example/z")}));
    EXPECT_EQ(DragPasteboard::readURLName(data), QStringLiteral("Zed"));
    // The text flavour holds the address, not the name "Zed".
    EXPECT_EQ(DragPasteboard::readStrings(data), QStringList({"https://a.example/z"}));

    // With no flavour at all, the readers give an empty list and a null name.
    QMimeData plain;
    EXPECT_TRUE(DragPasteboard::readStrings(plain).isEmpty());
    EXPECT_FALSE(DragPasteboard::hasURLName(plain));
    EXPECT_TRUE(DragPasteboard::readURLName(plain).isNull());
}
