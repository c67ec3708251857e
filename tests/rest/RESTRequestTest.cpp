// Requests: method paths, query arguments built and parsed back, and the typed argument readers.
#include "RESTTestObjects.h"
#include "rest/EXRESTArguments.h"
#include "rest/EXRESTContent.h"
#include "rest/EXRESTRequest.h"

#include <gtest/gtest.h>

// Exercises the query side of a request in both directions: typed calls append arguments, the
// joined text is checked, and the same text is parsed back into a lookup with typed readers.
// Requests are either built up from a method path or split out of a received path. Each test makes
// its own request, so none depends on another. Along the way they pin the difference between no
// query, an empty query, a name without a value and an empty value.
TEST(RESTRequest, ArgumentsAreJoinedWithEncodedValuesAndPlainNames)
{
    EXRESTRequest request(QStringLiteral("sync.beginBinding"));
    EXPECT_EQ(request.methodPath(), "sync.beginBinding");
    EXPECT_TRUE(request.queryArguments().isNull());

    // A null name adds nothing at all, so the query stays null, which is how a request without
    // arguments is told from one with an empty query.
    request.addArgumentStringValue(QString(), QStringLiteral("ignored"));
    EXPECT_TRUE(request.queryArguments().isNull());
    request.addArgumentStringValue(QStringLiteral("note"), QStringLiteral("a b&c"));
    EXPECT_EQ(request.queryArguments(), "note=a%20b%26c");
    request.addArgumentIntegerValue(QStringLiteral("count"), -12);
    request.addArgumentBooleanValue(QStringLiteral("primary"), true);
    // An invalid date drops the whole argument, name included: "never" is absent from the expected
    // text below and has no value after parsing.
    request.addArgumentDateValue(QStringLiteral("never"), QDateTime());
    request.addArgumentDateValue(QStringLiteral("clientTime"), utc(2014, 3, 5, 10, 20, 30, 123));
    // A null text writes the name alone and an empty text writes "empty=", so the two can still be
    // told apart after parsing.
    request.addArgumentStringValue(QStringLiteral("bare"), QString());
    request.addArgumentStringValue(QStringLiteral("empty"), QLatin1String(""));
    EXPECT_EQ(request.queryArguments(),
        "note=a%20b%26c&count=-12&primary=true"
        "&clientTime=2014-03-05T10%3A20%3A30.123Z&bare&empty=");
    EXPECT_TRUE(request.data().isEmpty()); // arguments never make a body

    const EXRESTArguments arguments = request.parseArguments();
    EXPECT_EQ(arguments.stringValueForKey(QStringLiteral("note")), QStringLiteral("a b&c"));
    EXPECT_EQ(arguments.integerValueForKey(QStringLiteral("count")), -12);
    EXPECT_TRUE(arguments.booleanValueForKey(QStringLiteral("primary")));
    // The milliseconds survive the round trip, and the colons travel as %3A.
    EXPECT_EQ(
        arguments.dateValueForKey(QStringLiteral("clientTime")), utc(2014, 3, 5, 10, 20, 30, 123));
    EXPECT_FALSE(arguments.stringValueForKey(QStringLiteral("never")).has_value());
    // A bare name carries the null marker, and reads like an empty value.
    ASSERT_TRUE(arguments.stringValueForKey(QStringLiteral("bare")).has_value());
    EXPECT_TRUE(arguments.stringValueForKey(QStringLiteral("bare"))->isNull());
    EXPECT_EQ(arguments.integerValueForKey(QStringLiteral("bare")), 0);
    EXPECT_FALSE(arguments.booleanValueForKey(QStringLiteral("bare")));
    EXPECT_FALSE(arguments.dateValueForKey(QStringLiteral("bare")).isValid());
    EXPECT_EQ(arguments.stringValueForKey(QStringLiteral("empty")), QLatin1String(""));
    EXPECT_FALSE(arguments.stringValueForKey(QStringLiteral("empty"))->isNull());
}

TEST(RESTRequest, AnyTextSurvivesTheQuery)
{
    // The samples hold the characters that would change the query's structure if left bare. In
    // "%41%zz%" the percent signs must be escaped themselves, or "%41" would come back as "A".
    const QString samples[] = {
        QStringLiteral("Grüße, 東京 😀"),
        QStringLiteral("100% + 1 = 2?"),
        QStringLiteral("a&b=c#d/e"),
        QStringLiteral("line\nbreak"),
        QStringLiteral("%41%zz%"),
        QStringLiteral("<x><![CDATA[y]]></x>"),
    };
    EXRESTRequest request;
    for (int i = 0; i < int(std::size(samples)); ++i)
        request.addArgumentStringValue(QStringLiteral("k%1").arg(i), samples[i]);
    EXRESTContent content;
    // The content is passed as its XML text. Its ampersand is literal inside the CDATA section, so
    // only the query encoding keeps it from starting a new argument.
    content.appendValueElementStringValue(QStringLiteral("name"), QStringLiteral("Home & away"));
    request.addArgumentContent(QStringLiteral("xml"), content);
    // Empty content still makes an argument with an empty value, unlike an invalid date, which is
    // left out.
    request.addArgumentContent(QStringLiteral("none"), EXRESTContent());

    const EXRESTArguments arguments = request.parseArguments();
    for (int i = 0; i < int(std::size(samples)); ++i)
        EXPECT_EQ(arguments.stringValueForKey(QStringLiteral("k%1").arg(i)), samples[i]);
    EXPECT_EQ(arguments.stringValueForKey(QStringLiteral("xml")),
        QStringLiteral("<name><![CDATA[Home & away]]></name>"));
    EXPECT_EQ(arguments.stringValueForKey(QStringLiteral("none")), QLatin1String(""));
}

TEST(RESTRequest, ReceivedPathsGiveTheLastSegmentAndAtMostOneQuery)
{
    // A second question mark discards the query altogether, so "/a?b?c" gives "a" and null, while
    // a single trailing one gives an empty query. A path ending in a slash has an empty last
    // segment.
    const struct {
        const char* path;
        const char* method;
        const char* query; // null: none
    } cases[] = {
        { "/a/b/sync.beginBinding?x=1", "sync.beginBinding", "x=1" },
        { "/x/y/sync.listServerInsertedTaskIds", "sync.listServerInsertedTaskIds", nullptr },
        { "/a?b?c", "a", nullptr },
        { "sync.beginBinding", "sync.beginBinding", nullptr },
        { "/sync/", "", nullptr },
        { "/sync.commitSyncing?", "sync.commitSyncing", "" },
        { "", "", nullptr },
    };
    for (const auto& c : cases) {
        const EXRESTRequest request = EXRESTRequest::fromPath(QLatin1String(c.path));
        EXPECT_EQ(request.methodPath(), QLatin1String(c.method)) << c.path;
        // An empty text compares equal to a null one, so the absence of a query needs its own
        // isNull check.
        if (c.query)
            EXPECT_EQ(request.queryArguments(), QLatin1String(c.query)) << c.path;
        else
            EXPECT_TRUE(request.queryArguments().isNull()) << c.path;
    }
    EXPECT_TRUE(
        EXRESTRequest::fromPath(QStringLiteral("/x")).parseArguments().sortedKeys().empty());
}

TEST(RESTRequest, ResetForgetsPathAndQueryButKeepsTheBody)
{
    EXRESTRequest request(QStringLiteral("sync.syncClientInsertedTasks"));
    request.addArgumentIntegerValue(QStringLiteral("x"), 1);
    request.appendValueElementIntegerValue(QStringLiteral("n"), 1);
    request.reset();
    EXPECT_TRUE(request.methodPath().isNull());
    EXPECT_TRUE(request.queryArguments().isNull());
    EXPECT_EQ(request.data(), "<n>1</n>");
}

TEST(RESTArguments, ReadersOfReceivedQueries)
{
    const EXRESTArguments arguments = EXRESTRequest::fromPath(
        QStringLiteral("/sync.x?b=2&A=1&c=+7x&flag=TRUE&other=True&d=2014-03-05T10:20:30Z"
                       "&e=%zz&a=3&b=4"))
                                          .parseArguments();
    // Keys are case-sensitive and sort by character code, which puts "A" before "a"; the repeated
    // "b" is listed once.
    EXPECT_EQ(
        arguments.sortedKeys(), QStringList({ "A", "a", "b", "c", "d", "e", "flag", "other" }));
    EXPECT_EQ(arguments.integerValueForKey(QStringLiteral("b")), 4); // the later one wins
    EXPECT_EQ(arguments.integerValueForKey(QStringLiteral("c")), 7); // "+" became a blank
    // A missing integer reads as -1, whereas one that is present without a number reads as 0, as
    // "bare" does in the first test.
    EXPECT_EQ(arguments.integerValueForKey(QStringLiteral("missing")), -1);
    EXPECT_TRUE(arguments.booleanValueForKey(QStringLiteral("flag")));
    EXPECT_FALSE(arguments.booleanValueForKey(QStringLiteral("other")));
    EXPECT_FALSE(arguments.booleanValueForKey(QStringLiteral("missing")));
    // Only the millisecond form is a date here.
    EXPECT_FALSE(arguments.dateValueForKey(QStringLiteral("d")).isValid());
    // An escape that is not valid hex is kept as it stands instead of failing the parse.
    EXPECT_EQ(arguments.stringValueForKey(QStringLiteral("e")), QStringLiteral("%zz"));
}
