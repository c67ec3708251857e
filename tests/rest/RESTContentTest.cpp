// The XML that content, responses and requests write: byte for byte.
#include "RESTTestObjects.h"
#include "storage/EXResultSet.h"
#include "rest/EXRESTContent.h"
#include "rest/EXRESTResponse.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Each inner vector becomes one row as wide as its own cell count, so rows may differ in width and
// {} gives a row without cells. The cells go in as qint64 variants, column by column.
EXResultSet rows(const std::vector<std::vector<qint64>>& values)
{
    EXResultSet set;
    for (const auto& cells : values) {
        EXResultRow row(int(cells.size()));
        for (size_t c = 0; c < cells.size(); ++c)
            row.setObject(QVariant::fromValue(cells[c]), int(c));
        set.addRow(row);
    }
    return set;
}

} // namespace

TEST(RESTContent, ValueElementsHaveOneWrittenFormEach)
{
    EXRESTContent content;
    content.appendValueElementStringValue(QStringLiteral("name"), QStringLiteral("Groceries"));
    content.appendValueElementIntegerValue(QStringLiteral("count"), 3);
    content.appendValueElementBooleanValue(QStringLiteral("flagged"), true);
    // An invalid date, an empty string and a null string all keep their element: an open and a
    // close tag with nothing between, neither dropped nor shortened to <due/>. The two strings get
    // no CDATA section either.
    content.appendValueElementDateValue(QStringLiteral("due"), QDateTime());
    content.appendValueElementStringValue(QStringLiteral("notes"), QLatin1String(""));
    content.appendValueElementStringValue(QStringLiteral("tag"), QString());
    content.appendValueElementDateValue(QStringLiteral("at"), utc(2014, 3, 5, 10, 20, 30, 123));
    // A colour is written as # and six lower-case hex digits, padded with zeros: 0xff8800 gives
    // #ff8800, and 0x10 in the next test gives #000010. Doubles carry six decimals, so 0.5 becomes
    // 0.500000.
    content.appendValueElementRGBColorValue(QStringLiteral("color"), 0xff8800);
    content.appendValueElementDoubleValue(QStringLiteral("weight"), 0.5);
    EXPECT_EQ(content.content(),
        "<name><![CDATA[Groceries]]></name><count>3</count><flagged>true</flagged>"
        "<due></due><notes></notes><tag></tag><at>2014-03-05T10:20:30.123Z</at>"
        "<color>#ff8800</color><weight>0.500000</weight>");
}

TEST(RESTContent, ElementsAndBareValues)
{
    EXRESTContent content;
    content.appendStartElement(
        QStringLiteral("rsp"), { { QStringLiteral("stat"), QStringLiteral("ok") } });
    content.appendElement(QStringLiteral("empty"));
    // With no element around them, a null string and an invalid date leave no trace: the expected
    // text runs from <empty/> straight to the CDATA of x, and from false straight to the 2001
    // date.
    content.appendStringValue(QString());
    content.appendStringValue(QStringLiteral("x"));
    content.appendIntegerValue(-4);
    content.appendBooleanValue(false);
    content.appendDateValue(QDateTime());
    content.appendDateValue(utc(2001, 2, 3));
    content.appendRGBColorValue(0x10);
    content.appendDoubleValue(-2);
    // A raw string goes in unescaped, bare ampersand included, so its caller answers for
    // well-formed XML. The other strings here are wrapped in CDATA.
    content.appendRawString(QStringLiteral("<raw>&</raw>"));
    content.appendEndElement(QStringLiteral("rsp"));
    // The attributes are not part of the format.
    EXPECT_EQ(content.content(),
        "<rsp><empty/><![CDATA[x]]>-4false2001-02-03T00:00:00.000Z"
        "#000010-2.000000<raw>&</raw></rsp>");
}

TEST(RESTContent, ArraysAndRowSets)
{
    EXRESTContent content;
    content.appendIntegerArrayItems({ 12, 15 }, QStringLiteral("id"));
    EXPECT_EQ(content.content(), "<id>12</id><id>15</id>");

    EXRESTContent lists;
    // Without an item name the items are called int; the third call shows a name given by the
    // caller. An empty list still writes its pair of tags, so a reader can tell it from a missing
    // list.
    lists.appendArrayElementIntegerValues(QStringLiteral("categoryIds"), { 12, 15 });
    lists.appendArrayElementIntegerValues(QStringLiteral("none"), {});
    lists.appendArrayElementIntegerValues(QStringLiteral("ids"), { -1, 0 }, QStringLiteral("id"));
    // The three rows have two, three and no cells. The last one must still appear as <row></row>,
    // or the rows after such a one would change their place.
    lists.appendResultSetElement(QStringLiteral("sequence"), rows({ { 12, 1 }, { 15, 2, 9 }, {} }));
    lists.appendResultSetElement(QStringLiteral("nothing"), EXResultSet());
    EXPECT_EQ(lists.content(),
        "<categoryIds><int>12</int><int>15</int></categoryIds><none></none>"
        "<ids><id>-1</id><id>0</id></ids>"
        "<sequence><row><int>12</int><int>1</int></row>"
        "<row><int>15</int><int>2</int><int>9</int></row><row></row></sequence>"
        "<nothing></nothing>");
}

TEST(RESTContent, TheWiFiSyncRepliesAsTheyTravel)
{
    // The caller opens and closes the outer element itself. The expected bytes show that a
    // response adds no XML declaration and no line breaks of its own.
    EXRESTResponse version;
    version.appendStartElement(QStringLiteral("negotiateProtocolVersionResponse"));
    version.appendValueElementIntegerValue(QStringLiteral("serverVersion"), 3);
    version.appendEndElement(QStringLiteral("negotiateProtocolVersionResponse"));
    EXPECT_EQ(version.data(),
        "<negotiateProtocolVersionResponse><serverVersion>3</serverVersion>"
        "</negotiateProtocolVersionResponse>");

    EXRESTResponse ids;
    ids.appendStartElement(QStringLiteral("listServerInsertedCategoryIdsResponse"));
    ids.appendArrayElementIntegerValues(QStringLiteral("categoryIds"), { 12, 15 });
    ids.appendEndElement(QStringLiteral("listServerInsertedCategoryIdsResponse"));
    EXPECT_EQ(ids.data(),
        "<listServerInsertedCategoryIdsResponse><categoryIds><int>12</int>"
        "<int>15</int></categoryIds></listServerInsertedCategoryIdsResponse>");

    EXRESTResponse cancel;
    // A reply without payload is one self-closing element, unlike an empty value element, which
    // keeps both of its tags.
    cancel.appendElement(QStringLiteral("cancelSyncingResponse"));
    EXPECT_EQ(cancel.data(), "<cancelSyncingResponse/>");
}

TEST(RESTContent, ResponsesWriteWhatContentWritesAsUTF8)
{
    TestCategory category;
    // The name holds the sequence that ends a CDATA section and a character that takes two UTF-16
    // units but four bytes in UTF-8. Written carelessly, the first would break the document and
    // the second would make the two outputs differ.
    category.name = QStringLiteral("Küche ]]> 😀");
    auto shared = std::make_shared<TestCategory>(category);
    EXRESTAdaptor adaptor;
    // Every writer the two share, in one sequence.
    const std::function<void(EXRESTWriter&)> write = [&](EXRESTWriter& w) {
        // Everything is wrapped in one root element because an XML document may have only one;
        // without it the parse at the end would fail.
        w.appendStartElement(QStringLiteral("r"));
        w.appendStartElement(QStringLiteral("a"), { { QStringLiteral("k"), QStringLiteral("v") } });
        w.appendEndElement(QStringLiteral("a"));
        w.appendElement(QStringLiteral("e"));
        w.appendStringValue(QStringLiteral("Grüße"));
        w.appendIntegerValue(7);
        w.appendBooleanValue(true);
        w.appendDateValue(utc(2014, 3, 5));
        w.appendRGBColorValue(0xabcdef);
        w.appendValueElementStringValue(QStringLiteral("s"), QStringLiteral("東京"));
        w.appendValueElementIntegerValue(QStringLiteral("i"), 1);
        w.appendValueElementBooleanValue(QStringLiteral("b"), false);
        w.appendValueElementDateValue(QStringLiteral("d"), utc(2014, 3, 5));
        w.appendValueElementRGBColorValue(QStringLiteral("c"), 1);
        w.appendIntegerArrayItems({ 1, 2 }, QStringLiteral("id"));
        w.appendArrayElementIntegerValues(QStringLiteral("ids"), { 3 });
        w.appendArrayElementIntegerValues(QStringLiteral("ids"), { 3 }, QStringLiteral("x"));
        w.appendObjectArrayItems(std::vector<std::shared_ptr<TestCategory>> { shared }, adaptor);
        w.appendArrayElementObjectValues(QStringLiteral("categories"),
            std::vector<std::shared_ptr<TestCategory>> { shared }, adaptor);
        w.appendIntegerResultSetItems(rows({ { 1, 2 } }));
        w.appendResultSetElement(QStringLiteral("rows"), rows({ { 3 } }));
        w.appendEndElement(QStringLiteral("r"));
    };
    EXRESTContent content;
    EXRESTResponse response;
    write(content);
    write(response);
    EXPECT_EQ(response.data(), content.content().toUtf8());
    // Two writers could agree on the same broken text, so the result must also parse as one
    // document.
    EXPECT_NE(parseXML(response.data()), nullptr);
}

TEST(RESTContent, ObjectListsSkipWhatCannotWriteItself)
{
    struct Plain {
        // The virtual destructor makes Plain polymorphic. Its static type says nothing about
        // writing, so whether an item can be written has to be found out at run time, which
        // dynamic_cast can do only from a polymorphic type.
        virtual ~Plain() = default;
    };
    struct Both : Plain, TestCategory { };
    auto category = std::make_shared<TestCategory>();
    category->name = QStringLiteral("A");
    auto both = std::make_shared<Both>();
    both->name = QStringLiteral("B");
    const std::vector<std::shared_ptr<Plain>> mixed = { std::make_shared<Plain>(), nullptr, both };
    EXRESTAdaptor adaptor;

    EXRESTContent content;
    // The same call takes raw and shared pointers. Of the five items in the two lists only A and B
    // can be written: the two nulls and the bare Plain are passed over without an empty element,
    // hence the count of 2.
    content.appendObjectArrayItems(std::vector<TestCategory*> { category.get(), nullptr }, adaptor);
    content.appendObjectArrayItems(mixed, adaptor);
    const QString written = content.content();
    EXPECT_EQ(written.count(QStringLiteral("<category>")), 2);
    EXPECT_TRUE(written.contains(QStringLiteral("<name><![CDATA[A]]></name>")));
    EXPECT_TRUE(written.contains(QStringLiteral("<name><![CDATA[B]]></name>")));
}
