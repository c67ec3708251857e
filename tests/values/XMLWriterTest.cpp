// The XML writer and scanner: every value type written and scanned back, text that would break
// the document, the file at the path kept until the document is whole, and the debug copy.
#include "values/EXXMLScanner.h"
#include "values/EXXMLWriter.h"

#include "LogCapture.h"
#include "XmlFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// This holds ASCII only, so its character count equals its UTF-8 byte count; the debug copy test
// adds the two kinds of size together on that ground.
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

// The values leave a gap, so 5 has no name and serves as the unmapped case, while 0 has one, which
// shows that a mapped zero is not mistaken for an absent value.
EXXMLEnumMap colours()
{
    EXXMLEnumMap map;
    map.setObject(QStringLiteral("Gray"), 0);
    map.setObject(QStringLiteral("Blue"), 3);
    return map;
}

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    // Naming UTC here keeps the expected times the same whatever time zone the machine runs in.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

class XMLWriterTest : public ::testing::Test {
protected:
    // The document that `body` writes between opening and closing.
    template <typename Body>
    QString document(Body&& body, bool cdata = false)
    {
        EXXMLWriter writer(path);
        writer.setAlwaysWriteStringsAsCDATA(cdata);
        // The checks in this helper are EXPECT and not ASSERT because a fatal assertion can only
        // be used in a function returning void. After a failure the helper goes on and returns
        // whatever the path holds.
        EXPECT_TRUE(writer.openAutoCreating(true));
        body(writer);
        // Closing has to come before the file is read, since the document reaches the path only
        // when the writer closes.
        EXPECT_TRUE(writer.close());
        return QString::fromUtf8(fileContents(path));
    }

    void writeFile(const QByteArray& contents)
    {
        QFile file(path);
        // A fatal failure here leaves only this helper; the calling test carries on with its next
        // line. On success the file is flushed and closed when `file` goes out of scope, so the
        // contents are there once the helper returns.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // A folder of its own per test: the tests of one process share the home folder.
    QTemporaryDir scratch{QDir::home().filePath(QStringLiteral("xml-XXXXXX"))};
    // Members are initialised in the order they are declared, so `scratch` must stay above
    // `folder`, and `folder` above `path`. Destruction runs the other way, and the folder is
    // removed with `scratch`.
    const QString folder = scratch.path();
    const QString path = folder + QStringLiteral("/out.xml");
    LogCapture log;

    // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
    // folder that was never made.
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }
};

// The text of the document's root element as a parser reads it.
QString rootText(const QString& document)
{
    QXmlStreamReader reader(document);
    if (!reader.readNextStartElement())
        return QStringLiteral("<no element>");
    // Escapes are resolved and CDATA sections unwrapped here, so `&lt;chips&gt;` comes back as
    // `<chips>`. The scanner is thus given plain text, never markup.
    return reader.readElementText();
}

} // namespace

TEST_F(XMLWriterTest, EveryTypeIsWrittenAndScannedBack)
{
    const EXXMLEnumMap map = colours();
    struct Case {
        const char* what;
        int64_t type;
        QVariant value;
        QString written;  // between the tags
        QVariant scanned; // null: an absent value
    };
    // The quotes stay as they are in element content, where only `&`, `<` and `>` are escaped. In
    // attributes they are escaped as well, which the document shape test checks.
    const QString markup = QStringLiteral("Fish & <chips> \"now\"");
    // A boolean is the one type in this table whose absent value is not kept: it is written as
    // `false` and scans back as false. The others that are absent leave an empty element and scan
    // back as null. An enumeration value without a name is lost in the same way: 5 is written as
    // nothing and returns as absent. Doubles carry six decimals, so 0.5 becomes `0.500000`.
    const Case cases[] = {
        {"string", EXXMLTypeString, markup, "Fish &amp; &lt;chips&gt; \"now\"", markup},
        {"null string", EXXMLTypeString, QVariant(), "", QVariant()},
        {"CDATA", EXXMLTypeCDATA, markup, "<![CDATA[Fish & <chips> \"now\"]]>", markup},
        {"empty CDATA", EXXMLTypeCDATA, QString(""), "", QVariant()},
        {"true", EXXMLTypeBool, true, "true", true},
        {"false", EXXMLTypeBool, false, "false", false},
        {"absent boolean", EXXMLTypeBool, QVariant(), "false", false},
        {"int64", EXXMLTypeInt64, qint64(-42), "-42", qint64(-42)},
        {"int64 max", EXXMLTypeInt64, std::numeric_limits<qint64>::max(), "9223372036854775807",
         std::numeric_limits<qint64>::max()},
        {"int64 min", EXXMLTypeInt64, std::numeric_limits<qint64>::min(),
         "-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"double", EXXMLTypeDouble, 0.5, "0.500000", 0.5},
        {"negative double", EXXMLTypeDouble, -1234567.25, "-1234567.250000", -1234567.25},
        {"absent double", EXXMLTypeDouble, QVariant(), "", QVariant()},
        {"date, fraction dropped", EXXMLTypeDate, utc(2015, 7, 4, 12, 0, 0, 750),
         "2015-07-04T12:00:00Z", utc(2015, 7, 4, 12, 0, 0)},
        {"date before 1970", EXXMLTypeDate, utc(1969, 12, 31, 23, 59, 59),
         "1969-12-31T23:59:59Z", utc(1969, 12, 31, 23, 59, 59)},
        {"absent date", EXXMLTypeDate, QDateTime(), "", QVariant()},
        {"date-only", EXXMLTypeDateOnly, QVariant::fromValue(EXDateOnly(2015, 7, 4)), "2015-07-04",
         QVariant::fromValue(EXDateOnly(2015, 7, 4))},
        {"absent date-only", EXXMLTypeDateOnly, QVariant(), "", QVariant()},
        {"time-only", EXXMLTypeTimeOnly, QVariant::fromValue(EXTimeOnly(8, 30, 5)), "08:30:05",
         QVariant::fromValue(EXTimeOnly(8, 30, 5))},
        {"midnight", EXXMLTypeTimeOnly, QVariant::fromValue(EXTimeOnly(0, 0, 0)), "00:00:00",
         QVariant::fromValue(EXTimeOnly(0, 0, 0))},
        {"enumeration", EXXMLTypeEnum, qint64(3), "Blue", qint64(3)},
        {"enumeration the map lacks", EXXMLTypeEnum, qint64(5), "", QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = document([&](EXXMLWriter& writer) {
            writer.writeElementWithValueContent(QStringLiteral("v"), c.value, c.type, &map);
        });
        EXPECT_EQ(text, kDeclaration + QStringLiteral("<v>") + c.written
                            + QStringLiteral("</v>\n"));
        EXPECT_EQ(xmllintErrors(path), QString());
        // Starting from a value that is neither null nor expected shows that the scanner really
        // stores null for empty content, instead of leaving the variable alone.
        QVariant scanned = QStringLiteral("untouched");
        EXPECT_TRUE(EXXMLScanner(rootText(text)).scanValueContent(&scanned, c.type, &map));
        EXPECT_EQ(scanned, c.scanned) << qPrintable(scanned.toString());
    }
}

TEST_F(XMLWriterTest, DocumentShapeAndTypesWithoutContent)
{
    const QString text = document([](EXXMLWriter& writer) {
        // The attributes are given as `id`, then `a`, but are expected in key order, `a` first.
        // The start tag is followed by no line feed, whereas an end tag or a complete element is.
        writer.writeStartElement(QStringLiteral("record"),
                                 {{QStringLiteral("id"), QStringLiteral("7")},
                                  {QStringLiteral("a"), QStringLiteral("<\"&\">")}});
        writer.writeElementWithStringContent(QStringLiteral("name"), QStringLiteral("Ann"));
        writer.writeElementWithBoolContent(QStringLiteral("done"), false);
        writer.writeElement(QStringLiteral("empty"), {{QStringLiteral("k"), QStringLiteral("v")}});
        // Neither an undefined type nor an unknown number such as 42 leaves a trace in the
        // document, not even an empty element. The undefined one is also logged as an error.
        writer.writeElementWithValueContent(QStringLiteral("skipped"), 1, EXXMLTypeUndefined);
        writer.writeElementWithValueContent(QStringLiteral("unknown"), 1, 42);
        writer.writeEndElement(QStringLiteral("record"));
    });
    EXPECT_EQ(text, kDeclaration
                        + QStringLiteral("<record a=\"&lt;&quot;&amp;&quot;&gt;\" id=\"7\">"
                                         "<name>Ann</name>\n<done>false</done>\n"
                                         "<empty k=\"v\"/>\n</record>\n"));
    EXPECT_TRUE(log.contains("ERROR: EXXMLTypeUndefined cannot be written to XML file"));
}

TEST_F(XMLWriterTest, StringsAsCDATAWhenAsked)
{
    const QString text = document(
        [](EXXMLWriter& writer) {
            // The type passed is the plain string type, so the CDATA section comes from the
            // writer's setting alone. Without it the content would be `a&lt;b`.
            writer.writeElementWithValueContent(QStringLiteral("s"), QStringLiteral("a<b"),
                                                EXXMLTypeString);
        },
        true);
    EXPECT_EQ(text, kDeclaration + QStringLiteral("<s><![CDATA[a<b]]></s>\n"));
}

TEST_F(XMLWriterTest, ScannerEdges)
{
    const EXXMLEnumMap map = colours();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        int64_t type;
        bool scans;
        QVariant value;
    };
    // Surrounding white space is dropped for the types tried with it here. Numbers are read from
    // the front as far as they go, so `42abc` gives 42 and `1,5` gives 1.0, and fail only when no
    // digits lead. Integers out of range stop at the nearest limit, and doubles go to infinity or
    // zero. Dates and times are strict: a fraction, a missing `Z` or 30 February is refused. Names
    // of an enumeration must match in case.
    const Case cases[] = {
        {" true ", EXXMLTypeBool, true, true},
        {"\n\tfalse\n", EXXMLTypeBool, true, false},
        {"True", EXXMLTypeBool, false, {}},
        {"yes", EXXMLTypeBool, false, {}},
        {"42abc", EXXMLTypeInt64, true, qint64(42)},
        {"+7", EXXMLTypeInt64, true, qint64(7)},
        {"-", EXXMLTypeInt64, false, {}},
        {"abc", EXXMLTypeInt64, false, {}},
        {"99999999999999999999", EXXMLTypeInt64, true, std::numeric_limits<qint64>::max()},
        {"-99999999999999999999", EXXMLTypeInt64, true, std::numeric_limits<qint64>::min()},
        {"-2.5e-3xyz", EXXMLTypeDouble, true, -0.0025},
        {".5", EXXMLTypeDouble, true, 0.5},
        {"1,5", EXXMLTypeDouble, true, 1.0},
        {"1e999", EXXMLTypeDouble, true, infinity},
        {"-1e999", EXXMLTypeDouble, true, -infinity},
        {"1e-999", EXXMLTypeDouble, true, 0.0},
        {"e5", EXXMLTypeDouble, false, {}},
        {"2015-07-04T12:00:00Z", EXXMLTypeDate, true, utc(2015, 7, 4, 12, 0, 0)},
        {"2015-07-04T12:00:00.500Z", EXXMLTypeDate, false, {}},
        {"2015-07-04T12:00:00", EXXMLTypeDate, false, {}},
        {"2015-02-30T12:00:00Z", EXXMLTypeDate, false, {}},
        {"2015-13-01T12:00:00Z", EXXMLTypeDate, false, {}},
        {"2015-07-04", EXXMLTypeDateOnly, true, QVariant::fromValue(EXDateOnly(2015, 7, 4))},
        {"2015-13-04", EXXMLTypeDateOnly, false, {}},
        {"23:59:59", EXXMLTypeTimeOnly, true, QVariant::fromValue(EXTimeOnly(23, 59, 59))},
        {"24:00:00", EXXMLTypeTimeOnly, false, {}},
        {"Gray", EXXMLTypeEnum, true, qint64(0)},
        {"gray", EXXMLTypeEnum, false, {}},
        {"  ", EXXMLTypeString, true, {}},
        {" spaced out\n", EXXMLTypeCDATA, true, QStringLiteral("spaced out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QVariant value = QStringLiteral("untouched");
        EXPECT_EQ(EXXMLScanner(QString::fromUtf8(c.text)).scanValueContent(&value, c.type, &map),
                  c.scans);
        // A failed scan must leave the caller's value as it was, so a refused text is told apart
        // from empty content, which succeeds and stores null.
        EXPECT_EQ(value, c.scans ? c.value : QVariant(QStringLiteral("untouched")));
    }
    // Empty content reads as an absent value of every type.
    for (int64_t type = EXXMLTypeString; type <= EXXMLTypeEnum; ++type) {
        // The loop counts through the type constants, so it relies on their being consecutive from
        // string to enumeration. A type numbered outside that range would not be tried. Booleans
        // are included: empty content scans as absent, although the writer puts `false` for an
        // absent one.
        QVariant value = QStringLiteral("untouched");
        EXPECT_TRUE(EXXMLScanner(QString()).scanValueContent(&value, type, &map)) << type;
        EXPECT_TRUE(value.isNull()) << type;
    }
    // Without a map an enumeration reads as a number.
    std::optional<int64_t> number;
    // The number is read from the front as for an integer, so the text after 12 is ignored.
    EXPECT_TRUE(EXXMLScanner(QStringLiteral("12 Blue")).scanEnumContent(&number, nullptr));
    EXPECT_EQ(number, 12);
    QVariant value;
    EXPECT_FALSE(EXXMLScanner(QStringLiteral("x")).scanValueContent(&value, EXXMLTypeUndefined));
    EXPECT_TRUE(log.contains("ERROR: EXXMLTypeUndefined cannot be scanned"));
}

TEST_F(XMLWriterTest, AnyTextKeepsTheDocumentWellFormed)
{
    const QChar replacement(QChar::ReplacementCharacter);
    const QString r(replacement);
    struct Case {
        QString text;
        QString content; // read back from escaped content and attributes
        QString cdata;   // read back from CDATA, whose line breaks a parser turns to line feeds
    };
    // `]]>` would end a CDATA section early, and XML has no escape inside one, so these texts test
    // that it comes back whole. A parser turns a raw tab or line feed in an attribute into a
    // space, so both return intact only if written as character references. Characters that XML
    // forbids become U+FFFD one for one: two surrogates in the wrong order give two replacements,
    // while a proper pair stays one character. The length 16 is passed to `fromUtf16` because the
    // text contains a NUL, where it would otherwise stop.
    const Case cases[] = {
        {"a]]>b", "a]]>b", "a]]>b"},
        {"]]>", "]]>", "]]>"},
        {"]]]]>>", "]]]]>>", "]]]]>>"},
        {"x & y < z > w; &amp;", "x & y < z > w; &amp;", "x & y < z > w; &amp;"},
        {"\"double\" 'single'", "\"double\" 'single'", "\"double\" 'single'"},
        {"tab\tline\nend", "tab\tline\nend", "tab\tline\nend"},
        {"cr\rcrlf\r\nend", "cr\rcrlf\r\nend", "cr\ncrlf\nend"},
        {QString::fromUtf16(u"nul\u0000bell\u0007esc\u001bff\u000c", 16),
         "nul" + r + "bell" + r + "esc" + r + "ff" + r,
         "nul" + r + "bell" + r + "esc" + r + "ff" + r},
        {QString(QChar(0xFFFE)) + QChar(0xFFFF), r + r, r + r},
        {QStringLiteral("lone ") + QChar(0xD83D), "lone " + r, "lone " + r},
        {QString(QChar(0xDE00)) + QStringLiteral(" first"), r + " first", r + " first"},
        {QString(QChar(0xDE00)) + QChar(0xD83D), r + r, r + r},
        {QString::fromUtf8("pair 😀 and ü"), QString::fromUtf8("pair 😀 and ü"),
         QString::fromUtf8("pair 😀 and ü")},
    };
    for (const Case& c : cases) {
        // The trace is in hexadecimal because some of these texts hold control characters that
        // would not show in a test report.
        SCOPED_TRACE(c.text.toUtf8().toHex().toStdString());
        const QString text = document([&](EXXMLWriter& writer) {
            writer.writeStartElement(QStringLiteral("doc"), {{QStringLiteral("a"), c.text}});
            writer.writeElementWithStringContent(QStringLiteral("s"), c.text);
            writer.writeElementWithCDATAContent(QStringLiteral("c"), c.text);
            writer.writeEndElement(QStringLiteral("doc"));
        });
        // The reader below stops after the last child and never reaches the end tag of `doc`, so
        // this check is the one that covers the whole document.
        EXPECT_EQ(xmllintErrors(path), QString());
        QXmlStreamReader reader(text);
        // The reads must follow the order of writing: `doc`, then `s`, then `c`. Each
        // `readElementText` ends on the closing tag, from which the next call moves on to the
        // sibling.
        ASSERT_TRUE(reader.readNextStartElement());
        EXPECT_EQ(reader.attributes().value(QStringLiteral("a")).toString(), c.content);
        ASSERT_TRUE(reader.readNextStartElement());
        EXPECT_EQ(reader.readElementText(), c.content);
        ASSERT_TRUE(reader.readNextStartElement());
        EXPECT_EQ(reader.readElementText(), c.cdata);
        EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
    }
}

TEST_F(XMLWriterTest, TheFileAtThePathIsReplacedOnlyByAWholeDocument)
{
    // At ten times the phrase this is far longer than the new document, so any bytes left over
    // from it would show up in the comparisons.
    const QByteArray earlier = QByteArray("an earlier backup, longer than the new document ")
                                   .repeated(10);
    writeFile(earlier);

    // While the document is written, the earlier file stays; cancelling leaves it and no
    // temporary file behind.
    {
        EXXMLWriter writer(path);
        ASSERT_TRUE(writer.openAutoCreating(true));
        writer.writeElementWithStringContent(QStringLiteral("a"), QStringLiteral("new"));
        EXPECT_EQ(fileContents(path), earlier);
        writer.cancel();
        EXPECT_FALSE(writer.isOpen());
    }
    EXPECT_EQ(fileContents(path), earlier);
    // Listing the folder, and not just checking the path, reveals a temporary file left under
    // whatever name.
    EXPECT_EQ(folderEntries(folder), QStringList{"out.xml"});

    // Opening without auto-creating keeps nothing of a longer earlier file.
    {
        EXXMLWriter writer(path);
        ASSERT_TRUE(writer.openAutoCreating(false));
        writer.writeElementWithStringContent(QStringLiteral("a"), QStringLiteral("new"));
        EXPECT_TRUE(writer.close());
    }
    EXPECT_EQ(fileContents(path), (kDeclaration + "<a>new</a>\n").toUtf8());

    // Releasing an open writer closes it, which puts the document in place.
    {
        EXXMLWriter writer(path);
        ASSERT_TRUE(writer.openAutoCreating(true));
        // No call to `close` follows; the end of the block destroys the writer, and the checks
        // after it see the finished document.
        writer.writeElementWithInt64Content(QStringLiteral("b"), 1);
    }
    EXPECT_EQ(fileContents(path), (kDeclaration + "<b>1</b>\n").toUtf8());
    EXPECT_EQ(folderEntries(folder), QStringList{"out.xml"});
}

TEST_F(XMLWriterTest, OpeningFailures)
{
    // Without auto-creating, a file must be there already.
    EXXMLWriter missing(path);
    QString error;
    EXPECT_FALSE(missing.openAutoCreating(false, &error));
    EXPECT_FALSE(error.isEmpty());
    // A refused opening must not create the file as a side effect, or a second try would succeed.
    EXPECT_FALSE(QFile::exists(path));

    // A folder that does not exist is not made.
    const QString nowhere = folder + QStringLiteral("/missing/out.xml");
    EXXMLWriter writer(nowhere);
    // `error` still holds the text of the first failure, so it proves nothing here; the logged
    // warning is checked instead.
    EXPECT_FALSE(writer.openAutoCreating(true, &error));
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(log.contains(QStringLiteral("WARNING: Could not create file at path '%1'")
                                 .arg(nowhere)));
    // A closed writer writes nothing anywhere and has nothing to close.
    writer.writeElementWithStringContent(QStringLiteral("a"), QStringLiteral("x"));
    EXPECT_FALSE(writer.close());
    EXPECT_TRUE(writer.debugString().isNull());
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(XMLWriterTest, AFailedWriteOrCommitIsReportedAndKeepsTheEarlierFile)
{
    const QByteArray earlier("<?xml version=\"1.0\"?><old/>\n");
    const struct {
        const char* what;
        int64_t budget;
        bool failCommit;
    } cases[] = {
        {"disk full at the first write", 0, false},
        {"disk full midway", 100 * 1024, false},
        {"sync or rename fails", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round puts the earlier file back and empties the log, so a message from one round
        // cannot satisfy the check of the next.
        writeFile(earlier);
        log.clear();
        // The writer gets its output file from this function, which lets the test choose when it
        // fails. It captures `c` by reference, which holds because the writer lives no longer than
        // the round.
        EXXMLWriter writer(path, [&](const QString& target) {
            return std::make_unique<FailingOutputFile>(target, c.budget, c.failCommit);
        });
        // Opening succeeds even when the first write is bound to fail; the caller learns of the
        // failure from `close`.
        ASSERT_TRUE(writer.openAutoCreating(true));
        writer.writeStartElement(QStringLiteral("big"));
        // Each element takes 25 bytes plus the digits of its number, about 589,000 bytes in all.
        // That is well past the 102,400 of the second case, so its limit is reached partway
        // through the document.
        for (int i = 0; i < 20000; ++i)
            writer.writeElementWithCDATAContent(QStringLiteral("t"),
                                                QStringLiteral("text %1").arg(i));
        writer.writeEndElement(QStringLiteral("big"));
        EXPECT_FALSE(writer.close());
        EXPECT_EQ(fileContents(path), earlier);
        EXPECT_EQ(folderEntries(folder), QStringList{"out.xml"});
        EXPECT_TRUE(log.contains(
            QStringLiteral("ERROR: Could not write file at path '%1': No space left on device")
                .arg(path)));
    }
}

TEST_F(XMLWriterTest, TheDebugCopyAndItsLogKeepOnlyTheStart)
{
    EXXMLWriter writer(path);
    ASSERT_TRUE(writer.openAutoCreating(true));
    // Three-byte characters, so that the limit falls inside one.
    const QString word = QString(1000, QChar(0x20AC));
    int64_t total = kDeclaration.size();
    for (int i = 0; i < 30; ++i) {
        writer.writeString(word);
        total += 3 * word.size();
    }
    // The copy and the count of bytes left out are read while the writer is open, since
    // `debugString` is null once it has closed.
    const QByteArray copy = writer.debugString();
    EXPECT_LE(copy.size(), EXXMLWriter::kDebugCopyLimit);
    // Backing up to the start of a three-byte character gives away two bytes at most, so the copy
    // must be longer than the limit less three.
    EXPECT_GT(copy.size(), EXXMLWriter::kDebugCopyLimit - 3);
    // A partial character would decode to U+FFFD and encode to other bytes, so the comparison
    // would fail.
    EXPECT_EQ(QString::fromUtf8(copy).toUtf8(), copy); // no character cut in half
    EXPECT_EQ(writer.debugBytesLeftOut(), total - copy.size());
    EXPECT_TRUE(writer.close());
    // The limit applies to the debug copy alone; the file receives every byte.
    EXPECT_EQ(fileContents(path).size(), total);

    const QStringList lines = log.lines();
    // An entry is one logged message, not one line of text: the copy is a single entry although
    // the declaration in it ends with a line feed.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "### XML");
    EXPECT_EQ(lines[1], "---");
    EXPECT_EQ(lines[2], QString::fromUtf8(copy));
    EXPECT_EQ(lines[3], QStringLiteral("[%1 more bytes written, left out here]")
                            .arg(total - copy.size()));
    EXPECT_EQ(lines[4], "---");
    EXPECT_TRUE(writer.debugString().isNull());
}
