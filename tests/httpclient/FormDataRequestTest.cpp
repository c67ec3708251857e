// Form posts against the project's server: URL-encoded and multipart bodies as the server
// receives them, names that would break a part header, files that are not there, and a large
// file streamed from disk that the server's multipart parser reads back whole.
#include "ScriptedSite.h"

#include "httpclient/NXFormDataRequest.h"

#include "httpserver/NXMultipartFormDataParser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The parts of a multipart body as the server's parser reports them.
class PartCollector : public NXMultipartFormDataParserDelegate {
public:
    // Content is kept as a running SHA-256 and a byte count rather than as bytes, so a part of
    // several megabytes can be checked without storing it a second time.
    struct Part {
        QMap<QString, QString> disposition;
        QString contentType;
        QCryptographicHash content{QCryptographicHash::Sha256};
        qsizetype length = 0;
    };
    // Starts a new entry for each header; processContent() then adds to the newest one, so it
    // relies on the parser reporting a part's header before its data.
    void processStartOfPartWithHeader(const NXMultipartMessageHeader& header) override
    {
        parts.push_back(std::make_unique<Part>());
        // The field pointer is null when the part lacks that header. The map or string then stays
        // empty, and the test's comparison fails instead of the collector crashing.
        if (const NXMultipartMessageHeaderField* field
            = header.field(QStringLiteral("Content-Disposition")))
            parts.back()->disposition = field->params();
        if (const NXMultipartMessageHeaderField* field
            = header.field(QStringLiteral("Content-Type")))
            parts.back()->contentType = field->value();
    }
    // One part may arrive in several calls. Hash and length both accumulate, so the result does
    // not depend on where the pieces were cut.
    void processContent(QByteArrayView data, const NXMultipartMessageHeader&) override
    {
        parts.back()->content.addData(data);
        parts.back()->length += data.size();
    }
    // QCryptographicHash cannot be copied, so each Part lives behind a unique_ptr, which also
    // keeps it in place when the vector grows.
    std::vector<std::unique_ptr<Part>> parts;
};

class FormDataRequestTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a site
    // that did not start.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        site.answer(QStringLiteral("/form"), ScriptedReply{200, {}, "thanks"});
        ASSERT_TRUE(site.start());
    }
    // Gives every test the same starting point: the scripted /form address, no persistent cookies
    // that could carry over between requests, and a time limit that is set explicitly.
    std::shared_ptr<NXFormDataRequest> form()
    {
        auto request = NXFormDataRequest::requestWithURL(site.url(QStringLiteral("/form")));
        request->setUseCookiePersistence(false);
        request->setTimeOutSeconds(20);
        return request;
    }
    // Runs the request to its end and returns what the site last saw on /form. The request's own
    // error is not looked at here, so a test that depends on success asserts that itself.
    ScriptedSite::Seen send(const std::shared_ptr<NXFormDataRequest>& request)
    {
        request->startSynchronous();
        return site.last(QStringLiteral("/form"));
    }
    // Returns the full path. The QFile closes as the function returns, so the content is flushed
    // before a request opens the file. The check is EXPECT_TRUE because GoogleTest's ASSERT macros
    // need a void function.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    // Reads a received body back through the server's parser, using the boundary constant the
    // client writes. A body of 150000 bytes goes in as 65536, 65536 and 18928; an empty body feeds
    // nothing and yields no parts.
    static std::shared_ptr<PartCollector> parse(const ScriptedSite::Seen& seen)
    {
        auto collector = std::make_shared<PartCollector>();
        auto parser = NXMultipartFormDataParser::parserWithBoundary(NXFormDataRequest::Boundary);
        parser->setDelegate(collector);
        // In pieces, as a connection would hand them over.
        for (qsizetype at = 0; at < seen.body.size(); at += 65536)
            EXPECT_TRUE(parser->appendData(QByteArrayView(seen.body).sliced(at, std::min<qsizetype>(65536, seen.body.size() - at))));
        return collector;
    }

    // GoogleTest builds a new fixture for each test, so files and hit counts never leak from one
    // test to another. The directory is deleted with the fixture.
    QTemporaryDir folder;
    ScriptedSite site;
};

} // namespace

TEST_F(FormDataRequestTest, FieldsGoURLEncodedWithTheCharsetOfTheEncoding)
{
    auto request = form();
    // The value comes first and the field name second, so this call becomes a=1 in the body.
    request->addPostValue(1, QStringLiteral("a"));
    request->addPostValue(QStringLiteral("x y"), QStringLiteral("b"));
    const ScriptedSite::Seen seen = send(request);
    ASSERT_FALSE(request->error());
    EXPECT_EQ(seen.method, QLatin1String("POST"));
    EXPECT_EQ(seen.header(QStringLiteral("Content-Type")),
              QLatin1String("application/x-www-form-urlencoded; charset=utf-8"));
    // Fields keep the order in which they were added, and a space is written as %20, not as a plus
    // sign.
    EXPECT_EQ(seen.body, "a=1&b=x%20y");
    EXPECT_EQ(request->responseData(), "thanks");
}

TEST_F(FormDataRequestTest, NamesAndValuesAreEscapedInTheStringEncoding)
{
    struct Case {
        const char* encoding;
        QString text;
        QString encoded;
    };
    // Escaping works on the encoded bytes, not on characters: the accented e is two bytes in UTF-8
    // and gives %C3%A9, but one byte in ISO-8859-1 and gives %E9.
    const Case cases[] = {
        {"UTF-8", QStringLiteral(":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`"),
         QStringLiteral("%3A%2F%3F%23%5B%5D%40%21%24%20%26%27%28%29%2A%2B%2C%3B%3D%22%3C%3E%25%7B"
                        "%7D%7C%5C%5E%7E%60")},
        {"UTF-8", QStringLiteral("aZ09-._"), QStringLiteral("aZ09-._")},
        {"UTF-8", QStringLiteral("caf\u00e9"), QStringLiteral("caf%C3%A9")},
        {"ISO-8859-1", QStringLiteral("caf\u00e9"), QStringLiteral("caf%E9")},
        // Text the encoding cannot hold is no value at all rather than a wrong one.
        {"ISO-8859-1", QStringLiteral("\u20ac"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A new request for each row, so the encoding set for one case cannot affect the next.
        auto request = form();
        request->setStringEncoding(c.encoding);
        EXPECT_EQ(request->encodeURL(c.text), c.encoded);
    }
}

TEST_F(FormDataRequestTest, SettingAValueReplacesEveryFieldOfItsNameAtTheEnd)
{
    auto request = form();
    request->addPostValue(QStringLiteral("1"), QStringLiteral("x"));
    request->addPostValue(QStringLiteral("2"), QStringLiteral("y"));
    request->addPostValue(QStringLiteral("3"), QStringLiteral("x"));
    // Both earlier x fields (values 1 and 3) go away and the new one is appended, so y=2, added
    // between them, now comes first.
    request->setPostValue(QStringLiteral("4"), QStringLiteral("x"));
    EXPECT_EQ(send(request).body, "y=2&x=4");
}

TEST_F(FormDataRequestTest, AMultipartBodyOfFieldsEndsWithTheClosingBoundaryAfterTheLastValue)
{
    auto request = form();
    // Fields alone would go out URL-encoded, so the multipart format has to be chosen explicitly
    // here.
    request->setPostFormat(NXFormDataRequest::MultipartFormData);
    request->addPostValue(QStringLiteral("one"), QStringLiteral("a"));
    request->addPostValue(QStringLiteral("two"), QStringLiteral("b"));
    const ScriptedSite::Seen seen = send(request);
    EXPECT_EQ(seen.header(QStringLiteral("Content-Type")),
              QLatin1String("multipart/form-data; charset=utf-8; boundary=0xKhTmLbOuNdArY"));
    // The line break before each later boundary belongs to the delimiter and not to the value, so
    // the parts hold exactly "one" and "two". The final delimiter differs only by its two trailing
    // dashes.
    EXPECT_EQ(seen.body, "--0xKhTmLbOuNdArY\r\n"
                         "Content-Disposition: form-data; name=\"a\"\r\n\r\none"
                         "\r\n--0xKhTmLbOuNdArY\r\n"
                         "Content-Disposition: form-data; name=\"b\"\r\n\r\ntwo"
                         "\r\n--0xKhTmLbOuNdArY--\r\n");
}

TEST_F(FormDataRequestTest, AFilePartTurnsAnEncodedFormIntoMultipartWithQuotesEscapedInNames)
{
    auto request = form();
    request->addPostValue(QStringLiteral("v"), QStringLiteral("field \"quoted\""));
    // The arguments are content, file name, content type and field name. The null content type is
    // expected to come out as application/octet-stream below.
    request->addData("bytes", QStringLiteral("my \"file\".bin"), QString(),
                     QStringLiteral("upload"));
    // Only a path and a field name are given, so the file name notes.txt and the type text/plain
    // must both be derived from the path.
    request->addFile(writeFile(QStringLiteral("notes.txt"), "text file"), QStringLiteral("notes"));
    const ScriptedSite::Seen seen = send(request);
    ASSERT_FALSE(request->error());
    // The test never sets a format; adding a part with a file name is enough to switch the form.
    EXPECT_EQ(request->postFormat(), NXFormDataRequest::MultipartFormData);
    EXPECT_TRUE(seen.header(QStringLiteral("Content-Type")).startsWith(u"multipart/form-data"));
    // The quote cannot close the name early: the part header stays one header.
    EXPECT_TRUE(seen.body.contains("name=\"field %22quoted%22\"\r\n"));
    const auto collector = parse(seen);
    // Asserted before indexing, since a missing part would otherwise be read past the end of the
    // vector.
    ASSERT_EQ(collector->parts.size(), 3u);
    EXPECT_EQ(collector->parts[0]->disposition.value(QStringLiteral("name")),
              QStringLiteral("field %22quoted%22"));
    EXPECT_EQ(collector->parts[1]->disposition.value(QStringLiteral("filename")),
              QStringLiteral("my %22file%22.bin"));
    EXPECT_EQ(collector->parts[1]->contentType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(collector->parts[2]->disposition.value(QStringLiteral("filename")),
              QStringLiteral("notes.txt"));
    EXPECT_EQ(collector->parts[2]->contentType, QStringLiteral("text/plain"));
    EXPECT_EQ(collector->parts[2]->length, 9);
}

TEST_F(FormDataRequestTest, LineBreaksInNamesAndMissingFilesFailTheRequestBeforeAnythingIsSent)
{
    const QString file = writeFile(QStringLiteral("a.txt"), "a");
    const QString directory = folder.path();
    const QString missing = folder.filePath(QStringLiteral("missing.txt"));
    // Each row applies one offending change to a form that is otherwise valid. The lambdas may
    // capture the paths above by reference because those outlive the table.
    struct Case {
        const char* name;
        std::function<void(NXFormDataRequest&)> add;
        QString description = QString(); // null: any text
    };
    const Case cases[] = {
        {"field name with CR",
         [](NXFormDataRequest& r) { r.addPostValue(1, QStringLiteral("a\r\nX-Forged: 1")); }},
        {"field name with LF", [](NXFormDataRequest& r) {
             // Here the format is set by the row itself, and a bare line feed is enough to be
             // refused; the row above uses a full CR LF pair.
             r.setPostFormat(NXFormDataRequest::MultipartFormData);
             r.addPostValue(1, QStringLiteral("a\nb"));
         }},
        {"file name with LF",
         [&](NXFormDataRequest& r) {
             // The name tries to close its quotes, end the header and begin a new boundary line,
             // which would let a file name add parts to the body.
             r.addFile(file, QStringLiteral("a.txt\"\n\r\n--0xKhTmLbOuNdArY"), QString(),
                       QStringLiteral("f"));
         }},
        {"content type with CR",
         [](NXFormDataRequest& r) {
             // A lone carriage return is refused too, and the check covers the content type as
             // well as the names.
             r.addData("x", QStringLiteral("x"), QStringLiteral("text/plain\rX: y"),
                       QStringLiteral("f"));
         }},
        {"directory", [&](NXFormDataRequest& r) { r.addFile(directory, QStringLiteral("f")); },
         QStringLiteral("No file exists at %1").arg(directory)},
        {"missing file", [&](NXFormDataRequest& r) { r.addFile(missing, QStringLiteral("f")); },
         QStringLiteral("No file exists at %1").arg(missing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = form();
        // The name would go into a multipart header once a part makes the form multipart.
        request->addData("x", QStringLiteral("x"));
        c.add(*request);
        // One site serves all rows, so the count is compared with its value just before the
        // request rather than with zero.
        const int before = site.hits(QStringLiteral("/form"));
        request->startSynchronous();
        // Fatal, because the next lines dereference the error.
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), 6);
        if (!c.description.isNull()) {
            EXPECT_EQ(request->error()->localizedDescription(), c.description);
        }
        EXPECT_EQ(site.hits(QStringLiteral("/form")), before);
    }
}

TEST_F(FormDataRequestTest, AFileGoneBeforeTheBodyIsBuiltFailsInsteadOfSendingAnEmptyPart)
{
    const QString path = writeFile(QStringLiteral("soon-gone.txt"), "content");
    auto request = form();
    // The file still exists at this point, so adding it succeeds. The failure has to come from a
    // second look at the file when the body is built.
    request->addFile(path, QStringLiteral("f"));
    ASSERT_FALSE(request->error());
    ASSERT_TRUE(QFile::remove(path));
    request->startSynchronous();
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), 6);
    // Zero can be expected outright, since this fixture's site has served no other request.
    EXPECT_EQ(site.hits(QStringLiteral("/form")), 0);
}

TEST_F(FormDataRequestTest, ALargeFileIsStreamedFromDiskAndReadBackWholeByTheServersParser)
{
    QByteArray content(5 * 1024 * 1024, Qt::Uninitialized);
    // Multiplying by 131 alone repeats every 256 bytes, which would make neighbouring 65536-byte
    // pieces identical. The slowly growing second term shifts the pattern every 4099 bytes, so a
    // piece read twice or out of order changes the digest.
    for (qsizetype index = 0; index < content.size(); ++index)
        content[index] = char((index * 131 + index / 4099) & 0xff);
    // The boundary's first bytes inside the content do not end the part.
    content.replace(1000, 20, "\r\n--0xKhTmLbOuNdArX");
    const QString path = writeFile(QStringLiteral("large.bin"), content);

    auto request = form();
    request->addPostValue(QStringLiteral("holiday photos"), QStringLiteral("title"));
    request->addFile(path, QStringLiteral("photo"));
    const ScriptedSite::Seen seen = send(request);
    ASSERT_FALSE(request->error());
    // The test never asks for streaming; a form holding a file from disk must have it on by
    // itself.
    EXPECT_TRUE(request->shouldStreamPostDataFromDisk());
    EXPECT_TRUE(request->postBody().isNull()); // never held in memory
    // The length the client announces for its body must match what the site received, framing and
    // both parts included.
    EXPECT_EQ(request->postLength(), uint64_t(seen.body.size()));

    const auto collector = parse(seen);
    ASSERT_EQ(collector->parts.size(), 2u);
    EXPECT_EQ(collector->parts[0]->disposition.value(QStringLiteral("name")),
              QStringLiteral("title"));
    EXPECT_EQ(collector->parts[1]->disposition.value(QStringLiteral("filename")),
              QStringLiteral("large.bin"));
    // Compared with content.size() and not with 5 MiB: the near-boundary text put 19 bytes in
    // place of 20, which leaves 5242879.
    EXPECT_EQ(collector->parts[1]->length, content.size());
    EXPECT_EQ(collector->parts[1]->content.result(),
              QCryptographicHash::hash(content, QCryptographicHash::Sha256));
}
