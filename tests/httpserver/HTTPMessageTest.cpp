// Request heads parsed line by line and response heads serialised without split fields.
#include "httpserver/NXHTTPMessage.h"

#include <gtest/gtest.h>

TEST(HTTPMessageTest, RequestHeadIsParsedLineByLine)
{
    auto request = NXHTTPMessage::emptyRequest();
    for (const char* line : {"POST /a/b?c=1 HTTP/1.1\r\n", "Host: example\r\n",
                             "content-length: 3\r\n", "X-Twice: one\r\n", "X-Twice: two\r\n"}) {
        EXPECT_TRUE(request->appendData(line));
        EXPECT_FALSE(request->isHeaderComplete());
        EXPECT_TRUE(request->url().isNull());
    }
    EXPECT_TRUE(request->appendData("\r\n"));
    ASSERT_TRUE(request->isHeaderComplete());
    EXPECT_EQ(request->method(), QStringLiteral("POST"));
    EXPECT_EQ(request->url(), QStringLiteral("/a/b?c=1"));
    EXPECT_EQ(request->version(), NXHTTPMessage::version1_1());
    EXPECT_EQ(request->headerField(QStringLiteral("Content-Length")), QStringLiteral("3"));
    EXPECT_EQ(request->headerField(QStringLiteral("X-TWICE")), QStringLiteral("one"));
    EXPECT_EQ(request->headerFieldValues("x-twice"), (QList<QByteArray>{"one", "two"}));
    EXPECT_TRUE(request->headerField(QStringLiteral("Absent")).isNull());
}

TEST(HTTPMessageTest, VersionsAndRefusedHeads)
{
    struct Case {
        QByteArray head;
        bool ok;
        const char* version;
    };
    const Case cases[] = {
        {"GET / HTTP/2.0\r\n\r\n", true, "HTTP/2.0"},
        {"GET / HTTP/1.0\r\n\r\n", true, "HTTP/1.0"},
        {"GET / HTTP/1.1\r\nEmpty:\r\n\r\n", true, "HTTP/1.1"},
        {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", false, nullptr},
        {"GET /\x01 HTTP/1.1\r\n\r\n", false, nullptr},
        {"garbage\r\n", false, nullptr},
        {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.toStdString());
        auto request = NXHTTPMessage::emptyRequest();
        bool ok = true;
        for (const QByteArray& line : c.head.split('\n')) {
            if (!line.isEmpty())
                ok = ok && request->appendData(line + '\n');
        }
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_TRUE(request->isHeaderComplete());
            EXPECT_EQ(request->version(), QString::fromLatin1(c.version));
        } else {
            EXPECT_FALSE(request->appendData("\r\n")); // stays refused
        }
    }
}

TEST(HTTPMessageTest, MethodTargetAndVersionReadBackAsSent)
{
    struct Case {
        const char* method;
        const char* target;
        const char* version;
    };
    // Common methods and versions as well as rarer ones, which no shared text covers.
    const Case cases[] = {
        {"GET", "/", "HTTP/1.1"},           {"HEAD", "/a", "HTTP/1.0"},
        {"POST", "/p?x=1", "HTTP/1.1"},     {"PUT", "/u", "HTTP/1.1"},
        {"DELETE", "/d", "HTTP/1.1"},       {"OPTIONS", "*", "HTTP/1.1"},
        {"PATCH", "/p", "HTTP/1.1"},        {"PROPFIND", "/d%20x", "HTTP/1.1"},
        {"MKCOL", "/caf\xC3\xA9", "HTTP/2.0"}, {"GET", "/", "HTTP/0.9"},
    };
    for (const Case& c : cases) {
        const QByteArray requestLine = QByteArray(c.method) + ' ' + c.target + ' ' + c.version;
        SCOPED_TRACE(requestLine.toStdString());
        auto parsed = NXHTTPMessage::emptyRequest();
        ASSERT_TRUE(parsed->appendData(requestLine + "\r\n"));
        ASSERT_TRUE(parsed->appendData("\r\n"));
        ASSERT_TRUE(parsed->isHeaderComplete());
        auto built = NXHTTPMessage::request(QString::fromLatin1(c.method),
                                            QString::fromUtf8(c.target),
                                            QString::fromLatin1(c.version));
        for (const NXHTTPMessage* message : {parsed.get(), built.get()}) {
            EXPECT_EQ(message->method(), QString::fromLatin1(c.method));
            EXPECT_EQ(message->url(), QString::fromUtf8(c.target));
            EXPECT_EQ(message->version(), QString::fromLatin1(c.version));
        }
        EXPECT_EQ(built->messageData(), requestLine + "\r\n\r\n");
    }
}

TEST(HTTPMessageTest, HeadOfOneHundredLongLinesParses)
{
    // The parser itself refuses no long head: the connection bounds heads before they reach it.
    auto request = NXHTTPMessage::emptyRequest();
    ASSERT_TRUE(request->appendData("GET / HTTP/1.1\r\n"));
    const QByteArray line = "X-Long: " + QByteArray(8190 - 10, 'v') + "\r\n";
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(request->appendData(line)) << i;
    ASSERT_TRUE(request->appendData("\r\n"));
    EXPECT_TRUE(request->isHeaderComplete());
}

TEST(HTTPMessageTest, ResponseSerialisesWithoutSplitFields)
{
    auto response = NXHTTPMessage::response(404, QString(), NXHTTPMessage::version1_1());
    EXPECT_TRUE(response->setHeaderField(QStringLiteral("Content-Length"), QStringLiteral("0")));
    EXPECT_TRUE(response->setHeaderField(QStringLiteral("content-length"), QStringLiteral("1")));
    for (const auto& [name, value] : std::initializer_list<std::pair<QByteArray, QByteArray>>{
             {"X-Split", "a\r\nSet-Cookie: evil"}, {"X-Lf", "a\nb"}, {"X-Nul", QByteArray("a\0b", 3)},
             {"X-Bad\r\nName", "v"}, {"", "v"}, {"Colon:", "v"}}) {
        EXPECT_FALSE(response->setHeaderField(name, value)) << name.toStdString();
    }
    response->setBody("!");
    EXPECT_EQ(response->messageData(), QByteArray("HTTP/1.1 404 Not Found\r\n"
                                                  "Content-Length: 1\r\n\r\n!"));
    EXPECT_EQ(NXHTTPMessage::response(505, QString(), NXHTTPMessage::version1_1())->messageData(),
              QByteArray("HTTP/1.1 505 HTTP Version Not Supported\r\n\r\n"));
    EXPECT_EQ(NXHTTPMessage::response(299, QString(), NXHTTPMessage::version1_1())->messageData(),
              QByteArray("HTTP/1.1 299 \r\n\r\n"));
}
