// Parsing replies into node trees: structure, text, lookups, and documents that must fail.
#include "LogCapture.h"
#include "RESTTestObjects.h"
#include "rest/EXRESTBody.h"
#include "rest/EXRESTContent.h"
#include "rest/EXRESTElement.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTTable.h"
#include "rest/EXRESTResponse.h"
#include "rest/EXRESTResponseHandler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The names come in document order, so comparing the list checks the order and number of the
// children too.
QStringList names(const EXRESTNode& node)
{
    QStringList list;
    for (const auto& child : node.subNodes())
        list.append(child->name());
    return list;
}

// Whether the data fails to parse, with one error line in the log.
::testing::AssertionResult failsCleanly(const QByteArray& data)
{
    // The capture is set up before the parse so that it sees what the parse logs. Exactly one line
    // is required: a silent refusal fails this check just as a second message does.
    LogCapture log;
    const auto root = EXRESTResponse(data).parseData();
    if (root)
        return ::testing::AssertionFailure()
            << "parsed into <" << root->name().toStdString() << ">";
    const QStringList lines = log.lines();
    if (lines.size() != 1
        || !lines.at(0).startsWith(QStringLiteral("ERROR: Could not parse XML: ")))
        return ::testing::AssertionFailure() << "logged " << lines.join('|').toStdString();
    return ::testing::AssertionSuccess();
}

QByteArray nested(int depth)
{
    // nested(2) gives <a><a>x</a></a>. The depth is therefore also the number of elements, and the
    // text stands in the innermost one.
    return QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth);
}

// The whole tree as text: names, attributes, whether there is text and which.
QString described(const EXRESTNode* node)
{
    // A refused document has no root, so two readings that both refuse compare as equal text. An
    // accepted one such as <a b="1">x</a> becomes "a b=1{x}[]".
    if (!node)
        return QStringLiteral("<refused>");
    QString text = node->name();
    // The attributes are walked in the order of the map's keys, so the order in which the document
    // wrote them plays no part in the comparison.
    for (auto it = node->attributes().cbegin(); it != node->attributes().cend(); ++it)
        text += QStringLiteral(" %1=%2").arg(it.key(), it.value());
    // QString's == treats null and empty as equal, so the difference has to be spelled out: {null}
    // for no text at all, {} for empty text.
    text += node->content().isNull() ? QStringLiteral("{null}")
                                     : QStringLiteral("{%1}").arg(node->content());
    text += u'[';
    for (const auto& child : node->subNodes())
        text += described(child.get());
    return text + u']';
}

// Documents the plain-form reading must end as the XML reader decides: every form the sync
// messages take, and what is merely unusual or malformed around them.
const std::vector<QByteArray>& unusualDocuments()
{
    // Some literals are split, as in "K\xc3\xbc" "che", because a hex escape takes in every hex
    // digit after it and the c of che is one. Documents with a NUL byte need an explicit length:
    // <a>, the NUL and </a> make 8 bytes. The list is static, so the two tests that use it share
    // one copy.
    static const std::vector<QByteArray> documents = {
        "<a>x</a>", "<a/>", "<a />", "<a></a>", "<a> </a>", "<a></a >",
        "<r>\n <a>1</a>\n <b/>\n</r>", "<r><a>1</a><a>2</a><a/></r>",
        "<a>x &lt; y &amp;&gt;&quot;&apos;</a>", "<a>&lt;</a>", "<a>]</a>", "<a>]]</a>",
        "<a>]]></a>", "<a>a>b</a>", "<a><![CDATA[<&>]]></a>", "<a><![CDATA[]]></a>",
        "<a>x<![CDATA[y]]>z</a>", "<a><![CDATA[x]]]></a>", "<![CDATA[x]]><a/>",
        "<a/><![CDATA[x]]>", "<a><![CDATA[x</a>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "<?xml version=\"1.0\"?>\n<a/>\n",
        "<?xml version='1.0'?><a/>", "<?xml version=\"1.1\"?><a/>",
        " <?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", "<xmlfoo/>", "<XMLa/>",
        "<a.b-c_d/>", "<_a/>", "<-a/>", "<.a/>", "<a:b/>", "<A1>t</A1>", "<a></A>",
        "<a></ a>", "< a/>", "<a/ >", "<a>x</a>\n", "<a>x</a>\n<!-- c -->", "<a>x</a>y",
        "<a/><b/>", "<a><!-- c -->x</a>", "<a><?pi x?></a>", "<a", "<a>", "</a>", "<a></b>",
        "<a><b></a></b>", "<a b=\"1\">x</a>", "<a\tb='1'/>", "<a>\t\n</a>", "<a>x\ry</a>",
        "<a>x\r\ny</a>", "<a>\x7f</a>", "<a>\x01</a>", "<a>\xc2\x85</a>",
        "<a>K\xc3\xbc" "che</a>", "<a>\xef\xbf\xbe</a>", "<a>\xef\xbf\xbf</a>",
        "<a>\xef\xbf\xbd</a>", "<a>\xef\xb7\x90</a>", "<a>\xf0\x9f\x98\x80</a>",
        "<a>\xf4\x8f\xbf\xbf</a>", "<a>\xf0\x9f\xbf\xbe</a>", "<a>\xed\xa0\x80</a>",
        "<a>\xc0\xaf</a>", "<a>\xe0\x80\xaf</a>", "<a>\xe2\x82</a>", "<a>\xe2\x82x</a>",
        "<a>\xf4\x90\x80\x80</a>", "<a>\xff</a>", "<a>\xef\xbb\xbf</a>", "<a>\xef\xbb\xbfx</a>",
        "<a><![CDATA[\xef\xbb\xbf]]></a>", "\xef\xbb\xbf<a/>",
        "<a>x</a>\xc2\xa0", "<a>&#65;</a>", "<a>&#x41;</a>", "<a>&#0;</a>", "<a>&amp</a>",
        "<a>&unknown;</a>", "<a>&;</a>", "<a>&</a>", "<\xc3\xa4/>", "<a>x\xc3</a>",
        QByteArray("<a>\0</a>", 8), QByteArray("<a/>\0", 5), "<a><![CDATA[\r]]></a>",
        "<a><![CDATA[\x01]]></a>", "<a><![CDATA[K\xc3\xbc" "che]]></a>",
        "<a><![CDATA[\xef\xbf\xbe]]></a>", "<a><b>1</b>text<c>2</c>more</a>",
    };
    return documents;
}

// An element of either kind as text: name, text, every typed reading of it, and its children.
QString describedWithValues(const EXRESTElement& element)
{
    // An element wrapped around a missing tree and the root of a refused body both end here, so a
    // refusal reads the same whichever way the document went.
    if (element.isNull())
        return QStringLiteral("<refused>");
    // The text as it stands and its string reading are kept apart, since the reading trims white
    // space. For both, null is written out, which a plain comparison of strings would not tell
    // from empty.
    const QString content = element.content();
    const QString value = element.stringValueFromContent();
    // The first arg call fills %1 to %3 in one pass, so a marker inside the name is not replaced
    // by the content or the value. An invalid date adds nothing after the t.
    QString text = QStringLiteral("%1{%2|%3} i%4 b%5 d%6 t%7 c%8 y%9 @%10")
                       .arg(element.name(),
                            content.isNull() ? QStringLiteral("null") : content,
                            value.isNull() ? QStringLiteral("null") : value)
                       .arg(element.integerValueFromContent())
                       .arg(element.bitPatternValueFromContent())
                       .arg(element.doubleValueFromContent())
                       .arg(element.dateValueFromContent().toString(Qt::ISODateWithMs))
                       .arg(element.rgbColorValueFromContent())
                       .arg(element.booleanValueFromContent())
                       .arg(element.idAttribute());
    text += u'[';
    // The children are reached through forEachChild, which works for table and tree elements
    // alike, so this one function describes both.
    element.forEachChild([&](const EXRESTElement& child) { text += describedWithValues(child); });
    return text + u']';
}

} // namespace

TEST(RESTParse, CloudReplyBecomesATreeWithAttributesAndText)
{
    const auto root = parseXML("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                               "<rsp stat=\"ok\">\n  <ids>\n    <id>12</id>\n    <id>15</id>\n"
                               "  </ids>\n</rsp>\n");
    // ASSERT ends the test here, where EXPECT would go on and dereference a null root in the lines
    // below.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "rsp");
    EXPECT_EQ(root->attributes(), (QMap<QString, QString> { { "stat", "ok" } }));
    ASSERT_EQ(root->subNodes().size(), 1u);
    const EXRESTNode& ids = *root->subNodes()[0];
    EXPECT_EQ(names(ids), QStringList({ "id", "id" }));
    EXPECT_TRUE(ids.attributes().isEmpty());
    // White space between elements belongs to the enclosing element only.
    EXPECT_EQ(root->content(), "\n  \n");
    // A line break and four spaces stand before each of the two ids, and a line break and two
    // spaces before </ids>. The digits belong to the id elements and do not show up here, and the
    // integer list below is not disturbed by the white space.
    EXPECT_EQ(ids.content(), "\n    \n    \n  ");
    EXPECT_EQ(ids.subNodes()[0]->content(), "12");
    EXPECT_EQ(ids.integerArrayFromSubNodes(), (std::vector<int64_t> { 12, 15 }));
}

TEST(RESTParse, TextCDATAAndEntitiesJoinInDocumentOrder)
{
    const auto root = parseXML("<n>a &amp; b<![CDATA[ <c> ]]>&lt;&#233;&#x1F600;<x/>tail<!-- no -->"
                               "<?pi ignored?></n>");
    ASSERT_NE(root, nullptr);
    // The pieces in order: "a & b" from text and entity, " <c> " from the CDATA section, then the
    // three references, then "tail" from behind the child. The child does not split the text, so
    // its place within the text is lost; the comment and the processing instruction add nothing.
    EXPECT_EQ(root->content(), QStringLiteral("a & b <c> <é😀tail"));
    EXPECT_EQ(names(*root), QStringList({ "x" }));
    EXPECT_TRUE(root->subNodes()[0]->content().isNull());
}

TEST(RESTParse, NamesAreTakenAsWrittenWithoutNamespaces)
{
    // Only the prefix a is declared. A reader that resolved namespaces would refuse c and e, so
    // the document parses only because prefixes are treated as part of the name. For the same
    // reason xmlns:a stays in the map as an ordinary attribute.
    const auto root = parseXML("<a:b xmlns:a=\"urn:x\" c:d=\"1\"><e:f/></a:b>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "a:b");
    EXPECT_EQ(root->attributes().value("c:d"), "1");
    EXPECT_EQ(root->attributes().value("xmlns:a"), "urn:x");
    EXPECT_EQ(names(*root), QStringList({ "e:f" }));
}

TEST(RESTParse, LookupsFindChildrenByNameAndPlace)
{
    const auto root = parseXML("<listResponse><a>1</a><b>2</b><a>3</a><c/><a>4</a></listResponse>");
    ASSERT_NE(root, nullptr);
    // The caller passes the name of the request, and the check expects "Response" behind it:
    // "list" matches listResponse, while "listResponse" would need listResponseResponse.
    EXPECT_TRUE(EXRESTNode::responseNodeIsValid(root.get(), QStringLiteral("list")));
    EXPECT_FALSE(EXRESTNode::responseNodeIsValid(root.get(), QStringLiteral("listResponse")));
    EXPECT_TRUE(EXRESTNode::responseNodeIsValidAndNotEmpty(root.get(), QStringLiteral("list")));
    const auto empty = parseXML("<cancelSyncingResponse/>");
    EXPECT_TRUE(EXRESTNode::responseNodeIsValid(empty.get(), QStringLiteral("cancelSyncing")));
    EXPECT_FALSE(
        EXRESTNode::responseNodeIsValidAndNotEmpty(empty.get(), QStringLiteral("cancelSyncing")));

    const EXRESTNode* first = EXRESTNode::validSubNode(root.get(), QStringLiteral("a"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->integerValueFromContent(), 1);
    EXPECT_EQ(EXRESTNode::validSubNode(root.get(), QStringLiteral("z")), nullptr);
    // The index counts all children, not just those with the given name: a, b, a, c, a are 0 to 4.
    // So 2 finds the second a, 1 is refused because b stands there, and 5 and -1 lie outside the
    // list.
    EXPECT_EQ(EXRESTNode::validSubNode(root.get(), 2, QStringLiteral("a"))->content(), "3");
    EXPECT_EQ(EXRESTNode::validSubNode(root.get(), 1, QStringLiteral("a")), nullptr);
    EXPECT_EQ(EXRESTNode::validSubNode(root.get(), 5, QStringLiteral("a")), nullptr);
    EXPECT_EQ(EXRESTNode::validSubNode(root.get(), -1, QStringLiteral("a")), nullptr);

    QStringList walked;
    qsizetype index = 0;
    // The call leaves the index on the child it found, so the loop has to step past it or it would
    // get the same child for ever. The walk stops at 0, 2 and 4, skipping b and c. When nothing
    // more is found the index is 5, the number of children.
    while (const EXRESTNode* a
        = EXRESTNode::nextValidSubNode(root.get(), &index, QStringLiteral("a"))) {
        walked.append(a->content() + QLatin1Char('@') + QString::number(index));
        ++index;
    }
    EXPECT_EQ(walked, QStringList({ "1@0", "3@2", "4@4" }));
    EXPECT_EQ(index, 5);
    index = 0;
    // The tree does have an a at 0; the answer is null only because there is no index to search
    // from.
    EXPECT_EQ(EXRESTNode::nextValidSubNode(root.get(), nullptr, QStringLiteral("a")), nullptr);

    // The name index follows children added later.
    auto extra = std::make_unique<EXRESTNode>();
    // A lookup of z has already failed above. Whatever the node remembers from that search must
    // not hide the child added now.
    extra->setName(QStringLiteral("z"));
    // The const of root covers the pointer and not the node, so the tree can still be changed
    // through this reference.
    EXRESTNode& mutableRoot = *root;
    mutableRoot.addSubNode(std::move(extra));
    EXPECT_NE(EXRESTNode::validSubNode(root.get(), QStringLiteral("z")), nullptr);

    // A missing node answers nothing anywhere.
    EXPECT_FALSE(EXRESTNode::responseNodeIsValid(nullptr, QStringLiteral("list")));
    EXPECT_FALSE(EXRESTNode::responseNodeIsValidAndNotEmpty(nullptr, QStringLiteral("list")));
    EXPECT_EQ(EXRESTNode::validSubNode(nullptr, QStringLiteral("a")), nullptr);
    EXPECT_EQ(EXRESTNode::validSubNode(nullptr, 0, QStringLiteral("a")), nullptr);
    EXPECT_EQ(EXRESTNode::nextValidSubNode(nullptr, &index, QStringLiteral("a")), nullptr);
}

TEST(RESTParse, ListsOfValuesAndRowsReadEveryChild)
{
    const auto root = parseXML(
        "<r><ints><int>1</int><x>-2</x><int>junk</int></ints>"
        "<strings><s> a </s><s/><s><![CDATA[b]]></s></strings>"
        "<rows><row><int>12</int><int>1</int></row><row><int>15</int></row><row/></rows></r>");
    ASSERT_NE(root, nullptr);
    // The children's names are ignored, so x counts too. Text that is no number becomes 0 instead
    // of being left out, which keeps each value at the index of its child.
    EXPECT_EQ(
        EXRESTNode::validSubNode(root.get(), QStringLiteral("ints"))->integerArrayFromSubNodes(),
        (std::vector<int64_t> { 1, -2, 0 }));
    const QStringList strings = EXRESTNode::validSubNode(root.get(), QStringLiteral("strings"))
                                    ->stringArrayFromSubNodes();
    ASSERT_EQ(strings.size(), 3);
    EXPECT_EQ(strings[0], "a");
    EXPECT_TRUE(strings[1].isNull()); // a child without text keeps its place
    EXPECT_EQ(strings[2], "b");

    const EXResultSet rows = EXRESTNode::validSubNode(root.get(), QStringLiteral("rows"))
                                 ->integerResultSetFromSubNodes();
    // Each child is one row with its own width: two columns, one and none. An empty row counts as
    // a row.
    ASSERT_EQ(rows.countRows(), 3);
    EXPECT_EQ(rows.rowAtIndex(0)->columns(), 2);
    EXPECT_EQ(rows.rowAtIndex(0)->objectForColumn(0), QVariant::fromValue<qint64>(12));
    EXPECT_EQ(rows.rowAtIndex(0)->objectForColumn(1), QVariant::fromValue<qint64>(1));
    EXPECT_EQ(rows.rowAtIndex(1)->columns(), 1);
    EXPECT_EQ(rows.rowAtIndex(2)->columns(), 0);
    EXPECT_EQ(rows.arrayFromColumn(0).at(1).toLongLong(), 15);
}

TEST(RESTParse, ThePlainFormReadDirectlyGivesWhatTheXMLReaderGives)
{
    // Each document is read both ways: the same acceptance and the same tree. The plain form is
    // read straight from the bytes; whatever is unusual in it must end as the XML reader decides.
    const std::vector<QByteArray>& documents = unusualDocuments();
    // Many of these documents are refused and log an error. Only acceptance and tree are compared
    // here, not those lines.
    LogCapture log;
    const EXRESTResponseHandler::Limits limits{1 << 20, 64, 1000, 8, 100};
    for (const QByteArray& document : documents) {
        // New handlers for each document, so that nothing left from one parse can influence the
        // next.
        EXRESTResponseHandler direct(limits);
        EXRESTResponseHandler reader(limits);
        EXPECT_EQ(direct.parse(document), reader.parseWithXmlReaderOnly(document))
            << document.toStdString();
        EXPECT_EQ(described(direct.rootNode()), described(reader.rootNode()))
            << document.toStdString();
    }
    // At a limit both refuse, and just below it both read the same tree.
    const EXRESTResponseHandler::Limits small{1 << 20, 3, 5, 8, 100};
    // In these limits the 3 is the depth and the 5 the number of elements. nested(3) just fits and
    // nested(4) does not; a root with four children makes five elements and fits, one with five
    // makes six and does not. This loop checks only that the two readings agree.
    for (const QByteArray& document :
         {nested(3), nested(4), QByteArray("<r><a/><a/><a/><a/></r>"),
          QByteArray("<r><a/><a/><a/><a/><a/></r>")}) {
        EXRESTResponseHandler direct(small);
        EXRESTResponseHandler reader(small);
        EXPECT_EQ(direct.parse(document), reader.parseWithXmlReaderOnly(document))
            << document.toStdString();
        EXPECT_EQ(described(direct.rootNode()), described(reader.rootNode()))
            << document.toStdString();
    }
}

TEST(RESTParse, TheFlatTableReadsWhatTheTreeReads)
{
    // Each body is read into the table where the plain form allows and into the tree: the same
    // acceptance, elements, texts and values. `table` says which way readBody went.
    const struct {
        // The bodies marked false hold what the table leaves to the XML reader: a carriage return,
        // an attribute, a comment, a numeric reference, a missing end tag, or nothing at all. The
        // first four still become trees; the last two are refused both ways. Among the numbers,
        // 4294967297 is 2^32 + 1, so a reading that cut it to 32 bits in one way only would show
        // up.
        QByteArray body;
        bool table;
    } cases[] = {
        {"<r><n>42</n><n> -1,234.9 </n><n>99999999999</n><n>4294967297</n><n>x</n><n/></r>",
         true},
        {"<r><n>0.5e3</n><n>-0.0</n><n>1.</n><n>.5</n><n>nan</n><n>inf</n></r>", true},
        {"<r><d>2026-12-15T03:00:00.000Z</d><d> 2026-12-15T03:00:00Z </d>"
         "<d>2026-02-30T00:00:00.000Z</d><d></d><d>tomorrow</d></r>",
         true},
        {"<r><c>#a0B1c2</c><c>a0b1c2</c><c>red</c><b>true</b><b>YES</b><b>1</b><b>no</b></r>",
         true},
        {"<r><s>a &amp; b &lt;c&gt; &quot;&apos;</s></r>", true},
        {"<r><s><![CDATA[ <x> & y ]]></s><s><![CDATA[K\xc3\xbc" "che]]></s></r>", true},
        {"<r><s>K\xc3\xbc" "che \xf0\x9f\x98\x80</s></r>", true},
        {"<r><s>a<![CDATA[b]]>c&amp;<![CDATA[\xc3\xa4]]> d </s></r>", true},
        {"<r>\n  <s>\t x \n</s>\n  <t> 7 </t>\n</r>", true},
        {"<r><s/><s></s><s> </s><s>\t\n</s></r>", true},
        {"<task><name>a</name><name>b</name><zzz>1</zzz><masterId>3</masterId></task>", true},
        {QByteArray("<r><s>") + QByteArray(200, 'x') + " 12</s><n>" + QByteArray(80, ' ')
             + "5" + QByteArray(80, ' ') + "</n></r>",
         true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><a><b><c>1</c></b></a><d>2</d></r>\n",
         true},
        {"<r><s>a\r\nb</s></r>", false},
        {"<r id=\"5\"><s>1</s></r>", false},
        {"<r><!-- c --><s>1</s></r>", false},
        {"<r><s>&#65;</s></r>", false},
        {"<r><s>1</s>", false},
        {"", false},
    };
    LogCapture log;
    for (const auto& c : cases) {
        const EXRESTResponse response(c.body);
        // The tree is kept in a variable because the element built from it below holds only a raw
        // pointer and does not own the nodes. A null pointer is allowed there and stands for a
        // refused body.
        const auto tree = response.parseData();
        const EXRESTBody body = response.readBody();
        EXPECT_EQ(body.isTable(), c.table) << c.body.toStdString();
        EXPECT_EQ(describedWithValues(body.root()), describedWithValues(EXRESTElement(tree.get())))
            << c.body.toStdString();
    }
    // For these documents it does not matter which way readBody went; only the outcome must be the
    // same.
    for (const QByteArray& document : unusualDocuments()) {
        const EXRESTResponse response(document);
        const auto tree = response.parseData();
        EXPECT_EQ(describedWithValues(response.readBody().root()),
                  describedWithValues(EXRESTElement(tree.get())))
            << document.toStdString();
    }
}

TEST(RESTParse, ObjectsReadFromTheTableEqualThoseReadFromTheTree)
{
    TestTask task;
    const TestTask blank;
    task.created = QDateTime(QDate(2026, 12, 15), QTime(3, 4, 5, 678), Qt::UTC);
    task.due = task.created.addDays(2);
    task.masterId = 77;
    // Markup characters, quotes, a CDATA end and a non-ASCII letter must all survive writing and
    // reading.
    task.name = QStringLiteral("Pay <rent> & \"fees\" ]]> K\u00fcche");
    task.notes = QStringLiteral("  two\nlines  ");
    task.priority = -3;
    // The largest signed 32-bit value, at the edge of what such a field can hold.
    task.projectRef = 2147483647;
    task.flagged = true;
    EXRESTAdaptor adaptor;
    EXRESTResponse list;
    // The list takes pointers, so task and blank have to live until it is written. The blank one
    // sends unset fields through both readings as well.
    list.appendArrayElementObjectValues(
        QStringLiteral("tasks"), std::vector<const TestTask*>{&task, &blank}, adaptor);

    const EXRESTBody body = list.readBody();
    ASSERT_TRUE(body.isTable());
    const auto tree = list.parseData();
    const auto fromTable = body.root().objectArrayOfClass<TestTask>(adaptor);
    const auto fromTree = EXRESTElement(tree.get()).objectArrayOfClass<TestTask>(adaptor);
    ASSERT_TRUE(fromTable && fromTree);
    ASSERT_EQ(fromTable->size(), 2u);
    ASSERT_EQ(fromTree->size(), 2u);
    // Writing both objects out again compares every written field without naming each. A mistake
    // common to both readings would pass this loop, which is why the fields below are compared
    // with the original.
    for (size_t i = 0; i < 2; ++i) {
        EXRESTContent a;
        EXRESTContent b;
        adaptor.writeObject(*(*fromTable)[i], a);
        adaptor.writeObject(*(*fromTree)[i], b);
        EXPECT_EQ(a.content(), b.content());
    }
    EXPECT_EQ((*fromTable)[0]->name, task.name);
    // The notes were written with two spaces at either end; reading trims those but keeps the line
    // break inside.
    EXPECT_EQ((*fromTable)[0]->notes, QStringLiteral("two\nlines"));
    EXPECT_EQ((*fromTable)[0]->due, task.due);
    EXPECT_EQ((*fromTable)[0]->projectRef, task.projectRef);
    EXPECT_TRUE((*fromTable)[0]->flagged);

    // A missing field fails the object, and with it the list, both ways.
    QByteArray partial = list.data();
    // The first task is flagged true, so the replacement hits only the second object. One
    // incomplete object is enough to lose the whole list, the intact first one included.
    partial.replace("<flagged>false</flagged>", "");
    const EXRESTResponse cut(partial);
    EXPECT_FALSE(cut.readBody().root().objectArrayOfClass<TestTask>(adaptor));
    // The temporary tree lives until the end of this full expression, so the raw pointer stays
    // valid throughout the read.
    EXPECT_FALSE(EXRESTElement(cut.parseData().get()).objectArrayOfClass<TestTask>(adaptor));
}

// Reads the fields named by `keys` in that order, as strings; "-" for a missing one.
struct FieldReader : EXRESTSerializable {
    // Has to be filled before the object is read, and may name a field more than once.
    QStringList keys;
    QStringList values;
    // Left empty because this type is only ever read here.
    void writeWithAdaptor(EXRESTAdaptor&) const override { }
    bool readWithAdaptor(EXRESTAdaptor& a) override
    {
        if (!a.objectValidForName(QStringLiteral("o")))
            return false;
        // as_const keeps the loop from detaching the shared string list, which would copy it.
        for (const QString& key : std::as_const(keys)) {
            bool valid = false;
            // The flag, not the value, tells a missing field from an empty one. A missing field
            // adds "-" and the reading goes on, so that here, unlike with TestTask, the object is
            // still accepted.
            const QString value = a.stringValid(valid, key);
            values << (valid ? value : QStringLiteral("-"));
        }
        return true;
    }
};

TEST(RESTParse, FieldsAreFoundWhereverAndHoweverOftenTheyStand)
{
    // Each field read answers the FIRST child of its name, whatever order the fields were
    // written in, whatever stands between them, and however the object before was written.
    QString manyNames; // more distinct names than the quick look-up marks
    // The names n0 to n69 stand in front of a, b and c in the first object of the last case, so
    // those three are met only after seventy others.
    for (int i = 0; i < 70; ++i)
        manyNames += QStringLiteral("<n%1/>").arg(i);
    const struct {
        const char* name;
        QString body; // the objects "o" of a list
        // With keys a, b, c the body b=0, a=1, b=2, c=3 must give "1|0|3": a search that merely
        // went on from a would answer 2, but the first b stands before it. Where a is asked for
        // twice, the second answer is again the first a and not the next one.
        QStringList keys;
        QStringList expected; // per object, its values joined by "|"
    } cases[] = {
        {"in order", "<o><a>1</a><b>2</b><c>3</c></o>", {"a", "b", "c"}, {"1|2|3"}},
        {"reordered", "<o><c>3</c><a>1</a><b>2</b></o>", {"a", "b", "c"}, {"1|2|3"}},
        {"a field twice", "<o><a>1</a><a>9</a><b>2</b><c>3</c></o>", {"a", "b", "c"}, {"1|2|3"}},
        {"read twice, written twice", "<o><a>1</a><b>2</b><a>7</a><c>3</c></o>",
         {"a", "b", "a", "c"}, {"1|2|1|3"}},
        {"the first of a name further on", "<o><b>0</b><a>1</a><b>2</b><c>3</c></o>",
         {"a", "b", "c"}, {"1|0|3"}},
        {"unknown fields between", "<o><x>0</x><a>1</a><y/><b>2</b><z>5</z><c>3</c></o>",
         {"a", "b", "c"}, {"1|2|3"}},
        {"a missing field", "<o><a>1</a><c>3</c></o>", {"a", "b", "c"}, {"1|-|3"}},
        {"objects written differently",
         "<o><a>1</a><b>2</b><c>3</c></o><o><c>6</c><b>5</b><a>4</a></o><o><a>7</a><b>8</b>"
         "<c>9</c></o>",
         {"a", "b", "c"}, {"1|2|3", "4|5|6", "7|8|9"}},
        {"names past the quick look-up", "<o>" + manyNames + "<a>1</a><b>2</b><c>3</c></o><o><a>4"
         "</a><b>5</b><a>6</a><c>7</c></o>", {"a", "b", "a", "c"}, {"1|2|1|3", "4|5|4|7"}},
    };
    // One adaptor serves all cases and both readings, so anything it remembers about the layout of
    // one object has to hold up against the next.
    EXRESTAdaptor adaptor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EXRESTResponse list(("<list>" + c.body + "</list>").toUtf8());
        // The objects need their keys before they are read, so the list gets this function to make
        // them instead of default-constructing them.
        const auto make = [&] {
            auto reader = std::make_shared<FieldReader>();
            reader->keys = c.keys;
            return reader;
        };
        const EXRESTBody body = list.readBody();
        ASSERT_TRUE(body.isTable());
        const auto tree = list.parseData();
        const auto fromTable = body.root().objectArrayOfClass<FieldReader>(make, adaptor);
        const auto fromTree = EXRESTElement(tree.get()).objectArrayOfClass<FieldReader>(make, adaptor);
        ASSERT_TRUE(fromTable && fromTree);
        QStringList tableValues, treeValues;
        for (const auto& object : *fromTable)
            tableValues << object->values.join(QLatin1Char('|'));
        for (const auto& object : *fromTree)
            treeValues << object->values.join(QLatin1Char('|'));
        // Each reading is held against the expected values, not just against the other, so a
        // mistake they share is found as well.
        EXPECT_EQ(tableValues, c.expected);
        EXPECT_EQ(treeValues, c.expected);
    }
}

TEST(RESTParse, TheTableKeepsTheTreesLimits)
{
    // The same depth and element limits: at the limit read, one past it refused; a refused body
    // goes to the XML reader, which logs the refusal with its place.
    EXRESTTable table;
    EXPECT_TRUE(table.read(nested(3), 3, 5));
    EXPECT_FALSE(table.read(nested(4), 3, 5));
    // The read before succeeded with three elements. A refused one leaves none behind, neither
    // those nor the part read up to the limit.
    EXPECT_EQ(table.count(), 0u);
    EXPECT_TRUE(table.read("<r><a/><a/><a/><a/></r>", 3, 5));
    // The count includes the root, which is element 0 and has the other four as its children.
    EXPECT_EQ(table.count(), 5u);
    EXPECT_EQ(table.childCount(0), 4u);
    EXPECT_FALSE(table.read("<r><a/><a/><a/><a/><a/></r>", 3, 5));

    EXPECT_TRUE(EXRESTResponse(nested(EXRESTResponse::kMaximumDepth)).readBody().isTable());
    for (const QByteArray& refused :
         {nested(EXRESTResponse::kMaximumDepth + 1),
          "<r>" + QByteArray("<a/>").repeated(EXRESTResponse::kMaximumNodes) + "</r>"}) {
        LogCapture log;
        EXPECT_TRUE(EXRESTResponse(refused).readBody().isNull());
        // Although two readers look at the body there is only one line: the table refuses
        // silently, and just the XML reader reports.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().at(0).startsWith(QStringLiteral("ERROR: Could not parse XML: ")));
        EXPECT_TRUE(log.lines().at(0).contains(QStringLiteral("line ")));
    }
    // The root counts as an element, so one child fewer than the limit fills it exactly. With as
    // many children as the limit, as above, the body is one element too large.
    const QByteArray most = "<r>" + QByteArray("<a/>").repeated(EXRESTResponse::kMaximumNodes - 1)
        + "</r>";
    const EXRESTBody body = EXRESTResponse(most).readBody();
    ASSERT_TRUE(body.isTable());
    EXPECT_EQ(body.root().childCount(), EXRESTResponse::kMaximumNodes - 1);
}

TEST(RESTParse, MalformedAndTruncatedDocumentsFail)
{
    const char* const documents[] = {
        "",
        " \n ",
        "plain text",
        "<a>",
        "<a><b></a>",
        "<a></b>",
        "<a>x</a><b/>",
        "<a>x</a>trailing",
        "<a b='1' b='2'/>",
        "<a b=1/>",
        "<a>&foo;</a>",
        "<a>&#1;</a>",
        "<a>\x01</a>",
        "<a>\xff\xfe</a>",
        "<a><![CDATA[cut",
        "<rsp stat=\"ok\"><ids><id>12</id><id>1",
        "<?xml version=\"1.0\"?>",
        "<!-- only a comment -->",
        "<1a/>",
    };
    for (const char* document : documents)
        EXPECT_TRUE(failsCleanly(QByteArray(document))) << document;
    // This one cannot stand in the array: made from a plain C string it would end at the NUL and
    // test only "<a>", which fails for another reason. The length of 8 keeps the NUL in.
    EXPECT_TRUE(failsCleanly(QByteArray("<a>\0</a>", 8)));
}

TEST(RESTParse, DocumentTypesAndEntitiesAreRefused)
{
    // Exponential entity expansion, external entities and a harmless-looking internal subset
    // all fail before any entity is resolved.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    // Each round defines an entity as ten references to the one before: lol1 is ten times lol,
    // lol2 ten times lol1. Fully expanded, lol9 would be 10^9 copies of three letters, some three
    // billion characters from a very short document.
    for (int i = 1; i <= 9; ++i)
        laughs += QStringLiteral("<!ENTITY lol%1 \"%2\">")
                      .arg(i)
                      .arg(QStringLiteral("&lol%1;")
                               .arg(i == 1 ? QString() : QString::number(i - 1))
                               .repeated(10))
                      .toUtf8();
    laughs += "]><lolz>&lol9;</lolz>";
    EXPECT_TRUE(failsCleanly(laughs));
    EXPECT_TRUE(failsCleanly("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"));
    EXPECT_TRUE(failsCleanly("<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/r.dtd\"><r/>"));
    EXPECT_TRUE(failsCleanly("<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;</r>"));
    // There is no entity and no external reference here, so it is the document type itself that is
    // refused, whatever it contains.
    EXPECT_TRUE(failsCleanly("<!DOCTYPE r><r/>"));
}

TEST(RESTParse, NestingBeyondTheLimitFails)
{
    const auto deepest = parseXML(nested(EXRESTResponse::kMaximumDepth));
    ASSERT_NE(deepest, nullptr);
    EXPECT_TRUE(failsCleanly(nested(EXRESTResponse::kMaximumDepth + 1)));
    // Far beyond the limit the outcome must still be one logged refusal and not an exhausted
    // stack.
    EXPECT_TRUE(failsCleanly(nested(100000)));
}

TEST(RESTParse, SizeAndElementCountAreBounded)
{
    // Large but legitimate: 100,000 ids and a megabyte of notes.
    QByteArray ids = "<ids>" + QByteArray("<int>123456</int>").repeated(100000) + "</ids>";
    const auto list = parseXML(ids);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->subNodes().size(), 100000u);
    EXPECT_EQ(list->subNodes()[99999]->integerValueFromContent(), 123456);
    const QByteArray notes(1024 * 1024, 'n');
    const auto note = parseXML("<notes><![CDATA[" + notes + "]]></notes>");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->stringValueFromContent().size(), notes.size());

    EXPECT_TRUE(
        failsCleanly("<r>" + QByteArray("<a/>").repeated(EXRESTResponse::kMaximumNodes) + "</r>"));
    QByteArray huge = "<r><![CDATA[";
    // At this point huge holds 12 bytes and the closing part will add 7, so the filling brings the
    // document to exactly the maximum size.
    huge += QByteArray(EXRESTResponse::kMaximumDataSize - huge.size() - 7, 'h');
    huge += "]]></r>";
    ASSERT_EQ(huge.size(), EXRESTResponse::kMaximumDataSize);
    // White space after the root is legal XML, so the size is the only reason left for refusing
    // this.
    EXPECT_TRUE(failsCleanly(huge + " ")); // one byte past the limit
    EXPECT_NE(parseXML(huge), nullptr);
}

TEST(RESTParse, ElementsWithVeryManyAttributesAreRefusedBeforeTheParse)
{
    // Each value contains a > inside its quotes, which is legal and must not be taken for the end
    // of the tag, or the attributes behind it would go uncounted. The last document below also
    // puts look-alike tags with quotes into CDATA, a comment and a processing instruction; the
    // count has to pass over these and still find the real tag.
    const auto attributes = [](int count) {
        QByteArray tag = "<r";
        for (int i = 0; i < count; ++i)
            tag += " a" + QByteArray::number(i) + "='>='";
        return tag + "/>";
    };
    const auto most = parseXML(attributes(EXRESTResponse::kMaximumAttributes));
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(most->attributes().size(), EXRESTResponse::kMaximumAttributes);
    EXPECT_EQ(most->attributes().value("a7"), ">=");
    EXPECT_TRUE(failsCleanly(attributes(EXRESTResponse::kMaximumAttributes + 1)));
    // The XML reader compares each attribute with every earlier one: this many would take it
    // minutes.
    EXPECT_TRUE(failsCleanly(
        "<x><![CDATA[<y a='1'>]]><!-- <z b='2'> --><?p c='3'?>" + attributes(300000) + "</x>"));
}

TEST(RESTParse, TheAttributesOfAllElementsTogetherAreBounded)
{
    // Each element within its own limit, but together more than a tree may hold: a reply of
    // such elements would cost many times its size in memory.
    const EXRESTResponseHandler::Limits limits{1024, 8, 100, 4, 10};
    // The last two limits are 4 attributes for one element and 10 for the whole document. The root
    // built here has none, so the total is simply count times attributes.
    const auto elements = [](int count, int attributes) {
        QByteArray element = "<e";
        for (int i = 0; i < attributes; ++i)
            element += " a" + QByteArray::number(i) + "=''";
        return "<r>" + (element + "/>").repeated(count) + "</r>";
    };
    struct Case {
        int elements, attributes;
        bool parses;
    };
    // 5 x 2 makes 10 and just fits. 3 x 4 makes 12, too many although each element stays at its
    // own limit of 4, and 11 x 1 is one too many.
    for (const Case& c : {Case{5, 2, true}, Case{3, 4, false}, Case{11, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.elements << " x " << c.attributes);
        LogCapture log;
        EXRESTResponseHandler handler(limits);
        EXPECT_EQ(handler.parse(elements(c.elements, c.attributes)), c.parses);
        EXPECT_EQ(log.lines().filter("more than 10 attributes").size(), c.parses ? 0 : 1);
    }
    // The tree builder keeps the count too, whatever the look before the parse let through.
    EXRESTResponseHandler handler(limits);
    // The handler is called directly here, without parse, so only its own running count can
    // refuse. The root adds none, then come 4 and 8, and the third e would make 12.
    ASSERT_TRUE(handler.startElement(u"r", {}));
    const QMap<QString, QString> four{{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}};
    EXPECT_TRUE(handler.startElement(u"e", four));
    EXPECT_TRUE(handler.startElement(u"e", four));
    EXPECT_FALSE(handler.startElement(u"e", four));
}

TEST(RESTParse, OtherDeclaredEncodingsAreDecoded)
{
    // In ISO-8859-1 the single byte \xfc is ü, while in UTF-8 it is not valid at all. The name
    // comes out right only if the declared encoding is followed.
    const auto root = parseXML("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><n>K\xfc"
                               "che</n>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->stringValueFromContent(), QStringLiteral("Küche"));
}
