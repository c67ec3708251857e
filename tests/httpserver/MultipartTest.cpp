// The multipart form-data parser: the same calls however the body is cut into pieces, headers
// with their parameters, transfer codings never split mid-unit, and hostile bodies refused.
#include "httpserver/NXMultipartFormDataParser.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Feeds bodies built in memory to the form-data parser and compares the delegate calls, written as
// strings, with expected lists. `part` and `closing` assemble a body, `feed` passes its pieces to
// a fresh parser with a `Recorder` as delegate, and `expectSameCallsHoweverCut` repeats that for
// many cuts of one body. The recorder joins neighbouring data of one kind, so the strings depend
// on the bytes delivered and not on how many calls brought them.
const QString Boundary = QStringLiteral("----FormBoundary7MA4YWxkTrZu0gW");

// Records the calls; consecutive data of one kind is merged, so that the calls of a body cut
// into pieces compare with those of the whole body.
class Recorder : public NXMultipartFormDataParserDelegate {
public:
    void processPreambleData(QByteArrayView data) override { add("preamble", data); }
    // Flattens the header to one string, with the fields joined by `|`. Parameters come out in key
    // order, not as written: `name="file"; filename="a.txt"` gives `[filename=a.txt][name=file]`.
    void processStartOfPartWithHeader(const NXMultipartMessageHeader& header) override
    {
        QStringList fields;
        for (const auto& field : header.fields()) {
            QString text = field.name() + u'=' + field.value();
            for (auto it = field.params().cbegin(); it != field.params().cend(); ++it)
                text += u'[' + it.key() + u'=' + it.value() + u']';
            fields.append(text);
        }
        calls.append(QStringLiteral("start ") + fields.join(u'|'));
    }
    void processContent(QByteArrayView data, const NXMultipartMessageHeader&) override
    {
        add("content", data);
        // Counted before merging, since `calls` cannot show whether content came in one delivery
        // or several.
        ++contentCalls;
    }
    void processEndOfPartWithHeader(const NXMultipartMessageHeader&) override
    {
        calls.append(QStringLiteral("end"));
    }
    void processEpilogueData(QByteArrayView data) override { add("epilogue", data); }

    QStringList calls;
    int contentCalls = 0;

private:
    // Each byte becomes one Latin-1 character, so a cut inside a UTF-8 sequence leaves the joined
    // text the same.
    void add(const char* kind, QByteArrayView data)
    {
        const QString prefix = QLatin1String(kind) + u' ';
        // `content Buy` followed by ` milk` becomes `content Buy milk`, while an `end` or `start`
        // in between keeps the contents of two parts apart.
        if (!calls.isEmpty() && calls.last().startsWith(prefix))
            calls.last() += QString::fromLatin1(data);
        else
            calls.append(prefix + QString::fromLatin1(data));
    }
};

struct FeedResult {
    QStringList calls;
    bool ok = true;
};

// Feeds `pieces` to a new parser; `encoding` is the content coding.
FeedResult feed(const QList<QByteArrayView>& pieces, int32_t encoding = 3)
{
    auto parser = NXMultipartFormDataParser::parserWithBoundary(Boundary);
    auto recorder = std::make_shared<Recorder>();
    parser->setDelegate(recorder);
    parser->setCurrentEncoding(encoding);
    FeedResult run;
    // The first refused piece ends the run with `ok` false; `calls` still holds what was delivered
    // up to then.
    for (const QByteArrayView piece : pieces)
        if (!(run.ok = parser->appendData(piece)))
            break;
    run.calls = recorder->calls;
    return run;
}

// The body whole, then cut in two at every position, then byte by byte: the same calls.
void expectSameCallsHoweverCut(const QByteArray& body, const QStringList& expected,
                               int32_t encoding = 3)
{
    const FeedResult whole = feed({body}, encoding);
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.calls, expected);
    // Both halves are non-empty, so a body of n bytes gives n - 1 cuts. A failing ASSERT leaves
    // just this helper, and the caller goes on with its next body.
    for (qsizetype cut = 1; cut < body.size(); ++cut) {
        const QByteArrayView view(body);
        const FeedResult split = feed({view.first(cut), view.sliced(cut)}, encoding);
        ASSERT_EQ(split.calls, expected) << "cut at " << cut;
    }
    QList<QByteArrayView> bytes;
    for (qsizetype index = 0; index < body.size(); ++index)
        bytes.append(QByteArrayView(body).sliced(index, 1));
    EXPECT_EQ(feed(bytes, encoding).calls, expected);
}

// `header` must bring a CRLF after each of its lines; the one added here is the blank line that
// ends the block. The CRLF after `content` belongs to the next delimiter and is not expected back
// as content.
QByteArray part(const QByteArray& header, const QByteArray& content)
{
    return "--" + Boundary.toLatin1() + "\r\n" + header + "\r\n" + content + "\r\n";
}

// The line end after the final dashes is not epilogue: bodies that stop here expect no epilogue
// call.
QByteArray closing()
{
    return "--" + Boundary.toLatin1() + "--\r\n";
}

} // namespace

TEST(Multipart, BodiesGiveTheSameCallsHoweverTheyAreCut)
{
    // The file's content ends in two line ends and `part` adds a third, and just that last one may
    // go with the boundary. The near miss lacks the boundary's final character, so the parser must
    // hand back bytes it could have taken for a delimiter.
    const struct {
        const char* name;
        QByteArray body;
        QStringList calls;
    } cases[] = {
        {"two fields, one a file",
         part("Content-Disposition: form-data; name=\"title\"\r\n", "Buy milk")
             + part("Content-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n"
                    "Content-Type: text/plain\r\n",
                    "line one\r\n--not the boundary\r\n\r\n")
             + closing(),
         {"start Content-Disposition=form-data[name=title]", "content Buy milk", "end",
          "start Content-Disposition=form-data[filename=a.txt][name=file]|Content-Type=text/plain",
          "content line one\r\n--not the boundary\r\n\r\n", "end"}},
        {"preamble and epilogue",
         "This is the preamble.\r\n" + part("Content-Type: text/plain\r\n", "x") + closing()
             + "This is the epilogue.",
         {"preamble This is the preamble.\r\n", "start Content-Type=text/plain", "content x", "end",
          "epilogue This is the epilogue."}},
        {"folded header line",
         part("Content-Disposition: form-data;\r\n name=\"folded\"\r\n", "v") + closing(),
         {"start Content-Disposition=form-data[name=folded]", "content v", "end"}},
        {"part without fields",
         part("", "plain") + closing(),
         {"start Content-Type=text/plain", "content plain", "end"}},
        {"escaped quotes and blanks left out",
         part("Content-Disposition:form-data;name=\"a \\\"quoted\\\" name\";filename=b\r\n", "")
             + closing(),
         {"start Content-Disposition=form-data[filename=b][name=a \"quoted\" name]", "end"}},
        {"content that almost holds the boundary",
         part("Content-Type: text/plain\r\n",
              "\r\n--" + Boundary.toLatin1().chopped(1) + "\r\n--" + Boundary.toLatin1().first(5))
             + closing(),
         {"start Content-Type=text/plain",
          "content \r\n--" + Boundary.chopped(1) + "\r\n--" + Boundary.first(5), "end"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        expectSameCallsHoweverCut(test.body, test.calls);
    }
}

TEST(Multipart, ContentIsHandedOnAsItArrives)
{
    // Content that ends exactly where a piece ends waits for the next piece only for the bytes
    // that could start a boundary.
    auto parser = NXMultipartFormDataParser::parserWithBoundary(Boundary);
    auto recorder = std::make_shared<Recorder>();
    parser->setDelegate(recorder);
    const QByteArray content(200, 'c');
    // `chopped(2)` removes the CRLF that `part` puts after the content, so this piece ends on the
    // last `c`.
    ASSERT_TRUE(parser->appendData(part("Content-Type: text/plain\r\n", content).chopped(2)));
    EXPECT_EQ(recorder->contentCalls, 1);
    ASSERT_TRUE(parser->appendData("\r\n" + closing()));
    // The second call brings the tail held back until the boundary settled that it was content;
    // merged, the two make up the 200 bytes.
    EXPECT_EQ(recorder->contentCalls, 2);
    EXPECT_EQ(recorder->calls,
              QStringList({"start Content-Type=text/plain", "content " + QString(content), "end"}));
}

TEST(Multipart, CodedContentIsNeverSplitMidUnit)
{
    // `SGVsbG8s` decodes to `Hello,` and the line end after it is ignored. Four characters make
    // three bytes, so a piece ending in `SGV` must wait for the `s` before `Hel` can go out.
    const QByteArray base64 = "SGVsbG8s\r\nIHdvcmxkIQ==";
    expectSameCallsHoweverCut(part("", base64) + closing(),
                              {"start Content-Type=text/plain", "content Hello, world!", "end"},
                              NXMultipartFormDataParser::Base64);
    // A cut after `=C` must wait for the `3`, and one inside the soft break for its line end. The
    // two bytes of the accented letter show as two Latin-1 characters in the expected string.
    const QByteArray quoted = "caf=C3=A9 au lait, soft=\r\nbreak =3D done";
    expectSameCallsHoweverCut(part("", quoted) + closing(),
                              {"start Content-Type=text/plain",
                               QStringLiteral("content caf\u00c3\u00a9 au lait, softbreak = done"),
                               "end"},
                              NXMultipartFormDataParser::QuotedPrintable);
}

TEST(Multipart, QuotedPrintableDecodesAsMailDoes)
{
    // A `=` before a line end, even a lone CR, joins the lines. An escape cut off by the end of
    // the data is dropped, so `tail=4` gives `tail`.
    const struct {
        QByteArray coded;
        QByteArray plain;
    } cases[] = {
        {"a=3Db", "a=b"},
        {"soft=\r\nbreak", "softbreak"},
        {"x=\ry", "xy"},
        {"low=3d", "low0"},
        {"tail=4", "tail"},
        {"=", ""},
        {"no escapes", "no escapes"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(NXMultipartFormDataParser::decodedDataFromQuotedPrintableData(test.coded),
                  test.plain)
            << test.coded.constData();
}

TEST(Multipart, HeaderFieldsAsTheyAreWritten)
{
    const auto utf8 = QStringConverter::Utf8;
    // Semicolons inside quotes do not separate parameters, and a parameter without a value is
    // dropped while its field survives. A missing colon, a non-ASCII name, invalid UTF-8, a second
    // `=` in a parameter or an empty parameter fails the whole field.
    const struct {
        QByteArray field;
        bool parses;
        QString name, value;
        QMap<QString, QString> params;
    } cases[] = {
        {"Content-Type: text/plain", true, "Content-Type", "text/plain", {}},
        {"Content-Type:text/plain", true, "Content-Type", "text/plain", {}},
        {"Content-Disposition: form-data; name=\"f\"; filename=\"\xc3\xa4.txt\"",
         true,
         "Content-Disposition",
         "form-data",
         {{"name", "f"}, {"filename", "ä.txt"}}},
        {"X: v; a=\"semi;colon\"", true, "X", "v", {{"a", "semi;colon"}}},
        {"X: v; lone=\"", true, "X", "v", {}},
        {"X: v; empty=; b=1", true, "X", "v", {{"b", "1"}}},
        {"X: v; open=\"abc", true, "X", "v", {{"open", "ab"}}},
        {"no colon here", false, {}, {}, {}},
        {"N\xc3\xa4me: v", false, {}, {}, {}},
        {"X: bad \xff utf-8", false, {}, {}, {}},
        {"X: v; a=b=c", false, {}, {}, {}},
        {"X: v; ;a=b", false, {}, {}, {}},
    };
    for (const auto& test : cases) {
        const auto field = NXMultipartMessageHeaderField::fromData(test.field, utf8);
        ASSERT_EQ(field.has_value(), test.parses) << test.field.constData();
        if (!field)
            continue;
        EXPECT_EQ(field->name(), test.name) << test.field.constData();
        EXPECT_EQ(field->value(), test.value) << test.field.constData();
        EXPECT_EQ(field->params(), test.params) << test.field.constData();
    }

    // Bad fields are skipped; a later field of a name replaces the earlier one.
    const NXMultipartMessageHeader header("A: 1\r\nbroken\r\nA: 2\r\nB: 3\r\n", utf8);
    ASSERT_EQ(header.fields().size(), 2);
    EXPECT_EQ(header.field("A")->value(), "2");
    EXPECT_EQ(header.field("B")->value(), "3");
}

TEST(Multipart, HostileBodiesAreRefused)
{
    // An empty boundary yields a null pointer instead of a parser, so callers must check the
    // result.
    EXPECT_EQ(NXMultipartFormDataParser::parserWithBoundary(QString()), nullptr);

    // A header block that never ends fails once it passes the limit, in one piece or many.
    const QByteArray endless = "--" + Boundary.toLatin1()
        + "\r\nX: " + QByteArray(NXMultipartFormDataParser::MaximumHeaderLength, 'a');
    // No line end follows the value, so the unfinished header exceeds the limit by the three
    // characters of `X: `.
    EXPECT_FALSE(feed({endless}).ok);
    QList<QByteArrayView> pieces;
    for (qsizetype at = 0; at < endless.size(); at += 1000)
        pieces.append(
            QByteArrayView(endless).sliced(at, std::min<qsizetype>(1000, endless.size() - at)));
    EXPECT_FALSE(feed(pieces).ok);

    // One just under the limit still parses.
    const QByteArray header
        = "X: " + QByteArray(NXMultipartFormDataParser::MaximumHeaderLength - 7, 'a') + "\r\n";
    // `X: ` is 3 bytes, the value takes the limit - 7 and the CRLF 2, which makes limit - 2; the
    // blank line from `part` brings the block to exactly the limit.
    const FeedResult fits = feed({part(header, "ok") + closing()});
    EXPECT_TRUE(fits.ok);
    // Entry 0 is the `start` with the long header. `value(1)` gives an empty string when the list
    // is too short, so a missing call fails the comparison without an out-of-range access.
    EXPECT_EQ(fits.calls.value(1), "content ok");
}
